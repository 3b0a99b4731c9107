// Uninst.exe, the program that a server's uninstall entry names. Vellora is removed from a
// server from the administration workstation, by setup, which also removes the directory
// objects that a program on the server could not reach; this program tells the person who
// started it so.
#include <mfc/message_box.h>
#include <mfc/win_app.h>

namespace {

constexpr const char* kTitle = "KS Vellora";
constexpr const char* kHowToRemove =
    "Vellora is removed from this server by Vellora Setup on the administration workstation: "
    "run VLSetup.exe from its distribution folder, choose this server's site and answer Yes "
    "when setup offers to remove the installation it found.\n\nNothing was changed.";

class CUninstApp : public CWinApp {
public:
    BOOL InitInstance() override {
        LPCSTR previousName = m_pszAppName;
        m_pszAppName = kTitle;
        AfxMessageBox(kHowToRemove, MB_OK | MB_ICONINFORMATION);
        m_pszAppName = previousName;
        return FALSE;
    }
};

CUninstApp theApp;

}  // namespace
