// The mail client program's start: messaging, the logon and the main window.
#include "mail_client_app.h"

#include "mail_store.h"
#include "main_window.h"

#include <mapi/initialize.h>
#include <mfc/message_box.h>

#include <cstdio>
#include <string>

namespace vl::mailclient {

namespace {

// The command line names the profile; blanks around it do not count.
std::string ProfileOf(const char* commandLine) {
    std::string text = commandLine ? commandLine : "";
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    std::size_t last = text.find_last_not_of(' ');
    text = text.substr(first, last - first + 1);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

}  // namespace

BOOL CMailClientApp::InitInstance() {
    Enable3dControls();
    HRESULT result = MAPIInitialize(nullptr);
    if (FAILED(result)) {
        AfxMessageBox("The messaging system could not be started.", MB_OK | MB_ICONSTOP);
        m_result = 1;
        return FALSE;
    }
    {
        std::unique_ptr<MailStore> store;
        result = MailStore::LogOn(nullptr, ProfileOf(m_lpCmdLine), store);
        if (FAILED(result)) {
            // A cancelled profile choice is the user's wish, not a fault to report.
            if (result != MAPI_E_USER_CANCEL) {
                char code[16];
                std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(result));
                AfxMessageBox(
                    (std::string("The logon to your mailbox failed (") + code + ").").c_str(),
                    MB_OK | MB_ICONSTOP);
            }
            m_result = 1;
        } else {
            CMainWindow main(*store);
            m_pMainWnd = &main;
            main.DoModal();
            m_pMainWnd = nullptr;
        }
    }
    MAPIUninitialize();
    return FALSE;
}

int CMailClientApp::ExitInstance() {
    return m_result;
}

}  // namespace vl::mailclient
