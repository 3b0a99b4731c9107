// The folders a machine of the world names for its system, its Windows files and temporary
// files, and the temporary file names it hands out.
#include "win32/files.h"

#include "win32/errors.h"
#include "win32/last_error.h"

#include "files_world.h"

#include "world/identity.h"
#include "world/machines.h"
#include "world/paths.h"
#include "world/schema.h"
#include "world/world.h"

#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace {

using vl::world::Machine;

// The record of the machine this process runs on; 0 or the code to fail with.
DWORD ThisMachine(Machine& machine) {
    try {
        std::string name = vl::world::CurrentMachine();
        vl::world::World& world = vl::world::World::Current();
        vl::world::CoreSchema().Ensure(world);
        auto found =
            world.Read([&](vl::world::Db& db) { return vl::world::FindMachine(db, name); });
        if (!found)
            return ERROR_PATH_NOT_FOUND;
        machine = std::move(*found);
        return 0;
    } catch (const vl::world::WorldBusy&) {
        return ERROR_BUSY;
    }
}

// The member pointer picks which folder of the machine's record to return, so both folder queries
// share one path. The folder itself is the subject matched against the operation's fault rules. A
// failure sets the last error and returns 0, while a buffer that is too small is no failure: the
// size needed comes back and the last error is left alone.
UINT MachineFolder(const char* operation, std::string Machine::*folder, LPSTR buffer, UINT size) {
    Machine machine;
    DWORD code = ThisMachine(machine);
    if (!code)
        code = vl::win32::files::FaultCode(operation, machine.name, machine.*folder);
    if (code) {
        SetLastError(code);
        return 0;
    }
    return vl::win32::files::CopyPathOut(machine.*folder, buffer, size);
}

// The first count characters of UTF-8 text.
std::string FirstCharacters(std::string_view text, int count) {
    std::size_t end = 0;
    for (int seen = 0; end < text.size(); ++end) {
        // Bytes of the form 10xxxxxx continue a character, so only lead bytes are counted and no
        // character is split. With "aéb" and a count of 2, the loop stops at the lead byte of "b",
        // index 3, and returns the three bytes of "aé".
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && seen++ == count)
            break;
    }
    return std::string(text.substr(0, end));
}

}  // namespace

UINT GetSystemDirectory(LPSTR buffer, UINT size) {
    return MachineFolder("GetSystemDirectory", &Machine::systemDir, buffer, size);
}

UINT GetWindowsDirectory(LPSTR buffer, UINT size) {
    return MachineFolder("GetWindowsDirectory", &Machine::windowsDir, buffer, size);
}

// The machine's temporary folder is the TEMP folder inside its Windows folder; it is made on
// demand, as every installed machine has one.
DWORD GetTempPath(DWORD bufferLength, LPSTR buffer) {
    Machine machine;
    if (DWORD code = ThisMachine(machine)) {
        SetLastError(code);
        return 0;
    }
    std::string folder = vl::world::CombineWindowsPath(machine.windowsDir, "TEMP");
    auto host = vl::world::World::Current().Read(
        [&](vl::world::Db& db) { return vl::world::HostPathOnMachine(db, machine.name, folder); });
    if (host) {
        // A failure to make the folder is ignored, since the call only reports a path and the
        // caller meets the error when it uses the folder.
        std::error_code ec;
        std::filesystem::create_directories(*host, ec);
    }
    // The trailing backslash counts in the length: for C:\WINDOWS the text is C:\WINDOWS\TEMP\, 16
    // characters, so a buffer below 17 gets 17 back.
    return vl::win32::files::CopyPathOut(folder + "\\", buffer, bufferLength);
}

UINT GetTempFileName(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName) {
    if (!pathName || !tempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    vl::win32::files::Located folder;
    DWORD code = vl::win32::files::Locate(pathName, "", folder);
    // A path that resolves but is missing or names a file ends here too, as directory is set only
    // for a folder that exists.
    if (!code && !folder.directory)
        code = ERROR_DIRECTORY;
    if (code) {
        SetLastError(code);
        return 0;
    }
    std::string base = vl::win32::FullWindowsPath(pathName);
    if (base.back() != '\\' && base.back() != '/')
        base += '\\';
    std::string prefix = FirstCharacters(prefixString ? prefixString : "", 3);
    // Only the low 16 bits reach the name, at most four hex digits: prefix "abc" and number
    // 0x12345 give abc2345.TMP.
    auto nameOf = [&](UINT number) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%X", number & 0xFFFF);
        return prefix + digits + ".TMP";
    };
    auto give = [&](UINT number) {
        std::string full = base + nameOf(number);
        // The call takes no buffer size, so the caller's buffer must hold MAX_PATH bytes,
        // terminator included.
        std::size_t length = std::min<std::size_t>(full.size(), MAX_PATH - 1);
        std::memcpy(tempFileName, full.data(), length);
        tempFileName[length] = '\0';
        SetLastError(ERROR_SUCCESS);
        return number;
    };
    // A number chosen by the caller is only formatted: no file is made, and an existing one of
    // that name is not looked for.
    if (unique != 0)
        return give(unique);

    thread_local std::mt19937 generator(std::random_device{}());
    UINT start = std::uniform_int_distribution<UINT>(1, 0xFFFF)(generator);
    for (UINT tries = 0; tries < 0xFFFF; ++tries) {
        // Walks all of 1 to 65535 once from a random start, wrapping past the end: a start of
        // 65535 tries 65535, then 1. It never yields 0, which callers read as failure.
        UINT number = (start + tries - 1) % 0xFFFF + 1;
        std::string name = nameOf(number);
        // Names are unique without regard to case, as the platform's are.
        if (vl::world::FindEntryNoCase(folder.file.host, name))
            continue;
        // O_EXCL makes creating the file the claim on the name. If another process takes it after
        // the lookup above, open fails with EEXIST and the next number is tried; other errors
        // would hit every number, so they end the search.
        int fd =
            open((folder.file.host / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return give(number);
        }
        if (errno != EEXIST) {
            SetLastError(vl::win32::files::CodeOfErrno(errno));
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}
