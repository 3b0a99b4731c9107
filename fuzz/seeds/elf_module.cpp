// A module file for seeds: the smallest ELF file that the resource reader takes.
#include "elf_module.h"

#include <elf.h>

#include <cstring>

namespace vl::fuzz {

// Lays the module out in one buffer: header, section names, blob, then the section table, each
// offset computed from the sizes before it. Section 0 stays zeroed, as ELF requires, and an empty
// blob still gets its section, zero bytes long.
std::vector<std::byte> ElfModule(const std::vector<std::byte>& blob) {
    const char names[] = "\0.shstrtab\0.vlrsrc";
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof header;
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = 3;
    header.e_shstrndx = 1;
    std::size_t namesAt = sizeof header;
    std::size_t blobAt = namesAt + sizeof names;
    header.e_shoff = blobAt + blob.size();
    Elf64_Shdr sections[3]{};
    sections[1].sh_name = 1;
    sections[1].sh_type = SHT_STRTAB;
    sections[1].sh_offset = namesAt;
    sections[1].sh_size = sizeof names;
    // An offset into the string table: its leading zero is at 0, ".shstrtab" at 1 and ".vlrsrc" at
    // 11, so editing the names moves these numbers.
    sections[2].sh_name = 11;
    sections[2].sh_type = SHT_PROGBITS;
    sections[2].sh_offset = blobAt;
    sections[2].sh_size = blob.size();
    std::vector<std::byte> bytes(header.e_shoff + sizeof sections);
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + namesAt, names, sizeof names);
    // An empty vector may have a null data pointer, which memcpy must not get even for zero bytes.
    if (!blob.empty())
        std::memcpy(bytes.data() + blobAt, blob.data(), blob.size());
    std::memcpy(bytes.data() + header.e_shoff, sections, sizeof sections);
    return bytes;
}

}  // namespace vl::fuzz
