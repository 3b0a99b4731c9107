// Resources of modules: found by type, name and language, handed out in place.
#include "win32/resource.h"

#include "module_table.h"
#include "module_text.h"
#include "resource_lookup.h"
#include "win32/errors.h"
#include "win32/last_error.h"

#include <rc/resource_error.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace vl::win32 {

namespace {

// The resource of the module that a resource handle stands for; null if it is none of its.
const vl::rc::Resource* ResourceOfModule(HMODULE module, HRSRC handle,
                                         std::shared_ptr<const vl::rc::ResourceFile>& file) {
    DWORD error = 0;
    // The file goes back through the out-parameter so that the caller's shared_ptr keeps the
    // resource alive while the returned pointer is read. The error is dropped, as both callers
    // report ERROR_INVALID_HANDLE for a null result.
    file = ModuleResources(module, error);
    if (!file || !handle)
        return nullptr;
    // A handle is the address of an element of this list, so the loop has to go by reference: a
    // copy would have another address and match nothing. The handle itself is only compared, not
    // dereferenced.
    for (const auto& resource : file->Resources())
        if (reinterpret_cast<HRSRC>(const_cast<vl::rc::Resource*>(&resource)) == handle)
            return &resource;
    return nullptr;
}

}  // namespace

// MAKEINTRESOURCE(129) and "#129" both become the number 129, so either form compares equal to a
// stored id. A null pointer would count as the id 0, so callers reject null first.
vl::rc::ResourceName ResourceNameOf(LPCSTR name) {
    if (IS_INTRESOURCE(name))
        return static_cast<std::uint16_t>(reinterpret_cast<ULONG_PTR>(name));
    std::string_view text(name);
    if (text.size() > 1 && text[0] == '#') {
        unsigned value = 0;
        auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), value);
        // The whole rest must be a number that fits 16 bits. "#12a" stops at the a and "#70000" is
        // above 65535, so both stay names, including their #.
        if (error == std::errc() && end == text.data() + text.size() && value <= 0xFFFF)
            return static_cast<std::uint16_t>(value);
    }
    return text;
}

// Narrows by type, then by name within the type, then by language, and the error tells the first
// step that failed. A name that exists only under another type gives
// ERROR_RESOURCE_NAME_NOT_FOUND.
FoundResource LookUpResource(HMODULE module, const vl::rc::ResourceName& type,
                             const vl::rc::ResourceName& name, WORD language) {
    FoundResource found;
    found.file = ModuleResources(module, found.error);
    if (!found.file)
        return found;
    auto resources = found.file->Resources();
    auto has = [&](auto matches) {
        return std::any_of(resources.begin(), resources.end(), matches);
    };
    // An empty file would fail the type test as well, so it is tested first to get its own error.
    if (resources.empty())
        found.error = ERROR_RESOURCE_DATA_NOT_FOUND;
    else if (!has([&](const vl::rc::Resource& r) { return r.type == type; }))
        found.error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    else if (!has([&](const vl::rc::Resource& r) { return r.type == type && r.name == name; }))
        found.error = ERROR_RESOURCE_NAME_NOT_FOUND;
    else if (!(found.resource = found.file->Find(type, name, language)))
        found.error = ERROR_RESOURCE_LANG_NOT_FOUND;
    return found;
}

std::optional<vl::rc::DialogTemplate> FindDialogTemplate(HINSTANCE instance, LPCSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    FoundResource found = LookUpResource(instance, vl::rc::kTypeDialog, ResourceNameOf(name), 0);
    if (!found.resource) {
        SetLastError(found.error);
        return std::nullopt;
    }
    // A template that can't be parsed gives ERROR_INVALID_DATA, which sets it apart from a missing
    // one, whose code comes from the lookup. The local found holds the file while its data is
    // parsed.
    try {
        return vl::rc::ParseDialogTemplate(found.resource->data);
    } catch (const vl::rc::ResourceError&) {
        SetLastError(ERROR_INVALID_DATA);
        return std::nullopt;
    }
}

}  // namespace vl::win32

// The two functions take type and name in opposite order. Both are LPCSTR, so the compiler would
// not notice a mix-up.
HRSRC FindResource(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
    return FindResourceEx(hModule, lpType, lpName, 0);
}

HRSRC FindResourceEx(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage) {
    using namespace vl::win32;
    if (!lpType || !lpName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    FoundResource found =
        LookUpResource(hModule, ResourceNameOf(lpType), ResourceNameOf(lpName), wLanguage);
    if (!found.resource) {
        SetLastError(found.error);
        return nullptr;
    }
    // The handle owns nothing: found gives up its share of the file on return, so the handle is
    // good only as long as the module's file is held elsewhere.
    return reinterpret_cast<HRSRC>(const_cast<vl::rc::Resource*>(found.resource));
}

HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
    std::shared_ptr<const vl::rc::ResourceFile> file;
    const vl::rc::Resource* resource = vl::win32::ResourceOfModule(hModule, hResInfo, file);
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // An empty resource still loads: a null result would read as a failure.
    static const std::byte kNothing{};
    const std::byte* data = resource->data.empty() ? &kNothing : resource->data.data();
    return const_cast<std::byte*>(data);
}

// The handle from LoadResource already is the address of the data, and a null one stays null.
LPVOID LockResource(HGLOBAL hResData) {
    return hResData;
}

// Zero is also the size of an empty resource; the last error is set here only on failure.
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    std::shared_ptr<const vl::rc::ResourceFile> file;
    const vl::rc::Resource* resource = vl::win32::ResourceOfModule(hModule, hResInfo, file);
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(resource->data.size());
}

// LoadResource hands out a pointer into the file and allocates nothing, so nothing is released.
// FALSE is how Win32 reports success here.
BOOL FreeResource(HGLOBAL) {
    return FALSE;
}

int LoadString(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    using namespace vl::win32;
    if (!lpBuffer || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Emptied before the lookup, so that the later failures leave an empty string instead of the
    // caller's old bytes.
    lpBuffer[0] = '\0';
    DWORD error = 0;
    auto file = ModuleResources(hInstance, error);
    if (!file) {
        SetLastError(error);
        return 0;
    }
    std::optional<std::string> text;
    try {
        // Without the test the cast would wrap: 0x10001 would find string 1. Larger ids end as not
        // found.
        if (uID <= 0xFFFF)
            text = file->FindString(static_cast<std::uint16_t>(uID));
    } catch (const vl::rc::ResourceError&) {
        // A damaged string block holds no string a caller could use.
    }
    if (!text) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // One byte is kept for the terminator: a cchBufferMax of 8 gives a limit of 7, and 1 leaves
    // room for the terminator alone. The result doesn't count the terminator.
    std::size_t length = Utf8Prefix(*text, static_cast<std::size_t>(cchBufferMax) - 1);
    std::memcpy(lpBuffer, text->data(), length);
    lpBuffer[length] = '\0';
    return static_cast<int>(length);
}
