// What the library keeps for its life in the administrator program: the connection and the
// host's function table from ADMIN_Initialize, the object the sheet was opened for, the page
// language, and the list of its pages.
#pragma once

#include <admin/extension.h>

#include <string>
#include <vector>

class CPageAdminExt;

namespace vl::admin {

// The connection is copied only when its session differs from the stored one.
void StoreAdminConnection(const ADMIN_AdministratorConnection& connection);
const ADMIN_AdministratorConnection& AdminConnection();

void StoreHostFunctions(const ADMIN_AdministratorFunction* functions);
// Null until ADMIN_Initialize stored a table.
const ADMIN_AdministratorFunction* HostFunctions();

// The object of the sheet being opened, as the load-pages entry was given it.
struct ObjectInformation {
    std::string objectDn;
    std::string serverName;  // the object's home server, the one the pages work on
    LCID language = 0;
    bool flag = false;  // bit 0 of the load-pages flags
};
void StoreObjectInformation(const ADMIN_ObjectInfo& info, ULONG flags);
const ObjectInformation& ObjectInfo();

void SetPageLanguage(LANGID language);
LANGID PageLanguage();

// Every page object, in the order constructed.
std::vector<CPageAdminExt*>& PageList();
// The first page whose window is the one given; null when none.
CPageAdminExt* FindPageByWindow(HWND window);

// UTF-16 text of the administrator program as UTF-8; empty for none.
std::string Narrow(LPCWSTR text);

}  // namespace vl::admin
