// A window program as local server of CLSID_TestServer: its calls arrive through the class
// library's modal loop of its main window (as a form's through its dialog's loop), and through
// a modal loop nested inside a call.
#include "../local_server.h"
#include "../test_service.h"
#include "test_service_object.h"

#include "com/ptr.h"
#include "com/ref_counted.h"
#include "mfc/win_app.h"
#include "mfc/window_api.h"
#include "mfc/wnd.h"

namespace {

using vl::com::Ptr;

CWnd* g_mainWindow = nullptr;
ULONG g_living = 0;

class Service : public vl::com::testing::TestServiceObject {
public:
    Service() { ++g_living; }
    ~Service() override {
        // The program ends with its last object, as a form ends with its dialog.
        if (--g_living == 0 && g_mainWindow)
            g_mainWindow->EndModalLoop(0);
    }
    HRESULT Keep(ITestCallback*) override { return E_NOTIMPL; }
    HRESULT Drop() override { return E_NOTIMPL; }
    HRESULT Return(ITestCallback*, ITestCallback**) override { return E_NOTIMPL; }
    HRESULT Living(ULONG* count) override {
        *count = g_living;
        return S_OK;
    }
    HRESULT ReportCallBack(ITestCallback*, LONG) override { return E_NOTIMPL; }
    HRESULT RunNestedLoop() override {
        CWnd nested;
        if (!nested.CreateEx(0, "STATIC", "nested", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr))
            return E_FAIL;
        m_nested = &nested;
        nested.RunModalLoop();
        m_nested = nullptr;
        nested.DestroyWindow();
        return S_OK;
    }
    HRESULT EndNestedLoop() override {
        if (!m_nested)
            return E_UNEXPECTED;
        m_nested->EndModalLoop(0);
        return S_OK;
    }

private:
    CWnd* m_nested = nullptr;
};

class CWindowServerApp : public CWinApp {
public:
    CWindowServerApp() : CWinApp("Window Server") {}

    BOOL InitInstance() override {
        vl::com::testing::RegisterTestInterfaces();
        Ptr<vl::com::testing::FactoryOf<Service>> factory(new vl::com::testing::FactoryOf<Service>);
        DWORD cookie = 0;
        CoRegisterClassObject(CLSID_TestServer, factory.Get(), CLSCTX_LOCAL_SERVER,
                              REGCLS_SINGLEUSE, &cookie);
        CWnd main;
        main.CreateEx(0, "STATIC", "server", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
        m_pMainWnd = &main;
        g_mainWindow = &main;
        main.RunModalLoop();
        g_mainWindow = nullptr;
        m_pMainWnd = nullptr;
        main.DestroyWindow();
        return FALSE;
    }
};

CWindowServerApp theApp;

}  // namespace
