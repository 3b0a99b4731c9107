// Starting programs of the world with CreateProcess, and their exit codes.
#include "win32/process.h"

#include "process_command_line.h"
#include "process_object.h"
#include "process_paths.h"
#include "system_world.h"
#include "win32/errors.h"
#include "win32/last_error.h"

#include <world/faults.h>
#include <world/identity.h>
#include <world/machines.h>
#include <world/programs.h>
#include <world/world.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using vl::world::Db;

// Only the part after the last separator or colon counts, so C:\v1.2\tool has no extension, while
// a name that ends in a dot has one.
bool HasExtension(std::string_view name) {
    std::size_t slash = name.find_last_of("\\/:");
    std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    return last.find('.') != std::string_view::npos;
}

std::string FolderOf(std::string_view windowsPath) {
    std::size_t slash = windowsPath.find_last_of("\\/");
    return std::string(windowsPath.substr(0, slash == std::string_view::npos ? 0 : slash));
}

// Where a program name may be: itself when it is a path, else the folders Windows searches.
std::vector<std::string> ProgramCandidates(Db& db, const std::string& name, bool search,
                                           const std::string& machine,
                                           const std::optional<std::string>& current) {
    // A name that parses as a Windows path is the only candidate, whatever the search flag says.
    if (vl::world::ParseWindowsPath(name))
        return {name};
    std::vector<std::string> folders;
    // The folders are searched only for a bare name taken from the command line. The order decides
    // which file wins: the running program's folder, the current folder, the system folder, then
    // the Windows folder.
    if (search && name.find_first_of("\\/:") == std::string::npos) {
        if (const char* program = std::getenv(vl::world::kEnvProgram); program && *program)
            folders.push_back(FolderOf(program));
        if (current)
            folders.push_back(*current);
        if (auto found = vl::world::FindMachine(db, machine)) {
            folders.push_back(found->systemDir);
            folders.push_back(found->windowsDir);
        }
    } else if (current) {
        // A relative path, or a name given as the application, is looked for in the current folder
        // alone. With no current folder the list stays empty and LocateProgram reports
        // ERROR_FILE_NOT_FOUND.
        folders.push_back(*current);
    }
    std::vector<std::string> candidates;
    for (const auto& folder : folders)
        candidates.push_back(vl::world::CombineWindowsPath(folder, name));
    return candidates;
}

bool IsProgramFile(const std::filesystem::path& host) {
    std::error_code ec;
    // The overload with an error code makes a failed query count as no program file instead of
    // throwing.
    return std::filesystem::is_regular_file(host, ec) && access(host.c_str(), X_OK) == 0;
}

// Takes the first candidate that exists as a file. If that file cannot be executed the search ends
// with ERROR_BAD_EXE_FORMAT and later folders are not tried; a folder of the same name is passed
// over.
DWORD LocateProgram(Db& db, const std::string& name, bool search, const std::string& machine,
                    const std::optional<std::string>& current, vl::win32::FoundFile& program) {
    auto candidates = ProgramCandidates(db, name, search, machine, current);
    DWORD error = ERROR_FILE_NOT_FOUND;
    for (const auto& candidate : candidates) {
        vl::win32::FoundFile found = vl::win32::FindWindowsFile(db, candidate, machine);
        if (found.error == 0 && !found.directory) {
            program = found;
            return IsProgramFile(found.path.host) ? ERROR_SUCCESS : ERROR_BAD_EXE_FORMAT;
        }
        // The precise error is kept only when there was a single place to look, where a folder
        // gives ERROR_ACCESS_DENIED. After a search through several folders the answer is
        // ERROR_FILE_NOT_FOUND, whatever each of them reported.
        if (candidates.size() == 1)
            error = found.error == 0 ? ERROR_ACCESS_DENIED : found.error;
    }
    return error;
}

// Finds the child's working folder. When neither a folder nor a current one is given it succeeds
// and leaves the result as the caller made it, so the request's folder comes from a default
// FoundFile. Every failed lookup, and a path that names a file, becomes ERROR_DIRECTORY.
DWORD LocateFolder(Db& db, LPCSTR folder, const std::string& machine,
                   const std::optional<std::string>& current, vl::win32::FoundFile& found) {
    if (!folder) {
        if (!current)
            return ERROR_SUCCESS;  // the child works where this process works
        found = vl::win32::FindWindowsFile(db, *current, machine);
        return found.error == 0 && found.directory ? ERROR_SUCCESS : ERROR_DIRECTORY;
    }
    std::string path = folder;
    if (!vl::world::ParseWindowsPath(path)) {
        if (!current)
            return ERROR_DIRECTORY;
        path = vl::world::CombineWindowsPath(*current, path);
    }
    found = vl::win32::FindWindowsFile(db, path, machine);
    return found.error == 0 && found.directory ? ERROR_SUCCESS : ERROR_DIRECTORY;
}

}  // namespace

