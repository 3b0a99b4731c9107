// VLSetup.exe: setup's one application object over its windows.
#include "../ui/setup_windows.h"

#include <setup/vl_setup_app.h>

namespace {
vl::setup::CWindowSetupUi theUi;
}

vl::setup::CVLSetupApp theApp(theUi);
