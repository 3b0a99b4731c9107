// Result codes of the kit's operations.
#include "kit_results.h"

#include <world/faults.h>
#include <world/identity.h>

namespace vl::edk {

// Turns Win32 codes and the world's fault rules into result codes; CheckKitFault fills in the
// current machine and leaves the lookup to CheckKitFaultOn.
HRESULT HresultFromWin32(DWORD code) {
    if (code == 0)
        return S_OK;
    // Only the low 16 bits are kept: 5 becomes 0x80070005.
    return static_cast<HRESULT>(0x80070000u | (code & 0xFFFFu));
}

HRESULT CheckKitFault(std::string_view operation, std::string_view subject) {
    // This guard covers CurrentMachine, which runs before the inner guard is entered.
    return Guarded([&] { return CheckKitFaultOn(operation, world::CurrentMachine(), subject); });
}

HRESULT CheckKitFaultOn(std::string_view operation, std::string_view machine,
                        std::string_view subject) {
    return Guarded([&] {
        auto code = world::CheckFault(operation, machine, subject);
        return code ? static_cast<HRESULT>(*code) : S_OK;
    });
}

}  // namespace vl::edk
