// A library that uses the class library the way the product's libraries do: an application
// object of its own, entry points that switch to its module state, and windows it makes for a
// host to keep and destroy.
#include "mfc/dialog.h"
#include "mfc/message_box.h"
#include "mfc/module_state.h"
#include "mfc/win_app.h"
#include "mfc/window_api.h"

#include <cstdlib>
#include <cstring>

namespace {

int g_initialised = 0;
// The library's object for a window of its host, as a library keeps its main window.
CWnd* g_hostWindow = nullptr;

class CFixtureApp : public CWinApp {
public:
    CFixtureApp() : CWinApp("InitDLL.dll") {}
    BOOL InitInstance() override {
        ++g_initialised;
        return std::getenv("VL_FIXTURE_REFUSE_INIT") == nullptr;
    }
    int ExitInstance() override {
        if (g_hostWindow) {
            g_hostWindow->Detach();
            delete g_hostWindow;
        }
        // The library is gone once FreeLibrary returns: the environment outlives it.
        setenv("VL_FIXTURE_EXITED", "1", 1);
        return 0;
    }
};

CFixtureApp theApp;

// A modeless page that deletes itself when its window goes, whoever destroys the window.
class CFixturePage : public CDialog {
protected:
    void PostNcDestroy() override {
        setenv("VL_FIXTURE_PAGE_DELETED", "1", 1);
        delete this;
    }
};

}  // namespace

extern "C" AFX_MODULE_STATE* FixtureState() {
    return AfxGetStaticModuleState();
}

extern "C" CWinApp* FixtureApp() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxGetApp();
}

// Without the switch, library code sees the state of whoever called it.
extern "C" CWinApp* FixtureCallersApp() {
    return AfxGetApp();
}

extern "C" int FixtureInitialised() {
    return g_initialised;
}

extern "C" const char* FixtureHelpPath() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxGetApp()->m_pszHelpFilePath;
}

extern "C" HINSTANCE FixtureResourceHandle() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxGetResourceHandle();
}

extern "C" BOOL FixtureString(UINT id, char* buffer, int size) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CString text;
    if (!text.LoadString(id))
        return FALSE;
    std::strncpy(buffer, text.c_str(), static_cast<std::size_t>(size));
    return TRUE;
}

extern "C" int FixtureMessage(const char* text) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxMessageBox(text, MB_OK);
}

extern "C" HWND FixtureMakePage() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    auto* page = new CFixturePage;
    if (!page->Create(104)) {
        delete page;
        return nullptr;
    }
    return page->m_hWnd;
}

extern "C" BOOL FixtureDestroy(HWND window) {
    return ::DestroyWindow(window);
}

extern "C" BOOL FixtureAttach(HWND window) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    g_hostWindow = new CWnd;
    return g_hostWindow->Attach(window);
}

extern "C" BOOL FixtureFindsItsObject(HWND window) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return g_hostWindow && CWnd::FromHandlePermanent(window) == g_hostWindow &&
           CWnd::FromHandle(window) == g_hostWindow;
}

extern "C" HWND FixtureAttachedWindow() {
    return g_hostWindow ? g_hostWindow->m_hWnd : nullptr;
}

extern "C" LRESULT FixtureSend(HWND window, UINT message, WPARAM wParam) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return ::SendMessage(window, message, wParam, 0);
}
