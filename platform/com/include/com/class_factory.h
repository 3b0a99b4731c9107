// IClassFactory and the registration of a local server's class objects, with the codes that
// activation reports.
#pragma once

#include "com/unknown.h"

DEFINE_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x46);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
inline constexpr HRESULT CO_E_OBJNOTREG = static_cast<HRESULT>(0x800401FB);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
// The server program could not be started, or ended before it registered its class object.
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = static_cast<HRESULT>(0x80080005);
// The server did not register its class object in time.
inline constexpr HRESULT CO_E_SERVER_START_TIMEOUT = static_cast<HRESULT>(0x8001012E);
// The other process of a cross-process call has ended or broken the connection.
inline constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108);

// Execution contexts: only local servers (a program of their own) are offered.
using CLSCTX = DWORD;
inline constexpr CLSCTX CLSCTX_LOCAL_SERVER = 0x4;

// Registration kinds: a single-use class object serves one activation, so the next one starts
// a new process.
using REGCLS = DWORD;
inline constexpr REGCLS REGCLS_SINGLEUSE = 0;

class IClassFactory : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr const IID& kIid = IID_IClassFactory;

    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;
};
using LPCLASSFACTORY = IClassFactory*;

// Offers the class object to activations of the class from other processes. Needs no COM
// initialisation of the caller. The world keeps a reference to pUnk until it is revoked or
// has served its single use.
HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags,
                              LPDWORD lpdwRegister);
HRESULT CoRevokeClassObject(DWORD dwRegister);

// The class object of a local server: the "LocalServer32" program of HKEY_CLASSES_ROOT
// "CLSID\{...}" on the caller's machine is started as the caller's account, its registration
// awaited and its class object asked for riid. REGDB_E_CLASSNOTREG without a registration,
// CO_E_SERVER_EXEC_FAILURE when the program cannot start or ends first,
// CO_E_SERVER_START_TIMEOUT when it never registers.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid,
                         void** ppv);
