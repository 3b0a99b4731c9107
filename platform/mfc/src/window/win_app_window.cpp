// The application object's window side: icons of the resource module and the help file.
#include "mfc/icons.h"
#include "mfc/win_app.h"
#include "mfc/window_api.h"
#include "mfc/wnd.h"

HICON CWinApp::LoadIcon(UINT nIDResource) const {
    return ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(static_cast<WORD>(nIDResource)));
}

HICON CWinApp::LoadIcon(LPCSTR lpszResourceName) const {
    return ::LoadIcon(AfxGetResourceHandle(), lpszResourceName);
}

void CWinApp::WinHelp(DWORD_PTR dwData, UINT nCmd) {
    ::WinHelp(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, m_pszHelpFilePath, nCmd, dwData);
}
