// The resource section of a module, as vlrc writes it and a module file carries it: any bytes
// are read as resources or refused with ResourceError, never read outside.
#include "resource_checks.h"

#include <rc/resource_error.h>
#include <rc/resource_file.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    try {
        auto file = vl::rc::ResourceFile::FromBlob(std::vector<std::byte>(bytes, bytes + size));
        vl::fuzz::ReadEveryResource(file);
    } catch (const vl::rc::ResourceError&) {
    }
    return 0;
}
