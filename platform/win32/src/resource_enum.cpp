// Listing the resources of a module from its resource file, in script order.
#include "win32/resource_enum.h"

#include "module_table.h"
#include "resource_lookup.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "win32/resource.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A type or name as a callback gets it; the text of a string name is held in the list.
class NameList {
public:
    // Keeps the first occurrence only, so types 5, 3, 5 are listed as 5, 3.
    void Add(const vl::rc::ResourceName& name) {
        if (std::find(m_names.begin(), m_names.end(), name) == m_names.end())
            m_names.push_back(name);
    }
    bool Empty() const { return m_names.empty(); }
    // Calls visit with each name as a pointer; FALSE when a visit ended the listing.
    bool Each(const std::function<BOOL(LPSTR)>& visit) const {
        for (const vl::rc::ResourceName& name : m_names) {
            // A copy for each visit: a callback may write into the text without changing the list,
            // but the pointer ends with the visit, so a callback that needs the name later has to
            // copy it.
            std::string text = name.Name();
            LPSTR pointer = name.IsId() ? MAKEINTRESOURCE(name.Id()) : text.data();
            if (!visit(pointer))
                return false;
        }
        return true;
    }

private:
    std::vector<vl::rc::ResourceName> m_names;
};

// On null the last error is already set and callers just return FALSE. An empty file counts as a
// failure too, which is why EnumResourceTypes needs no check of its own for an empty list.
std::shared_ptr<const vl::rc::ResourceFile> ResourcesOf(HMODULE module) {
    DWORD error = 0;
    auto file = vl::win32::ModuleResources(module, error);
    if (!file) {
        SetLastError(error);
        return nullptr;
    }
    if (file->Resources().empty()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return file;
}

// Lets the caller tell a listing that its own callback ended from one that failed, since both
// return FALSE.
BOOL Stopped() {
    SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
    return FALSE;
}

}  // namespace

BOOL EnumResourceTypes(HMODULE hModule, ENUMRESTYPEPROC lpEnumFunc, LONG_PTR lParam) {
    if (!lpEnumFunc)
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    auto file = ResourcesOf(hModule);
    if (!file)
        return FALSE;
    NameList types;
    // The list is complete before the first callback runs, and a type shared by many resources is
    // reported once.
    for (const vl::rc::Resource& resource : file->Resources())
        types.Add(resource.type);
    if (!types.Each([&](LPSTR type) { return lpEnumFunc(hModule, type, lParam); }))
        return Stopped();
    return TRUE;
}

BOOL EnumResourceNames(HMODULE hModule, LPCSTR lpType, ENUMRESNAMEPROC lpEnumFunc,
                       LONG_PTR lParam) {
    if (!lpEnumFunc || !lpType)
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    auto file = ResourcesOf(hModule);
    if (!file)
        return FALSE;
    const vl::rc::ResourceName type = vl::win32::ResourceNameOf(lpType);
    NameList names;
    for (const vl::rc::Resource& resource : file->Resources())
        if (resource.type == type)
            names.Add(resource.name);
    // Each resource of the type adds its name unless it is already there, so an empty list means
    // that the type itself is missing.
    if (names.Empty())
        return vl::win32::Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
    // The callback gets lpType back just as the caller passed it: "#5" arrives as "#5", not as a
    // number.
    if (!names.Each([&](LPSTR name) { return lpEnumFunc(hModule, lpType, name, lParam); }))
        return Stopped();
    return TRUE;
}

BOOL EnumResourceLanguages(HMODULE hModule, LPCSTR lpType, LPCSTR lpName,
                           ENUMRESLANGPROC lpEnumFunc, LONG_PTR lParam) {
    if (!lpEnumFunc || !lpType || !lpName)
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    auto file = ResourcesOf(hModule);
    if (!file)
        return FALSE;
    const vl::rc::ResourceName type = vl::win32::ResourceNameOf(lpType);
    const vl::rc::ResourceName name = vl::win32::ResourceNameOf(lpName);
    bool typeFound = false;
    std::vector<WORD> languages;
    // One pass gathers the languages and also tells two failures apart. If the file holds only
    // type 5 with name 1, asking for type 6 reports the type as missing, while type 5 with name 2
    // reports the name.
    for (const vl::rc::Resource& resource : file->Resources()) {
        if (resource.type != type)
            continue;
        typeFound = true;
        // Languages 1033, 1031, 1033 under one name are reported as 1033, 1031.
        if (resource.name == name &&
            std::find(languages.begin(), languages.end(), resource.language) == languages.end())
            languages.push_back(resource.language);
    }
    if (!typeFound)
        return vl::win32::Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
    if (languages.empty())
        return vl::win32::Fail(ERROR_RESOURCE_NAME_NOT_FOUND);
    for (WORD language : languages)
        if (!lpEnumFunc(hModule, lpType, lpName, language, lParam))
            return Stopped();
    return TRUE;
}
