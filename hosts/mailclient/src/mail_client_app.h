// The mail client program: logs on to the profile the command line names (or the one the user
// picks), shows the main window until the user closes it, and logs off.
#pragma once

#include <mfc/win_app.h>

namespace vl::mailclient {

class CMailClientApp : public CWinApp {
public:
    CMailClientApp() : CWinApp("Mail") {}
    BOOL InitInstance() override;
    int ExitInstance() override;

    // The program's result: 0 after a normal run, 1 when the logon failed.
    int m_result = 0;
};

}  // namespace vl::mailclient
