/*
 * Holds the state shared by the library's entries and its pages in file-level variables behind
 * small accessors. ADMIN_Initialize fills the connection and the host table, then each load-pages
 * call replaces the object data and the page language, so these describe the latest sheet. Pages
 * enter and leave the list through their constructor and destructor, and window lookups walk that
 * list. Nothing here takes a lock.
 */
#include "admin_state.h"

#include "page_admin_ext.h"

#include <algorithm>

namespace vl::admin {

namespace {

ADMIN_AdministratorConnection g_connection{};
const ADMIN_AdministratorFunction* g_hostFunctions = nullptr;
ObjectInformation g_object;
LANGID g_pageLanguage = 1033;

}  // namespace

void StoreAdminConnection(const ADMIN_AdministratorConnection& connection) {
    if (connection.lpMapiSession != g_connection.lpMapiSession)
        g_connection = connection;
}

const ADMIN_AdministratorConnection& AdminConnection() {
    return g_connection;
}

void StoreHostFunctions(const ADMIN_AdministratorFunction* functions) {
    g_hostFunctions = functions;
}

const ADMIN_AdministratorFunction* HostFunctions() {
    return g_hostFunctions;
}

// Text is converted to owned UTF-8 strings, so the caller's structure need not outlive the call.
// Of the flags just bit 0 is kept: 3 gives true, 2 gives false.
void StoreObjectInformation(const ADMIN_ObjectInfo& info, ULONG flags) {
    g_object.objectDn = Narrow(info.lpszObjectDN);
    g_object.serverName = Narrow(info.lpszServerName);
    g_object.language = info.lcid;
    g_object.flag = (flags & 1) != 0;
}

const ObjectInformation& ObjectInfo() {
    return g_object;
}

void SetPageLanguage(LANGID language) {
    g_pageLanguage = language;
}

LANGID PageLanguage() {
    return g_pageLanguage;
}

std::vector<CPageAdminExt*>& PageList() {
    // Made by the first page's construction, so it is destroyed after the static pages that
    // leave it in their destructors.
    static std::vector<CPageAdminExt*> pages;
    return pages;
}

CPageAdminExt* FindPageByWindow(HWND window) {
    if (!window)
        return nullptr;
    for (CPageAdminExt* page : PageList())
        if (page->m_hWnd == window)
            return page;
    return nullptr;
}

std::string Narrow(LPCWSTR text) {
    std::string out;
    if (!text)
        return out;
    for (const WCHAR* p = text; *p; ++p) {
        char32_t c = static_cast<char16_t>(*p);
        // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
        // = 0x1F600, written as F0 9F 98 80. Reading p[1] stays inside the text, since at the last
        // character it is the terminator. The extra ++p skips the second half.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(p[1]) - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes hold 5 + 6 bits: U+00E9 gives C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace vl::admin
