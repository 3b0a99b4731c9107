// The class library's application object without windows (the window part of the library adds
// the main window's side), its profile functions and the program's start.
//
// The name members point at text that whoever assigns them keeps alive: the application never
// frees what is assigned to them, and the defaults it fills in itself live as long as it does.
// So a caller may point m_pszProfileName at any INI file for a while and set it back to nullptr.
#pragma once

#include "mfc/cstring.h"
#include "mfc/module_state.h"
#include "mfc/win_thread.h"

#include <string>

class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    // The newest application object of a module is the one AfxGetApp() returns under that
    // module's state until it is destroyed. A library's is started when the library is loaded
    // (its names from the library's file, then InitInstance) and ended before it is freed.
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitApplication();
    BOOL InitInstance() override;
    // Dialogs always have the three-dimensional look; programs still ask for it at start.
    BOOL Enable3dControls() { return TRUE; }

    // The INI file m_pszProfileName. Without one, reads give the default and writes fail.
    CString GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = nullptr);
    BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
    UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
    BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);

    // The window side, defined by the window part of the library (so only window programs,
    // which link it, call them).
    // Icons of the resource module.
    HICON LoadIcon(UINT nIDResource) const;
    HICON LoadIcon(LPCSTR lpszResourceName) const;
    // The help file m_pszHelpFilePath (nCmd 1: HELP_CONTEXT, 3: HELP_CONTENTS).
    void WinHelp(DWORD_PTR dwData, UINT nCmd = 0x0001);
    // 1 shows the wait cursor, -1 ends one, 0 shows it again.
    void DoWaitCursor(int nCode);

    LPCSTR m_pszAppName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    // The arguments after the program's path.
    LPSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = 0;
    // The program's file name without folder and extension.
    LPCSTR m_pszExeName = nullptr;
    // The program's path with the extension ".HLP".
    LPCSTR m_pszHelpFilePath = nullptr;
    // The program's name with ".INI" (so in the Windows folder) unless set otherwise.
    LPCSTR m_pszProfileName = nullptr;

protected:
    // Fills the names that are still empty from the module's path (a Windows path).
    void SetCurrentHandles(const std::string& modulePath);

private:
    friend BOOL AfxWinInit(HINSTANCE, HINSTANCE, LPSTR, int);

    AFX_MODULE_STATE* m_pModuleState;
    CWinApp* m_pPreviousApp;
    std::string m_appName;
    std::string m_exeName;
    std::string m_helpFilePath;
    std::string m_profileName;
    std::string m_cmdLine;
};

// These answer from the current module state (module_state.h).
CWinApp* AfxGetApp();
// The application's name, or nullptr without an application.
LPCSTR AfxGetAppName();
HINSTANCE AfxGetInstanceHandle();
// The module whose resources the class library loads: the current module, unless set otherwise.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstResource);

// Gives the application its module, arguments and names.
BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
// The program's run: AfxWinInit, InitApplication, InitInstance, then Run, or ExitInstance
// when InitInstance returns FALSE; the result is the program's exit code.
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
