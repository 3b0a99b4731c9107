// The application object of the administrator program; its start is the window library's.
#include "admin_app.h"

namespace {

vl::admin::CAdminApp theApp;

}  // namespace
