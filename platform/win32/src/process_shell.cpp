// The shell's "open": programs start as with CreateProcess, other files are recorded in the
// world as opened, where tests and vlworld see them.
#include "win32/process.h"

#include "process_paths.h"
#include "system_world.h"
#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/last_error.h"
#include "win32/time.h"

#include <world/identity.h>
#include <world/schema.h>
#include <world/text.h>
#include <world/world.h>

namespace {

using vl::world::Db;

const vl::world::Schema kSchema("shell", {R"sql(
    CREATE TABLE shell_opens (
        id INTEGER PRIMARY KEY,
        machine TEXT NOT NULL COLLATE NOCASE,
        account TEXT NOT NULL,
        verb TEXT NOT NULL,
        file TEXT NOT NULL,
        parameters TEXT NOT NULL,
        folder TEXT NOT NULL,
        opened_at INTEGER NOT NULL);
)sql"});

constexpr DWORD kNoAssociation = 31;
constexpr DWORD kStarted = 42;

bool IsProgram(std::string_view path) {
    return path.size() >= 4 && vl::world::EqualsNoCase(path.substr(path.size() - 4), ".exe");
}

// The shell answers with the small codes of the old interface, which are never above 32.
DWORD ShellCode(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            return ERROR_FILE_NOT_FOUND;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY:
            return ERROR_PATH_NOT_FOUND;
        case ERROR_BAD_EXE_FORMAT:
            return ERROR_BAD_FORMAT;
        default:
            return error <= 32 ? error : ERROR_ACCESS_DENIED;
    }
}

HINSTANCE Result(DWORD value) {
    return reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(value));
}

}  // namespace

HINSTANCE ShellExecute(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                       LPCSTR lpDirectory, INT) {
    if (lpOperation && *lpOperation && !vl::world::EqualsNoCase(lpOperation, "open"))
        return Result(kNoAssociation);
    if (!lpFile || !*lpFile) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return Result(ERROR_FILE_NOT_FOUND);
    }
    std::string parameters = lpParameters ? lpParameters : "";
    std::string program;
    DWORD code = vl::win32::WorldCall("ShellExecute", [&]() -> DWORD {
        kSchema.Ensure();
        std::string machine = vl::world::CurrentMachine();
        std::string account = vl::world::CurrentAccount();
        std::int64_t now = vl::win32::WorldClockSeconds();
        std::optional<std::string> base = vl::win32::CurrentWindowsFolder();
        return vl::world::World::Current().Write([&](Db& db) -> DWORD {
            if (lpDirectory && *lpDirectory)
                base = vl::world::ParseWindowsPath(lpDirectory) || !base
                           ? std::string(lpDirectory)
                           : vl::world::CombineWindowsPath(*base, lpDirectory);
            std::string path = lpFile;
            if (!vl::world::ParseWindowsPath(path)) {
                if (!base || !vl::world::ParseWindowsPath(*base))
                    return ERROR_FILE_NOT_FOUND;
                path = vl::world::CombineWindowsPath(*base, path);
            }
            vl::win32::FoundFile found = vl::win32::FindWindowsFile(db, path, machine);
            if (found.error)
                return found.error;
            if (!found.directory && IsProgram(found.path.windows)) {
                program = found.path.windows;
                return ERROR_SUCCESS;
            }
            db.Run(
                "INSERT INTO shell_opens"
                " (machine, account, verb, file, parameters, folder, opened_at)"
                " VALUES (?, ?, 'open', ?, ?, ?, ?)",
                machine, account, found.path.windows, parameters, base.value_or(""), now);
            return ERROR_SUCCESS;
        });
    });
    if (code == ERROR_SUCCESS && !program.empty()) {
        std::string commandLine = "\"" + program + "\"";
        if (!parameters.empty())
            commandLine += " " + parameters;
        STARTUPINFO startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (CreateProcess(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          lpDirectory && *lpDirectory ? lpDirectory : nullptr, &startup,
                          &started)) {
            CloseHandle(started.hThread);
            CloseHandle(started.hProcess);
        } else {
            code = GetLastError();
        }
    }
    if (code != ERROR_SUCCESS) {
        SetLastError(code);
        return Result(ShellCode(code));
    }
    return Result(kStarted);
}

namespace vl::win32 {

std::vector<ShellOpen> ShellOpens() {
    kSchema.Ensure();
    return vl::world::World::Current().Read([](Db& db) {
        std::vector<ShellOpen> opens;
        auto row = db.Query(
            "SELECT id, machine, account, verb, file, parameters, folder, opened_at"
            " FROM shell_opens ORDER BY id");
        while (row.Step())
            opens.push_back({row.Int(0), row.Text(1), row.Text(2), row.Text(3), row.Text(4),
                             row.Text(5), row.Text(6), row.Int(7)});
        return opens;
    });
}

}  // namespace vl::win32
