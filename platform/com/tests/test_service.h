// The interfaces of the test server program, with their tables: what the tests call across
// the process boundary.
#pragma once

#include "com/class_factory.h"
#include "com/interface_table.h"

// The tests spell this identifier as text in the registry path
// CLSID\{5E0B7D19-94B0-4D2F-A816-3C7A52E1C201}; a change here has to be made there too.
DEFINE_GUID(CLSID_TestServer, 0x5E0B7D19, 0x94B0, 0x4D2F, 0xA8, 0x16, 0x3C, 0x7A, 0x52, 0xE1, 0xC2,
            0x01);
DEFINE_GUID(IID_ITestCallback, 0x5E0B7D19, 0x94B0, 0x4D2F, 0xA8, 0x16, 0x3C, 0x7A, 0x52, 0xE1, 0xC2,
            0x02);
DEFINE_GUID(IID_ITestService, 0x5E0B7D19, 0x94B0, 0x4D2F, 0xA8, 0x16, 0x3C, 0x7A, 0x52, 0xE1, 0xC2,
            0x03);

// Implemented by the client and called by the server, so its calls run against the direction of
// ITestService.
class ITestCallback : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr const IID& kIid = IID_ITestCallback;
    virtual HRESULT Notify(LONG value, LONG* answer) = 0;
};

// Implemented by each server program and reached by the tests through TestServiceProxy.
class ITestService : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr const IID& kIid = IID_ITestService;
    virtual HRESULT Twice(LONG value, LONG* result) = 0;
    // answer = the callback's answer + 1; the callback's result.
    virtual HRESULT CallBack(ITestCallback* callback, LONG value, LONG* answer) = 0;
    // The server holds a reference to the callback until Drop, the next Keep or the end of the
    // service object.
    virtual HRESULT Keep(ITestCallback* callback) = 0;
    virtual HRESULT Drop() = 0;
    // Gives the caller back the callback it passed in, with a reference that the caller must
    // release.
    virtual HRESULT Return(ITestCallback* callback, ITestCallback** same) = 0;
    virtual HRESULT Self(ITestService** self) = 0;
    virtual HRESULT ProcessId(ULONG* pid) = 0;
    // The service objects alive in the server.
    virtual HRESULT Living(ULONG* count) = 0;
    // Ends the server's process in the middle of the call.
    virtual HRESULT Die() = 0;
    // Calls the callback and writes its result as HKLM "Software\ComTest" "CallbackResult".
    virtual HRESULT ReportCallBack(ITestCallback* callback, LONG value) = 0;
    // A window server runs a modal loop in the call until EndNestedLoop; others: E_NOTIMPL.
    virtual HRESULT RunNestedLoop() = 0;
    // Comes in as a second call while RunNestedLoop is still unanswered. A window server answers
    // E_UNEXPECTED when no nested loop runs, so a caller may simply try again.
    virtual HRESULT EndNestedLoop() = 0;
};

namespace vl::com {

// Ties the interface to its list of methods at compile time.
template <>
struct Table<ITestCallback> : InterfaceTable<ITestCallback, &ITestCallback::Notify> {};

// Names every method of ITestService in the order of its declaration. Client and server are both
// built with this header, so they agree on the list; a new method needs an entry here and an
// override in TestServiceProxy, which would otherwise stay abstract.
template <>
struct Table<ITestService>
    : InterfaceTable<ITestService, &ITestService::Twice, &ITestService::CallBack,
                     &ITestService::Keep, &ITestService::Drop, &ITestService::Return,
                     &ITestService::Self, &ITestService::ProcessId, &ITestService::Living,
                     &ITestService::Die, &ITestService::ReportCallBack,
                     &ITestService::RunNestedLoop, &ITestService::EndNestedLoop> {};

namespace testing {

// Stands for a callback that lives in another process. Forward is told by its template argument
// which method is meant and passes the arguments on.
class TestCallbackProxy : public Proxy<ITestCallback> {
public:
    using Proxy::Proxy;
    HRESULT Notify(LONG value, LONG* answer) override {
        return Forward<&ITestCallback::Notify>(value, answer);
    }
};

// What the client holds as its ITestService. The overrides keep no state and decide nothing, so a
// result is either the server's own or the failure of the call, such as RPC_E_DISCONNECTED after
// Die.
class TestServiceProxy : public Proxy<ITestService> {
public:
    using Proxy::Proxy;
    HRESULT Twice(LONG value, LONG* result) override {
        return Forward<&ITestService::Twice>(value, result);
    }
    HRESULT CallBack(ITestCallback* callback, LONG value, LONG* answer) override {
        return Forward<&ITestService::CallBack>(callback, value, answer);
    }
    HRESULT Keep(ITestCallback* callback) override {
        return Forward<&ITestService::Keep>(callback);
    }
    HRESULT Drop() override { return Forward<&ITestService::Drop>(); }
    HRESULT Return(ITestCallback* callback, ITestCallback** same) override {
        return Forward<&ITestService::Return>(callback, same);
    }
    HRESULT Self(ITestService** self) override { return Forward<&ITestService::Self>(self); }
    HRESULT ProcessId(ULONG* pid) override { return Forward<&ITestService::ProcessId>(pid); }
    HRESULT Living(ULONG* count) override { return Forward<&ITestService::Living>(count); }
    HRESULT Die() override { return Forward<&ITestService::Die>(); }
    HRESULT ReportCallBack(ITestCallback* callback, LONG value) override {
        return Forward<&ITestService::ReportCallBack>(callback, value);
    }
    HRESULT RunNestedLoop() override { return Forward<&ITestService::RunNestedLoop>(); }
    HRESULT EndNestedLoop() override { return Forward<&ITestService::EndNestedLoop>(); }
};

// Must run in each process that takes part, before it passes these interfaces across. Both are
// needed on either side: the client holds proxies of the service, and the server holds proxies of
// the callbacks it is given.
inline void RegisterTestInterfaces() {
    RegisterInterface(MarshalerOf<ITestCallback, TestCallbackProxy>());
    RegisterInterface(MarshalerOf<ITestService, TestServiceProxy>());
}

}  // namespace testing
}  // namespace vl::com
