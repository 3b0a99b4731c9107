// How the kit's operations come to their result codes: the world's fault rules named after the
// operation, Win32 codes as result codes, and failures inside a call.
#pragma once

#include <com/unknown.h>
#include <mapi/errors.h>
#include <world/database.h>

#include <new>
#include <string_view>

namespace vl::edk {

// A Win32 code in the result-code form of the platform (0x8007xxxx); 0 stays S_OK.
HRESULT HresultFromWin32(DWORD code);

// The code that a fault rule of the world makes the operation fail with on this machine, else
// S_OK.
HRESULT CheckKitFault(std::string_view operation, std::string_view subject);
// The same for an operation that works on another machine of the world.
HRESULT CheckKitFaultOn(std::string_view operation, std::string_view machine,
                        std::string_view subject);

// Runs body (returning an HRESULT); a world that stays locked gives MAPI_E_BUSY, no memory
// MAPI_E_NOT_ENOUGH_MEMORY, any other failure MAPI_E_CALL_FAILED.
template <typename Body>
HRESULT Guarded(Body&& body) {
    try {
        return body();
    } catch (const world::WorldBusy&) {
        return MAPI_E_BUSY;
    } catch (const std::bad_alloc&) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return MAPI_E_CALL_FAILED;
    }
}

}  // namespace vl::edk
