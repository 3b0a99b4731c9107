// The application object, its profile functions on the private-profile calls, and the start.
#include "mfc/win_app.h"

#include "mfc/module_state.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "win32/module.h"
#include "win32/profile.h"

// Holds the application object of a program or library, its names and profile settings, and the
// start sequence. Constructing a CWinApp makes it the current application of its module state,
// where AfxGetApp finds it. AfxWinMain then runs AfxWinInit, which stores the handles and derives
// the names, followed by InitApplication, InitInstance and Run. The profile functions need the
// profile name, so until that is set the readers return the caller's default and the writers fail.
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {

// The class library's resource number of the application's title.
constexpr UINT kAppTitleString = 0xE000;

// The class library reads profile values through a buffer of this size.
constexpr DWORD kProfileBuffer = 4096;

}  // namespace

// An application object belongs to the module whose static data holds it; one made on a stack
// or the heap, to the module whose state is current.
CWinApp::CWinApp(LPCSTR lpszAppName)
    : m_pModuleState(vl::mfc::ModuleStateAt(this)),
      m_pPreviousApp(m_pModuleState->m_pCurrentWinApp.exchange(this)) {
    if (lpszAppName) {
        m_appName = lpszAppName;
        m_pszAppName = m_appName.c_str();
    }
}

CWinApp::~CWinApp() {
    // The exchange takes effect only if this object is still the current one; an application
    // constructed later stays in place. A local copy is needed because a failed exchange
    // overwrites its first argument.
    CWinApp* self = this;
    m_pModuleState->m_pCurrentWinApp.compare_exchange_strong(self, m_pPreviousApp);
}

BOOL CWinApp::InitApplication() {
    return TRUE;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

// Fills in only the names that are still null, so values set earlier are kept. For
// C:\Apps\Demo.exe the title is Demo, the help file C:\Apps\Demo.HLP and the profile Demo.INI.
// Each public pointer refers to the text of a member string, which must not change afterwards.
void CWinApp::SetCurrentHandles(const std::string& modulePath) {
    std::size_t slash = modulePath.find_last_of("\\/");
    std::string fileName = slash == std::string::npos ? modulePath : modulePath.substr(slash + 1);
    std::size_t dot = fileName.rfind('.');
    std::string title = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    if (!m_pszExeName) {
        m_exeName = title;
        m_pszExeName = m_exeName.c_str();
    }
    if (!m_pszHelpFilePath) {
        std::string folder = slash == std::string::npos ? "" : modulePath.substr(0, slash + 1);
        m_helpFilePath = folder + title + ".HLP";
        m_pszHelpFilePath = m_helpFilePath.c_str();
    }
    if (!m_pszProfileName) {
        // Built from m_pszExeName, not from title, so an executable name set beforehand also
        // decides the profile name.
        m_profileName = std::string(m_pszExeName) + ".INI";
        m_pszProfileName = m_profileName.c_str();
    }
    if (!m_pszAppName) {
        CString appTitle;
        // The file's title is the fallback; a title string in the resources replaces it.
        m_appName = title;
        if (appTitle.LoadString(kAppTitleString))
            m_appName = appTitle;
        m_pszAppName = m_appName.c_str();
    }
}

CString CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault) {
    if (!lpszDefault)
        lpszDefault = "";
    if (!m_pszProfileName)
        return lpszDefault;
    CString value;
    DWORD length =
        GetPrivateProfileString(lpszSection, lpszEntry, lpszDefault,
                                value.GetBuffer(kProfileBuffer), kProfileBuffer, m_pszProfileName);
    // The length excludes the terminating null. A value that does not fit is cut to 4095
    // characters.
    value.ReleaseBuffer(static_cast<int>(length));
    return value;
}

BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue) {
    if (!m_pszProfileName)
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    return WritePrivateProfileString(lpszSection, lpszEntry, lpszValue, m_pszProfileName);
}

UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault) {
    // A negative default comes back as its unsigned equivalent: -1 becomes 4294967295.
    if (!m_pszProfileName)
        return static_cast<UINT>(nDefault);
    return GetPrivateProfileInt(lpszSection, lpszEntry, nDefault, m_pszProfileName);
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue) {
    CString text;
    text.Format("%d", nValue);
    return WriteProfileString(lpszSection, lpszEntry, text);
}

CWinApp* AfxGetApp() {
    return AfxGetModuleState()->m_pCurrentWinApp.load();
}

LPCSTR AfxGetAppName() {
    CWinApp* app = AfxGetApp();
    return app ? app->m_pszAppName : nullptr;
}

HINSTANCE AfxGetInstanceHandle() {
    AFX_MODULE_STATE* state = AfxGetModuleState();
    // A library is its module from the start; the program is once AfxWinInit has run.
    if (state->m_bDLL)
        return state->m_hCurrentInstanceHandle.load();
    CWinApp* app = state->m_pCurrentWinApp.load();
    return app ? app->m_hInstance : nullptr;
}

HINSTANCE AfxGetResourceHandle() {
    // Null means that no separate resource module was set, so storing null with
    // AfxSetResourceHandle returns to the instance handle.
    HINSTANCE resource = AfxGetModuleState()->m_hCurrentResourceHandle.load();
    return resource ? resource : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE hInstResource) {
    AfxGetModuleState()->m_hCurrentResourceHandle.store(hInstResource);
}

BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE, LPSTR lpCmdLine, int nCmdShow) {
    CWinApp* app = AfxGetApp();
    if (!app)
        return FALSE;
    // Set before the names are derived, since AfxGetInstanceHandle returns this member for a
    // program.
    app->m_hInstance = hInstance;
    app->m_cmdLine = lpCmdLine ? lpCmdLine : "";
    // Points into the application's own copy, so the caller's command line need not outlive this
    // call, and a null one becomes an empty string.
    app->m_lpCmdLine = app->m_cmdLine.data();
    app->m_nCmdShow = nCmdShow;
    char path[MAX_PATH];
    if (!GetModuleFileName(hInstance, path, MAX_PATH))
        return FALSE;
    app->SetCurrentHandles(path);
    return TRUE;
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    CWinApp* app = AfxGetApp();
    if (!app || !AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow) ||
        !app->InitApplication())
        return -1;
    // A refused start skips Run, but ExitInstance still runs and supplies the exit code.
    if (!app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}
