// Fault rules and world failures for the calls of this library.
#include "system_world.h"

#include "win32/errors.h"

#include <world/faults.h>
#include <world/identity.h>
#include <world/world.h>

#include <cstdio>
#include <new>
#include <stdexcept>

namespace vl::win32 {

std::optional<DWORD> WorldFault(std::string_view operation, std::string_view subject) {
    std::string machine;
    try {
        machine = vl::world::CurrentMachine();
    } catch (const vl::world::WorldError&) {
        return std::nullopt;  // no world, so no rules
    }
    return vl::world::CheckFault(operation, machine, subject);
}

DWORD WorldCall(const char* function, const std::function<DWORD()>& body) {
    try {
        return body();
    } catch (const vl::world::WorldBusy&) {
        return ERROR_BUSY;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (const std::exception& error) {
        // The world's database or file tree failed beneath the call.
        std::fprintf(stderr, "vellora %s: %s\n", function, error.what());
        return ERROR_INVALID_DATA;
    }
}

}  // namespace vl::win32
