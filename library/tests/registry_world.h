// Registry helpers for the key tests: values set and looked at directly in a machine's hives.
#pragma once

#include "library_world.h"

#include <win32/registry.h>
#include <world/text.h>

#include <optional>
#include <string>
#include <string_view>

namespace vl::library::testing {

// Relative to HKEY_LOCAL_MACHINE: tests pass it to Open beside that root, and the helpers below
// add the root's name themselves.
inline constexpr const char* kTestKey = "Software\\Kestrane\\Test";

// The helpers go around CRegistryKey, so a test can prepare and check a hive without relying on
// the class it tests.
class RegistryWorld : public LibraryWorld {
protected:
    // Reading and writing take the short root name, while ListRegistry gives paths with the long
    // one; KeyExists therefore builds its own path.
    static std::string Full(std::string_view subKey) { return "HKLM\\" + std::string(subKey); }

    static void SetString(std::string_view machine, std::string_view subKey, std::string_view name,
                          std::string_view text) {
        win32::WriteRegistryValue(machine, Full(subKey), name, REG_SZ, win32::RegistryString(text));
    }
    // Stores the four bytes of the number as they lie in memory, which is how REG_DWORD data is
    // read back.
    static void SetNumber(std::string_view machine, std::string_view subKey, std::string_view name,
                          DWORD number) {
        const auto* bytes = reinterpret_cast<const BYTE*>(&number);
        win32::WriteRegistryValue(machine, Full(subKey), name, REG_DWORD,
                                  std::span<const BYTE>(bytes, sizeof number));
    }
    // The result is empty when there is no such value, so tests can use it as a condition.
    static std::optional<win32::RegistryValue> Value(std::string_view machine,
                                                     std::string_view subKey,
                                                     std::string_view name) {
        return win32::ReadRegistryValue(machine, Full(subKey), name);
    }
    // Compares whole paths without regard to case, as the registry does.
    static bool KeyExists(std::string_view machine, std::string_view subKey) {
        std::string wanted = "HKEY_LOCAL_MACHINE\\" + std::string(subKey);
        for (const auto& key : win32::ListRegistry(machine))
            if (world::EqualsNoCase(key.path, wanted))
                return true;
        return false;
    }
};

}  // namespace vl::library::testing