// Resolves the program and folder in the world, starts the program outside that write, and only
// then makes the handles. Until the start has succeeded the caller's PROCESS_INFORMATION is not
// touched, so a failure leaves it as it was.
BOOL CreateProcess(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                   LPSECURITY_ATTRIBUTES, BOOL, DWORD dwCreationFlags, LPVOID lpEnvironment,
                   LPCSTR lpCurrentDirectory, LPSTARTUPINFO lpStartupInfo,
                   LPPROCESS_INFORMATION lpProcessInformation) {
    const char* line = lpCommandLine ? lpCommandLine : lpApplicationName;
    // Creation flags and an environment block of the caller's own are refused rather than ignored,
    // so a caller never gets a child that differs from what it asked for.
    if (!line || !*line || dwCreationFlags != 0 || lpEnvironment || !lpStartupInfo ||
        !lpProcessInformation)
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    std::string commandLine = line;
    vl::win32::CommandLineParts parts = vl::win32::SplitProgramToken(commandLine);
    // The application name, when given, decides which file runs, but the first token of the
    // command line is still split off and is not passed on as an argument.
    std::string name = lpApplicationName ? std::string(lpApplicationName) : parts.program;
    if (name.empty())
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    // Only a name from the command line is completed: tool /x looks for tool.exe, while an
    // application name is used exactly as given.
    if (!lpApplicationName && !HasExtension(name))
        name += ".exe";

    vl::world::SpawnRequest request;
    std::shared_ptr<vl::win32::ProcessState> state;
    DWORD code = vl::win32::WorldCall("CreateProcess", [&]() -> DWORD {
        request.machine = vl::world::CurrentMachine();
        request.account = vl::world::CurrentAccount();
        std::optional<std::string> current = vl::win32::CurrentWindowsFolder();
        DWORD error = vl::world::World::Current().Write([&](Db& db) -> DWORD {
            vl::win32::FoundFile program;
            if (DWORD failed =
                    LocateProgram(db, name, !lpApplicationName, request.machine, current, program))
                return failed;
            // The fault rule is checked once the program is found, because it is matched against
            // the full Windows path. A missing program therefore reports its own error first.
            if (auto fault = vl::world::CheckFault(db, "CreateProcess", request.machine,
                                                   program.path.windows))
                return *fault;
            vl::win32::FoundFile folder;
            if (DWORD failed =
                    LocateFolder(db, lpCurrentDirectory, request.machine, current, folder))
                return failed;
            request.hostProgram = program.path.host;
            request.program = program.path.windows;
            request.hostFolder = folder.path.host;
            request.folder = folder.path.windows;
            return ERROR_SUCCESS;
        });
        if (error)
            return error;
        // The child gets the split arguments and, separately, the whole command line as the caller
        // wrote it.
        request.arguments = vl::win32::SplitArguments(parts.rest);
        request.commandLine = commandLine;
        vl::world::Spawned spawned;
        try {
            spawned = vl::world::SpawnProgram(request);
        } catch (const vl::world::WorldBusy&) {
            // Passed on to WorldCall, so that a busy world is not reported as a bad program file
            // by the handler below.
            throw;
        } catch (const vl::world::WorldError&) {
            // The file was there and executable, so the system could not run what it holds.
            return ERROR_BAD_EXE_FORMAT;
        }
        // The start ticks are kept with the process id because the system reuses ids; OpenProcess
        // compares both before it shares this state.
        state = vl::win32::WatchChild(spawned.pid, vl::world::ProcessStartTicks(spawned.pid),
                                      request.program);
        return ERROR_SUCCESS;
    });
    if (code != ERROR_SUCCESS)
        return vl::win32::Fail(code);

    using vl::win32::ProcessObject;
    // Both handles refer to one shared state, so the process and its primary thread see the same
    // exit. The kind is what tells them apart later.
    lpProcessInformation->hProcess =
        vl::win32::AddHandle(std::make_shared<ProcessObject>(state, ProcessObject::Kind::Process));
    lpProcessInformation->hThread = vl::win32::AddHandle(
        std::make_shared<ProcessObject>(state, ProcessObject::Kind::PrimaryThread));
    lpProcessInformation->dwProcessId = static_cast<DWORD>(state->pid);
    // The primary thread has no id of its own here; it gets the process id.
    lpProcessInformation->dwThreadId = static_cast<DWORD>(state->pid);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                    LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                    DWORD dwCreationFlags, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                    LPSTARTUPINFO lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation) {
    return CreateProcess(lpApplicationName, lpCommandLine, lpProcessAttributes, lpThreadAttributes,
                         bInheritHandles, dwCreationFlags, lpEnvironment, lpCurrentDirectory,
                         lpStartupInfo, lpProcessInformation);
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    auto process = vl::win32::FindHandleOf<vl::win32::ProcessObject>(hProcess);
    // The handle of the primary thread is the same type of object, so the kind must be checked to
    // refuse it.
    if (!process || process->GetKind() != vl::win32::ProcessObject::Kind::Process)
        return vl::win32::Fail(ERROR_INVALID_HANDLE);
    if (!lpExitCode)
        return vl::win32::Fail(ERROR_NOACCESS);
    // Holding the wait mutex keeps the signaled state and the exit code consistent with each other
    // while both are read.
    std::lock_guard lock(vl::win32::WaitMutex());
    *lpExitCode = process->IsSignaled() ? process->State().exitCode : STILL_ACTIVE;
    return TRUE;
}
