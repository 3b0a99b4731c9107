// Version information of files: the version resource of a module file in the world, handed to
// the caller as a block that VerQueryValue reads.
#include "win32/version.h"

#include "module_search.h"
#include "win32/errors.h"
#include "win32/last_error.h"

#include <rc/resource_error.h>
#include <rc/resource_file.h>
#include <rc/version_info.h>

#include <cstring>
#include <vector>

namespace {

static_assert(sizeof(VS_FIXEDFILEINFO) == vl::rc::kFixedInfoSize);

// VerQueryValue is given no size, so the block starts with a header that carries it. The
// header is 8 bytes, so the version data keeps the alignment of the caller's buffer.
struct BlockHeader {
    std::uint32_t magic;
    std::uint32_t size;  // of the version data that follows
};
constexpr std::uint32_t kBlockMagic = 0x49564C56;  // "VLVI"

DWORD ReadVersionData(LPCSTR path, std::vector<std::byte>& data) {
    if (!path || !*path)
        return ERROR_INVALID_PARAMETER;
    vl::world::ResolvedPath file;
    if (DWORD code = vl::win32::FindExistingFile(path, file))
        return code;
    try {
        auto resources = vl::rc::ResourceFile::LoadFile(file.host);
        for (const auto& resource : resources.Resources()) {
            if (resource.type == vl::rc::kTypeVersion) {
                data.assign(resource.data.begin(), resource.data.end());
                return 0;
            }
        }
    } catch (const vl::rc::ResourceError& error) {
        if (error.GetReason() == vl::rc::ResourceError::Reason::kUnreadable)
            return ERROR_ACCESS_DENIED;
        // Any other file that is no readable module simply has no version information.
    }
    return ERROR_RESOURCE_TYPE_NOT_FOUND;
}

}  // namespace

DWORD GetFileVersionInfoSize(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
    if (lpdwHandle)
        *lpdwHandle = 0;
    std::vector<std::byte> data;
    if (DWORD code = ReadVersionData(lptstrFilename, data)) {
        SetLastError(code);
        return 0;
    }
    return static_cast<DWORD>(sizeof(BlockHeader) + data.size());
}

DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
    return GetFileVersionInfoSize(lptstrFilename, lpdwHandle);
}

BOOL GetFileVersionInfo(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
    if (!lpData)
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    std::vector<std::byte> data;
    if (DWORD code = ReadVersionData(lptstrFilename, data))
        return vl::win32::Fail(code);
    if (dwLen < sizeof(BlockHeader) + data.size())
        return vl::win32::Fail(ERROR_INSUFFICIENT_BUFFER);
    BlockHeader header{kBlockMagic, static_cast<std::uint32_t>(data.size())};
    auto* out = static_cast<std::byte*>(lpData);
    std::memcpy(out, &header, sizeof header);
    if (!data.empty())  // an empty resource has no bytes to point at
        std::memcpy(out + sizeof header, data.data(), data.size());
    return TRUE;
}

BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData) {
    return GetFileVersionInfo(lptstrFilename, dwHandle, dwLen, lpData);
}

BOOL VerQueryValue(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
    if (!pBlock || !lpSubBlock || !lplpBuffer || !puLen)
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    BlockHeader header;
    std::memcpy(&header, pBlock, sizeof header);
    if (header.magic != kBlockMagic)
        return vl::win32::Fail(ERROR_INVALID_DATA);
    std::span<const std::byte> data(static_cast<const std::byte*>(pBlock) + sizeof header,
                                    header.size);
    std::optional<std::span<const std::byte>> value;
    try {
        value = vl::rc::FindVersionValue(data, lpSubBlock);
    } catch (const vl::rc::ResourceError&) {
        return vl::win32::Fail(ERROR_INVALID_DATA);
    }
    if (!value)
        return vl::win32::Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
    *lplpBuffer = const_cast<std::byte*>(value->data());
    *puLen = static_cast<UINT>(value->size());
    return TRUE;
}
