// What the test servers share: a class object that makes one kind of object, and serving the
// calls of the world on the main thread, as a local server without a window does.
#pragma once

#include "com/class_factory.h"
#include "com/ptr.h"
#include "com/ref_counted.h"
#include "com/remoting.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vl::com::testing {

// A class object without aggregation: NewObject makes the object asked for.
class ClassFactory : public RefCounted<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object)
            return E_INVALIDARG;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return NewObject(iid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

protected:
    virtual HRESULT NewObject(REFIID iid, void** object) = 0;
};

// The class object of T: a new T for each activation.
template <typename T>
class FactoryOf : public ClassFactory {
protected:
    HRESULT NewObject(REFIID iid, void** object) override {
        Ptr<T> made(new T);
        return made->QueryInterface(iid, object);
    }
};

// Registers factory for a single use of clsid and serves the calls that arrive until done()
// holds or a minute has passed; the result of the registration, and nothing served when it
// failed.
template <typename Done>
HRESULT ServeClassObject(REFCLSID clsid, IClassFactory* factory, Done done) {
    // Shared with the poster, which may still run on another thread after this returns.
    struct Posted {
        std::mutex mutex;
        std::condition_variable wake;
        bool pending = false;
    };
    auto posted = std::make_shared<Posted>();
    SetCallPoster([posted] {
        std::lock_guard lock(posted->mutex);
        posted->pending = true;
        posted->wake.notify_one();
    });
    DWORD cookie = 0;
    HRESULT hr =
        CoRegisterClassObject(clsid, factory, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &cookie);
    if (FAILED(hr))
        return hr;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        {
            std::unique_lock lock(posted->mutex);
            posted->wake.wait_for(lock, std::chrono::milliseconds(100),
                                  [&] { return posted->pending; });
            posted->pending = false;
        }
        ServePendingCalls();
    }
    CoRevokeClassObject(cookie);
    return hr;
}

}  // namespace vl::com::testing
