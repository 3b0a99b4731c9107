// The machine's name and platform, from the world.
#include "win32/system.h"

#include "system_world.h"
#include "win32/errors.h"
#include "win32/last_error.h"

#include <world/identity.h>
#include <world/machines.h>
#include <world/schema.h>
#include <world/world.h>

#include <cstring>

// The size counts the terminator on input and when the buffer is too small, but not on success.
// For "HOST", a short buffer gets 5 back and a successful call gets 4.
BOOL GetComputerName(LPSTR lpBuffer, LPDWORD lpnSize) {
    if (!lpnSize)
        return vl::win32::Fail(ERROR_NOACCESS);
    std::string name;
    DWORD code = vl::win32::WorldCall("GetComputerName", [&]() -> DWORD {
        if (auto fault = vl::win32::WorldFault("GetComputerName"))
            return *fault;
        name = vl::world::CurrentMachine();
        return ERROR_SUCCESS;
    });
    if (code != ERROR_SUCCESS)
        return vl::win32::Fail(code);
    auto needed = static_cast<DWORD>(name.size() + 1);
    // A null buffer takes the same path as a short one, so a caller can ask for the needed size
    // first. Nothing is copied in that case.
    if (*lpnSize < needed || !lpBuffer) {
        *lpnSize = needed;
        return vl::win32::Fail(ERROR_BUFFER_OVERFLOW);
    }
    std::memcpy(lpBuffer, name.c_str(), needed);
    *lpnSize = needed - 1;
    return TRUE;
}

// Unlike GetComputerName, the size returned on success includes the terminator, and a short buffer
// fails with ERROR_INSUFFICIENT_BUFFER instead of ERROR_BUFFER_OVERFLOW.
BOOL GetUserName(LPSTR lpBuffer, LPDWORD lpnSize) {
    if (!lpnSize)
        return vl::win32::Fail(ERROR_NOACCESS);
    std::string name;
    DWORD code = vl::win32::WorldCall("GetUserName", [&]() -> DWORD {
        name = vl::world::CurrentAccount();
        return ERROR_SUCCESS;
    });
    if (code != ERROR_SUCCESS)
        return vl::win32::Fail(code);
    // Only the part after the first backslash is returned: "HOST\ann" becomes "ann", so the needed
    // size is 4. A name without a backslash stays whole.
    if (auto slash = name.find('\\'); slash != std::string::npos)
        name.erase(0, slash + 1);
    auto needed = static_cast<DWORD>(name.size() + 1);
    if (*lpnSize < needed || !lpBuffer) {
        *lpnSize = needed;
        return vl::win32::Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(lpBuffer, name.c_str(), needed);
    *lpnSize = needed;
    return TRUE;
}

BOOL GetVersionEx(LPOSVERSIONINFO lpVersionInformation) {
    if (!lpVersionInformation)
        return vl::win32::Fail(ERROR_NOACCESS);
    // The caller must fill in the size before the call. A larger structure is accepted, but only
    // the OSVERSIONINFO fields are written.
    if (lpVersionInformation->dwOSVersionInfoSize < sizeof(OSVERSIONINFO))
        return vl::win32::Fail(ERROR_INSUFFICIENT_BUFFER);
    // Only an initial value: every path that succeeds replaces it with the machine's platform, and
    // a failure returns before it is used.
    vl::world::Platform platform = vl::world::Platform::NT;
    DWORD code = vl::win32::WorldCall("GetVersionEx", [&]() -> DWORD {
        if (auto fault = vl::win32::WorldFault("GetVersionEx"))
            return *fault;
        std::string name = vl::world::CurrentMachine();
        vl::world::World& world = vl::world::World::Current();
        // The core schema is ensured before the read, as FindMachine looks the machine up in the
        // world's database.
        vl::world::CoreSchema().Ensure(world);
        auto machine =
            world.Read([&](vl::world::Db& db) { return vl::world::FindMachine(db, name); });
        if (!machine)
            throw vl::world::WorldError("the world has no machine " + name);
        platform = machine->platform;
        return ERROR_SUCCESS;
    });
    if (code != ERROR_SUCCESS)
        return vl::win32::Fail(code);
    // The caller's structure is touched only from here on, so a failed call leaves it as it was.
    // Both platforms report version 4.0; dwPlatformId tells them apart.
    OSVERSIONINFO& info = *lpVersionInformation;
    info.dwMajorVersion = 4;
    info.dwMinorVersion = 0;
    std::memset(info.szCSDVersion, 0, sizeof info.szCSDVersion);
    if (platform == vl::world::Platform::NT) {
        info.dwBuildNumber = 1381;
        info.dwPlatformId = VER_PLATFORM_WIN32_NT;
    } else {
        // Windows 95 keeps its version in the high word of the build number.
        info.dwBuildNumber = 0x04000000 | 950;
        info.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    }
    return TRUE;
}
