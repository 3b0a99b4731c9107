// The small modal dialog that starts the language manager and stays until it has ended.
#pragma once

#include <mfc/cstring.h>
#include <mfc/dialog.h>

class CDlgWaiting : public CDialog {
public:
    explicit CDlgWaiting(CWnd* parent);
    ~CDlgWaiting() override;

    // The program is started by its path, never found from the command line's first word.
    CString m_program;
    CString m_commandLine;
    CString m_folder;
    // Known once the program has ended (result 1).
    DWORD m_exitCode = 0;

    BOOL OnInitDialog() override;
    // Enter and Escape do not close the dialog while the program runs.
    void OnOK() override {}
    void OnCancel() override {}

protected:
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

private:
    void Fail(LPCSTR text);

    HANDLE m_process = nullptr;
};
