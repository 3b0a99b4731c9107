// The test server: a local server of CLSID_TestServer as the form programs are one (it
// registers its class object for a single use and serves calls on its main thread until its
// objects are released), and a client of it that dies in the middle of a callback.
//   com_test_server                 serve
//   com_test_server never-register  start and never register
//   com_test_server exit-at-once    end at once with 4
//   com_test_server register-and-exit  register, then end at once
//   com_test_server client          activate a server and die inside its callback
#include "../local_server.h"
#include "../test_service.h"
#include "test_service_object.h"

#include "com/ptr.h"
#include "com/ref_counted.h"
#include "win32/errors.h"
#include "win32/registry.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using vl::com::Ptr;

std::atomic<ULONG> g_living{0};
std::atomic<bool> g_handedOut{false};
std::atomic<ULONG> g_factoryReferences{0};

class Service : public vl::com::testing::TestServiceObject {
public:
    Service() { ++g_living; }
    ~Service() override { --g_living; }

    HRESULT Keep(ITestCallback* callback) override {
        m_kept = Ptr<ITestCallback>::Share(callback);
        return S_OK;
    }
    HRESULT Drop() override {
        m_kept.Reset();
        return S_OK;
    }
    HRESULT Return(ITestCallback* callback, ITestCallback** same) override {
        callback->AddRef();
        *same = callback;
        return S_OK;
    }
    HRESULT Living(ULONG* count) override {
        *count = g_living;
        return S_OK;
    }
    HRESULT ReportCallBack(ITestCallback* callback, LONG value) override {
        LONG answer = 0;
        HRESULT hr = callback->Notify(value, &answer);
        HKEY key = nullptr;
        if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\ComTest", 0, nullptr, 0, KEY_WRITE,
                           nullptr, &key, nullptr) == ERROR_SUCCESS) {
            DWORD data = static_cast<DWORD>(hr);
            RegSetValueEx(key, "CallbackResult", 0, REG_DWORD, reinterpret_cast<BYTE*>(&data),
                          sizeof data);
            RegCloseKey(key);
        }
        return hr;
    }

    HRESULT RunNestedLoop() override { return E_NOTIMPL; }
    HRESULT EndNestedLoop() override { return E_NOTIMPL; }

private:
    Ptr<ITestCallback> m_kept;
};

// Counts its references: the server ends once the client has given them back.
class Factory : public vl::com::testing::FactoryOf<Service> {
public:
    ULONG AddRef() override {
        ++g_factoryReferences;
        return FactoryOf::AddRef();
    }
    ULONG Release() override {
        --g_factoryReferences;
        return FactoryOf::Release();
    }

protected:
    HRESULT NewObject(REFIID iid, void** object) override {
        g_handedOut = true;
        return FactoryOf::NewObject(iid, object);
    }
};

class DyingCallback : public vl::com::RefCounted<ITestCallback> {
public:
    HRESULT Notify(LONG, LONG*) override { ::_exit(0); }
};

int Serve() {
    Ptr<Factory> factory(new Factory);
    g_factoryReferences = 1;
    // Ends when the client has given back everything it was handed.
    HRESULT hr = vl::com::testing::ServeClassObject(CLSID_TestServer, factory.Get(), [] {
        return g_handedOut && g_living == 0 && g_factoryReferences <= 1;
    });
    return FAILED(hr) ? 2 : 0;
}

int Client() {
    vl::com::testing::RegisterTestInterfaces();
    Ptr<IClassFactory> factory;
    if (FAILED(CoGetClassObject(CLSID_TestServer, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(factory.Out()))))
        return 2;
    Ptr<ITestService> service;
    if (FAILED(factory->CreateInstance(nullptr, IID_ITestService,
                                       reinterpret_cast<void**>(service.Out()))))
        return 3;
    Ptr<DyingCallback> callback(new DyingCallback);
    service->ReportCallBack(callback.Get(), 1);
    return 4;  // never reached: the callback ends this process
}

}  // namespace

int main(int argc, char** argv) {
    vl::com::testing::RegisterTestInterfaces();
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "exit-at-once") == 0)
        return 4;
    if (std::strcmp(mode, "never-register") == 0) {
        pid_t parent = ::getppid();
        for (int i = 0; i < 300 && ::getppid() == parent; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return 0;
    }
    if (std::strcmp(mode, "register-and-exit") == 0) {
        Ptr<Factory> factory(new Factory);
        DWORD cookie = 0;
        CoRegisterClassObject(CLSID_TestServer, factory.Get(), CLSCTX_LOCAL_SERVER,
                              REGCLS_SINGLEUSE, &cookie);
        ::_exit(0);
    }
    if (std::strcmp(mode, "client") == 0)
        return Client();
    return Serve();
}
