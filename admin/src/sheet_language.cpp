#include "sheet_language.h"

#include <win32/resource_enum.h>

namespace vl::admin {

namespace {

struct Search {
    WORD primary;
    LANGID found = 0;
};

BOOL OnLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param) {
    auto* search = reinterpret_cast<Search*>(param);
    if (PRIMARYLANGID(language) == search->primary && search->primary != 0) {
        search->found = language;
        return FALSE;
    }
    return TRUE;
}

BOOL OnName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param) {
    EnumResourceLanguages(module, type, name, OnLanguage, param);
    return reinterpret_cast<Search*>(param)->found == 0;
}

BOOL OnType(HMODULE module, LPSTR type, LONG_PTR param) {
    EnumResourceNames(module, type, OnName, param);
    return reinterpret_cast<Search*>(param)->found == 0;
}

}  // namespace

LANGID SelectSheetLanguage(HMODULE module, LCID programLanguage) {
    // Resources carry full language ids (0x0407), the program's field its primary language
    // alone: the two are compared by primary language.
    Search search{PRIMARYLANGID(static_cast<LANGID>(programLanguage & 0x3FF))};
    EnumResourceTypes(module, OnType, reinterpret_cast<LONG_PTR>(&search));
    return search.found ? search.found : kDefaultPageLanguage;
}

}  // namespace vl::admin
