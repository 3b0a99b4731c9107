// A module file on a share, read for its resources as the programs read one: loaded as a data
// file for its strings and messages, asked for its version information, and parsed whole.
#include "fuzz_check.h"
#include "fuzz_world.h"
#include "resource_checks.h"

#include <rc/resource_error.h>
#include <rc/resource_file.h>
#include <win32/files.h>
#include <win32/format_message.h>
#include <win32/memory.h>
#include <win32/module.h>
#include <win32/resource.h>
#include <win32/version.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kFile = "\\\\EXSRV1\\ADD-INS\\Fuzz.dll";

void ReadAsDataFile() {
    HMODULE module = LoadLibraryEx(kFile, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return;
    char text[64];
    for (UINT id : {0u, 1u, 2u, 15u, 16u, 17u, 100u, 1000u, 0xFFFFu}) {
        int length = LoadString(module, id, text, sizeof text);
        // A string may hold zero bytes of its own; the count ends at the terminator.
        VL_FUZZ_CHECK(length >= 0 && length < static_cast<int>(sizeof text));
        VL_FUZZ_CHECK(text[length] == '\0');
    }
    // As the library reads a message library's texts.
    for (DWORD id : {0u, 1u, 0xC0000001u, 0x40000002u}) {
        LPSTR message = nullptr;
        DWORD flags = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS |
                      FORMAT_MESSAGE_ALLOCATE_BUFFER;
        DWORD length =
            FormatMessage(flags, module, id, 0x400, reinterpret_cast<LPSTR>(&message), 0, nullptr);
        if (length != 0) {
            // A message may hold zero bytes of its own; the count ends at the terminator.
            VL_FUZZ_CHECK(message != nullptr && message[length] == '\0');
        }
        LocalFree(message);
    }
    for (WORD type : {2, 4, 5, 10, 14, 16}) {
        HRSRC found = FindResource(module, MAKEINTRESOURCE(1), MAKEINTRESOURCE(type));
        if (!found)
            continue;
        DWORD size = SizeofResource(module, found);
        const auto* bytes =
            static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found)));
        VL_FUZZ_CHECK(bytes != nullptr);
        std::size_t sum = 0;
        for (DWORD i = 0; i < size; ++i)
            sum += bytes[i];
        (void)sum;
    }
    FreeLibrary(module);
}

// As a setup reads the version of a file it is about to replace.
void ReadVersion() {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSize(kFile, &handle);
    if (size == 0)
        return;
    std::vector<std::byte> block(size);
    if (!GetFileVersionInfo(kFile, handle, size, block.data()))
        return;
    LPVOID value = nullptr;
    UINT length = 0;
    if (VerQueryValue(block.data(), "\\", &value, &length))
        VL_FUZZ_CHECK(length == sizeof(VS_FIXEDFILEINFO));
    VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &value, &length);
    for (const char* path : {"\\StringFileInfo\\040904b0\\FileVersion",
                             "\\StringFileInfo\\040904E4\\ProductVersion"}) {
        if (VerQueryValue(block.data(), path, &value, &length)) {
            // Handed out as a terminated string: the zero lies inside the block.
            VL_FUZZ_CHECK(length > 0);
            VL_FUZZ_CHECK(static_cast<const char*>(value)[length - 1] == '\0');
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vl::fuzz::NetworkWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view contents(reinterpret_cast<const char*>(data), size);
    VL_FUZZ_CHECK(vl::win32::WriteWorldFile(kFile, contents) == 0);
    // The calls of the platform read the file three times over; one input in four is enough
    // for their own checks, the reader below sees every input.
    if (size > 0 && (data[size - 1] & 3) == 0) {
        ReadAsDataFile();
        ReadVersion();
    }
    static const std::filesystem::path host = [] {
        vl::win32::WorldFile file;
        VL_FUZZ_CHECK(vl::win32::ResolveWorldFile(kFile, file) == 0);
        return file.host;
    }();
    try {
        vl::fuzz::ReadEveryResource(vl::rc::ResourceFile::LoadFile(host));
    } catch (const vl::rc::ResourceError&) {
    }
    return 0;
}
