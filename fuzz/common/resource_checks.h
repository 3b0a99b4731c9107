// Every reader of a module's resources run over one resource file, as the programs read them.
#pragma once

#include <rc/resource_file.h>

namespace vl::fuzz {

// Parses each resource by its type; a damaged one may only throw ResourceError.
void ReadEveryResource(const vl::rc::ResourceFile& file);

}  // namespace vl::fuzz
