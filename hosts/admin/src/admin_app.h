// The administrator program: logs on to the administrator's profile (the command line names it,
// or the user picks it), shows the organization's tree until the user closes it, and logs off.
// "/lang=<language id>" gives the language the program tells its extensions (1033 when none).
// Under automation, VL_UI_CHILD_SCRIPT is the script of the programs it starts.
#pragma once

#include <mfc/win_app.h>

namespace vl::admin {

class CAdminApp : public CWinApp {
public:
    CAdminApp() : CWinApp("Directory Administrator") {}
    BOOL InitInstance() override;
    int ExitInstance() override;

    // 0 after a normal run, 1 when the logon failed.
    int m_result = 0;
};

}  // namespace vl::admin
