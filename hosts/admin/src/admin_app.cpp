// The administrator program's start: messaging, the logon and the main window.
#include "admin_app.h"

#include "extension_libraries.h"
#include "main_window.h"
#include "object_sheet.h"

#include <com/ptr.h>
#include <mapi/initialize.h>
#include <mapi/session.h>
#include <mfc/message_box.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vl::admin {

namespace {

// Turns the command line into a profile and a language, starts messaging, logs on and runs the
// main window, all within InitInstance. Nested scopes fix the order of the teardown: window,
// extension libraries, logoff, session pointer, and messaging last. The outcome is kept in
// m_result, which ExitInstance returns as the exit code.
constexpr LANGID kDefaultLanguage = 1033;

struct CommandLine {
    std::string profile;
    LANGID language = kDefaultLanguage;
};

// "[/lang=<id>] [profile]": the profile is the rest, quotes around it taken off.
CommandLine ParseCommandLine(const char* text) {
    CommandLine parsed;
    std::string rest = text ? text : "";
    auto trim = [](std::string& s) {
        std::size_t first = s.find_first_not_of(' ');
        std::size_t last = s.find_last_not_of(' ');
        s = first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
    };
    trim(rest);
    // The option counts only at the very start. For /lang=0x407 "My Profile" the space is at 11,
    // so the value is the five characters from 6 on, and the rest is the quoted profile.
    if (rest.rfind("/lang=", 0) == 0) {
        std::size_t end = rest.find(' ');
        std::string value = rest.substr(6, end == std::string::npos ? std::string::npos : end - 6);
        // Base 0 takes decimal, 0x hex and leading-zero octal. Text that is no number gives 0 and,
        // like anything above 0xFFFF, leaves the default language.
        unsigned long number = std::strtoul(value.c_str(), nullptr, 0);
        if (number > 0 && number <= 0xFFFF)
            parsed.language = static_cast<LANGID>(number);
        rest = end == std::string::npos ? std::string() : rest.substr(end);
        trim(rest);
    }
    // The length test keeps a lone quote, which is both first and last character, from being taken
    // as a pair.
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
        rest = rest.substr(1, rest.size() - 2);
    parsed.profile = rest;
    return parsed;
}

}  // namespace

BOOL CAdminApp::InitInstance() {
    Enable3dControls();
    // The programs an extension starts (its language manager) run under a script of their
    // own; this program's script was read when the window library started.
    if (const char* child = std::getenv("VL_UI_CHILD_SCRIPT"))
        setenv("VL_UI_SCRIPT", child, 1);
    // A failed start returns at once, without the MAPIUninitialize that pairs with a successful
    // one.
    if (FAILED(MAPIInitialize(nullptr))) {
        AfxMessageBox("The messaging system could not be started.", MB_OK | MB_ICONSTOP);
        m_result = 1;
        return FALSE;
    }
    CommandLine command = ParseCommandLine(m_lpCmdLine);
    {
        // The session lives in this inner scope so that its pointer is released before
        // MAPIUninitialize.
        vl::com::Ptr<IMAPISession> session;
        std::string profile = command.profile;
        // The logon dialog is allowed only when no profile was named; a named profile that fails
        // ends in the message below.
        ULONG flags = MAPI_EXTENDED | MAPI_NEW_SESSION | (profile.empty() ? MAPI_LOGON_UI : 0);
        HRESULT result = MAPILogonEx(0, profile.empty() ? nullptr : profile.data(), nullptr, flags,
                                     session.Out());
        if (FAILED(result)) {
            // A user who cancels the logon gets no message, but the exit code is still 1.
            if (result != MAPI_E_USER_CANCEL) {
                char code[16];
                std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(result));
                AfxMessageBox(
                    (std::string("The logon to the administrator's profile failed (") + code + ").")
                        .c_str(),
                    MB_OK | MB_ICONSTOP);
            }
            m_result = 1;
        } else {
            {
                // Declared before the window, which uses it, and so destroyed after it. Both are
                // gone before the session logs off.
                ExtensionLibraries extensions(ObjectSheet::HostFunctions());
                CMainWindow main(extensions, session.Get(), command.language);
                m_pMainWnd = &main;
                main.DoModal();
                // The window is a local of this block, so the pointer must not outlive it.
                m_pMainWnd = nullptr;
            }
            session->Logoff(0, 0, 0);
        }
    }
    MAPIUninitialize();
    // FALSE tells the framework not to enter its message loop: the modal window has already run
    // and closed.
    return FALSE;
}

int CAdminApp::ExitInstance() {
    return m_result;
}

}  // namespace vl::admin
