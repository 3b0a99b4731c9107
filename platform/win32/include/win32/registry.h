// The registry: per machine hives of keys and typed values kept in the world, reached through
// key handles, on this machine or on another one after connecting to it.
#pragma once

#include "win32/types.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vl::world {
class Db;
}

// Predefined keys; they need no opening and closing them does nothing. HKEY_CLASSES_ROOT is
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes; HKEY_CURRENT_USER is the process account's hive below
// HKEY_USERS.
inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(ULONG_PTR{0x80000000});
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(ULONG_PTR{0x80000001});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(ULONG_PTR{0x80000002});
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(ULONG_PTR{0x80000003});

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Results are Win32 codes; the last error is left alone.
LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegOpenKey(HKEY key, LPCSTR subKey, PHKEY result);
// Creates the missing keys of the path; disposition tells whether the last one was new.
LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                    REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                    LPDWORD disposition);
LONG RegCreateKey(HKEY key, LPCSTR subKey, PHKEY result);
LONG RegCloseKey(HKEY key);
// A null or empty machine name is this machine; only HKEY_LOCAL_MACHINE and HKEY_USERS can be
// connected on another machine.
LONG RegConnectRegistry(LPCSTR machineName, HKEY key, PHKEY result);

// A null or empty value name is the key's default value. Sizes are in bytes and count a
// string's terminating zero when it was written with one.
LONG RegQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                     LPDWORD dataSize);
LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD dataSize);
LONG RegDeleteValue(HKEY key, LPCSTR valueName);
// Fails with ERROR_ACCESS_DENIED while the key has sub-keys.
LONG RegDeleteKey(HKEY key, LPCSTR subKey);

// Sub-keys in the order of their names without regard to case, values in the order they were
// first written. Name buffer sizes are in characters and count the terminating zero.
LONG RegEnumKey(HKEY key, DWORD index, LPSTR name, DWORD nameSize);
LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                  LPSTR keyClass, LPDWORD classSize, LPFILETIME lastWriteTime);
LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                  LPDWORD type, LPBYTE data, LPDWORD dataSize);

namespace vl::win32 {

// Registry access without handles, for the world tool, fixtures and other stand-ins. Key paths
// are full: "HKLM\\SOFTWARE\\Vellora" or "HKEY_LOCAL_MACHINE\\...", "HKCR\\CLSID\\{...}",
// "HKCU\\Software\\..." (the given account's hive, or the current account's when the account is
// empty) and "HKU\\DOMAIN/name\\...". Letter case does not matter. Fault rules do not apply.

struct RegistryValue {
    std::string name;  // empty for the default value
    DWORD type = REG_NONE;
    std::vector<BYTE> data;  // exactly the bytes written
};

struct RegistryKey {
    std::string path;  // "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes", with the case kept
    std::vector<RegistryValue> values;
};

// Every key of the machine's hives, each before its sub-keys, sub-keys in enumeration order.
std::vector<RegistryKey> ListRegistry(std::string_view machine);
std::optional<RegistryValue> ReadRegistryValue(std::string_view machine, std::string_view keyPath,
                                               std::string_view valueName,
                                               std::string_view account = {});
// Creates the missing keys of the path. Throws WorldError for a path outside the hives.
void WriteRegistryValue(std::string_view machine, std::string_view keyPath,
                        std::string_view valueName, DWORD type, std::span<const BYTE> data,
                        std::string_view account = {});
// The same inside the caller's write transaction, so that it joins the caller's change.
void WriteRegistryValue(world::Db& db, std::string_view machine, std::string_view keyPath,
                        std::string_view valueName, DWORD type, std::span<const BYTE> data,
                        std::string_view account = {});
// Creates the key and its missing parents.
void CreateRegistryKey(std::string_view machine, std::string_view keyPath,
                       std::string_view account = {});
// REG_SZ data as RegSetValueEx is given it: the text and its terminating zero.
std::vector<BYTE> RegistryString(std::string_view text);
// A value's data as one line for display: strings quoted, numbers in decimal and hexadecimal,
// bytes in hexadecimal.
std::string DescribeRegistryData(DWORD type, std::span<const BYTE> data);

}  // namespace vl::win32
