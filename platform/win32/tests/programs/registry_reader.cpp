// Reads one registry value as a program of the world: registry_reader HKLM|HKCU <key> <value>.
// Prints a string value's text or a number's decimal form and exits with 0, or exits with the
// registry's code (255 for codes that do not fit an exit status).
#include "win32/errors.h"
#include "win32/registry.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

int ExitCode(LONG rc) {
    return rc >= 0 && rc < 255 ? static_cast<int>(rc) : 255;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 254;
    HKEY root = std::string_view(argv[1]) == "HKCU" ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    HKEY key = nullptr;
    if (LONG rc = RegOpenKeyEx(root, argv[2], 0, KEY_QUERY_VALUE, &key))
        return ExitCode(rc);
    BYTE data[256] = {};
    DWORD size = sizeof data - 1;
    DWORD type = REG_NONE;
    LONG rc = RegQueryValueEx(key, argv[3], nullptr, &type, data, &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return ExitCode(rc);
    if (type == REG_DWORD && size == 4) {
        DWORD value = 0;
        std::memcpy(&value, data, sizeof value);
        std::printf("%u", value);
    } else {
        std::printf("%s", reinterpret_cast<const char*>(data));
    }
    return 0;
}
