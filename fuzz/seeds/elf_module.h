// A module file for seeds: the smallest ELF file that the resource reader takes.
#pragma once

#include <cstddef>
#include <vector>

namespace vl::fuzz {

// An ELF header, the section names and a ".vlrsrc" section holding the blob. Apart from the
// other seeds, because <elf.h> defines names (PT_NULL) that the messaging headers use too.
std::vector<std::byte> ElfModule(const std::vector<std::byte>& blob);

}  // namespace vl::fuzz
