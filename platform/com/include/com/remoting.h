// Calls between processes: each interface that crosses processes is described once, by a
// table of its methods (interface_table.h); from the table come the proxy that a caller holds
// and the stub that runs the call on the object's process. Calls run on the owning process's
// apartment thread (the first thread that used these calls, normally the main thread), which
// serves them when its message loop asks and while it waits for a call of its own.
#pragma once

#include "com/wire.h"

#include <functional>

namespace vl::com {

class ProxyManager;

inline constexpr HRESULT RPC_E_INVALIDMETHOD = static_cast<HRESULT>(0x80010104);

// What a manager keeps of each interface proxy of its object.
class ProxyBase {
public:
    virtual ~ProxyBase() = default;
    virtual IUnknown* AsInterface() = 0;
};

// How one interface crosses processes.
struct InterfaceMarshaler {
    const IID* iid = nullptr;
    // A proxy of the interface over the manager's object; the manager owns it.
    ProxyBase* (*makeProxy)(ProxyManager& manager) = nullptr;
    // Runs method number `method` of the table on the object (the interface's pointer) with the
    // arguments of `in`, and writes its results to `out`; returns the call's result.
    HRESULT (*invoke)(void* object, std::uint32_t method, Reader& in, Writer& out) = nullptr;
    // Interfaces that travel by value (a copy made on the other side) set these instead.
    HRESULT (*writeValue)(IUnknown* object, Writer& out) = nullptr;
    HRESULT (*readValue)(Reader& in, void** object) = nullptr;
};

// Makes an interface able to cross processes; idempotent.
void RegisterInterface(const InterfaceMarshaler& marshaler);

// The process's side of the object a proxy stands for: its references, its connection and the
// calls to it.
class ProxyManager {
public:
    virtual ~ProxyManager() = default;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    // A new argument stream for a call on this object.
    virtual Writer NewCall() = 0;
    // Sends method `method` of interface iid and waits for its reply, serving the calls that
    // come back meanwhile when this is the apartment thread. RPC_E_DISCONNECTED at once when
    // the other process has gone. `results` is called with the reply's results on success.
    virtual HRESULT Call(REFIID iid, std::uint32_t method, const Writer& arguments,
                         const std::function<HRESULT(Reader&)>& results) = 0;
};

// Someone wants the apartment thread to serve calls: a window program posts ServePendingCalls
// to its message loop, so that calls arrive through it (nested modal loops included). Called on
// any thread.
void SetCallPoster(std::function<void()> poster);
// Runs the calls that have arrived for this process's objects. Only on the apartment thread;
// elsewhere it does nothing.
void ServePendingCalls();
// Starts the apartment, with the calling thread as its thread unless it has started already.
void EnterApartment();

}  // namespace vl::com
