/*
 * Starts a program from a modal dialog and keeps the dialog up until that program ends. The path,
 * command line and folder must be set before the dialog opens, because the process is started
 * during initialization. A timer then polls the process handle and ends the dialog with 1 and the
 * exit code; a failed start shows a message and ends it with 0.
 */
#include "waiting_dialog.h"

#include "resource.h"

#include <mfc/message_box.h>
#include <mfc/win_app.h>
#include <mfc/window_api.h>
#include <win32/handles.h>
#include <win32/process.h>
#include <win32/sync.h>

#include <string>

namespace {

constexpr UINT_PTR kWatchTimer = 100;
constexpr UINT kWatchPeriod = 250;

}  // namespace

BEGIN_MESSAGE_MAP(CDlgWaiting, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

CDlgWaiting::CDlgWaiting(CWnd* parent) : CDialog(IDD_WAITING, parent) {}

CDlgWaiting::~CDlgWaiting() {
    if (m_process)
        CloseHandle(m_process);
}

void CDlgWaiting::Fail(LPCSTR text) {
    ::MessageBox(m_hWnd, text, AfxGetAppName(), MB_OK);
    EndDialog(0);
}

BOOL CDlgWaiting::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_commandLine.IsEmpty() || m_program.IsEmpty()) {
        Fail("Invalid command line.");
        return TRUE;
    }
    STARTUPINFO startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION started{};
    // CreateProcessA takes a writable buffer, so it gets a copy of the command line.
    std::string commandLine(m_commandLine);
    // No handle of the administrator program is handed to the language manager.
    if (!CreateProcessA(m_program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        m_folder.IsEmpty() ? nullptr : m_folder.c_str(), &startup, &started)) {
        Fail("Failed to start Language Manager.");
        return TRUE;
    }
    CloseHandle(started.hThread);
    m_process = started.hProcess;
    SetTimer(kWatchTimer, kWatchPeriod, nullptr);
    return TRUE;
}

void CDlgWaiting::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kWatchTimer && m_process &&
        WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0) {
        // The result stays 1 if the exit code cannot be read.
        DWORD code = 1;
        GetExitCodeProcess(m_process, &code);
        m_exitCode = code;
        KillTimer(kWatchTimer);
        CloseHandle(m_process);
        // Cleared so that the destructor does not close the handle a second time.
        m_process = nullptr;
        EndDialog(1);
        return;
    }
    CDialog::OnTimer(nIDEvent);
}
