// Starting programs of the world as real processes, and the record of which ones run.
#include "world/programs.h"

#include "world/text.h"
#include "world/world.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts programs as real processes and keeps database rows that say which of them still run.
// SpawnProgram inserts a row with pid 0, forks, and fills in the pid and start time once the
// program has been executed. A process is identified by pid and start ticks together, since the
// system reuses pids, and IsProcessAlive checks that pair against /proc. Queries drop rows whose
// process has ended, so a stale row does no harm before it is deleted. Loaded libraries are
// recorded by the same pair, which lets ProgramHoldingFile find who has a file in use.
extern char** environ;

namespace vl::world {

namespace {

// Returns true only when all size bytes arrived. End of file counts as false, and SpawnProgram
// relies on that: a pipe that closes empty means no error was reported.
bool ReadAll(int fd, void* buffer, std::size_t size) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, bytes + done, size - done);
        // A signal can interrupt the call before any data moves, so it is simply tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

void WriteAll(int fd, const void* buffer, std::size_t size) {
    const auto* bytes = static_cast<const char*>(buffer);
    while (size > 0) {
        ssize_t put = write(fd, bytes, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
}

// Reads /proc/PID/stat: the state letter and the start time in clock ticks.
bool ProcStat(int pid, char& state, std::int64_t& ticks) {
    // A process that ends while its file is read makes the read fail (a stream would throw):
    // it is then as good as gone.
    int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string text;
    char chunk[512];
    ssize_t got = 0;
    while ((got = read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(got));
    ::close(fd);
    if (got < 0)
        return false;
    // The program name stands in parentheses and may itself contain spaces or a closing
    // parenthesis, as in "12 (a) b) S 1", so the last one marks its end.
    auto close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    // Skips the parenthesis and the space after it, so that the first thing read is the state
    // letter.
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    rest >> state;
    // Fields after the state: ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
    // utime stime cutime cstime priority nice threads itrealvalue starttime.
    for (int i = 0; i < 18 && rest >> field; ++i) {
    }
    return static_cast<bool>(rest >> ticks);
}

// Gives one comparable spelling of a host path, with links resolved and case folded. The file need
// not exist; if resolving fails, the path is folded as given. Values stored in held_path come from
// here, so lookups must use it too.
std::string FoldedHost(const std::filesystem::path& host) {
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(host, ec);
    return FoldCase((ec ? host : canonical).string());
}

// Shared by RunningPrograms and FindProgram: without an id the condition accepts every row. Rows
// with pid 0 belong to starts that have not finished and are left out.
std::vector<ProgramRecord> QueryPrograms(Db& db, std::optional<std::int64_t> id) {
    std::vector<ProgramRecord> records;
    auto row = db.Query(
        "SELECT id, pid, start_ticks, machine, account, program, host_path FROM programs"
        " WHERE pid > 0 AND (?1 IS NULL OR id = ?1) ORDER BY id",
        id);
    while (row.Step()) {
        ProgramRecord record{row.Int(0),  static_cast<int>(row.Int(1)),
                             row.Int(2),  row.Text(3),
                             row.Text(4), row.Text(5),
                             row.Text(6)};
        if (IsProcessAlive(record.pid, record.startTicks))
            records.push_back(std::move(record));
    }
    return records;
}

}  // namespace

// Returns -1 if the process cannot be read. No real start time equals that, so a row stored with
// it never counts as alive.
std::int64_t ProcessStartTicks(int pid) {
    char state = 0;
    std::int64_t ticks = 0;
    return ProcStat(pid, state, ticks) ? ticks : -1;
}

// A zombie still has a /proc entry but no longer runs, so states Z and X count as ended. Differing
// ticks mean the pid now belongs to another process.
bool IsProcessAlive(int pid, std::int64_t startTicks) {
    if (pid <= 0)
        return false;
    char state = 0;
    std::int64_t ticks = 0;
    if (!ProcStat(pid, state, ticks))
        return false;
    return state != 'Z' && state != 'X' && ticks == startTicks;
}

// Returns once the program has been executed, or throws WorldError if it could not be started.
// Unless the request is detached, the new process is a direct child of the caller, who has to wait
// for it.
Spawned SpawnProgram(const SpawnRequest& request) {
    World& world = World::Current();
    // The row comes first because its id is passed to the child in the environment.
    std::int64_t id = world.Write([&](Db& db) {
        // Rows still at pid 0 after a minute are left over from starts that never completed.
        // Younger ones may belong to a start in progress elsewhere.
        db.Run("DELETE FROM programs WHERE pid = 0 AND started_at < datetime('now', '-1 minute')");
        db.Run(
            "INSERT INTO programs (pid, start_ticks, machine, account, program, host_path)"
            " VALUES (0, 0, ?, ?, ?, ?)",
            request.machine, request.account, request.program, request.hostProgram.string());
        return db.LastInsertId();
    });

    // Everything the child needs is built before fork: only exec-safe calls happen after it.
    std::vector<std::string> environment;
    // Names set by the request or by the world are not inherited, since the child would otherwise
    // see both the old and the new value.
    auto overridden = [&](std::string_view name) {
        for (const auto& [key, value] : request.environment)
            if (key == name)
                return true;
        for (const char* key : {kEnvWorld, kEnvMachine, kEnvUser, kEnvProgram, kEnvCommandLine,
                                kEnvFolder, kEnvProgramId})
            if (name == key)
                return true;
        return false;
    };
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        // For "PATH=/bin" the compared name is "PATH"; an entry without an equals sign is compared
        // whole.
        if (!overridden(text.substr(0, text.find('='))))
            environment.emplace_back(text);
    }
    environment.push_back(std::string(kEnvWorld) + "=" + world.Folder().string());
    environment.push_back(std::string(kEnvMachine) + "=" + request.machine);
    environment.push_back(std::string(kEnvUser) + "=" + request.account);
    environment.push_back(std::string(kEnvProgram) + "=" + request.program);
    environment.push_back(std::string(kEnvCommandLine) + "=" + request.commandLine);
    environment.push_back(std::string(kEnvFolder) + "=" + request.folder);
    environment.push_back(std::string(kEnvProgramId) + "=" + std::to_string(id));
    for (const auto& [key, value] : request.environment)
        environment.push_back(key + "=" + value);

    std::string hostProgram = request.hostProgram.string();
    std::vector<std::string> arguments{hostProgram};
    arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
    // These arrays point into the strings of arguments and environment, which must not change or
    // grow from here until execve.
    std::vector<char*> argv, envp;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string folder = request.hostFolder.empty() ? std::string() : request.hostFolder.string();
    std::string output = request.outputFile ? request.outputFile->string() : std::string();

    int report[2];
    // Close-on-exec makes the pipe report success: a successful execve closes the write end and
    // the parent reads end of file, while a failure sends an errno value first.
    if (pipe2(report, O_CLOEXEC) != 0)
        throw WorldError(std::string("cannot start a program: ") + std::strerror(errno));

    // Runs in the process that becomes the program and does not return. Each failure path sends
    // errno through the pipe and leaves with _exit, which skips exit handlers and does not flush
    // stdio buffers copied from the parent.
    auto execChild = [&]() {
        if (!folder.empty() && chdir(folder.c_str()) != 0) {
            int error = errno;
            WriteAll(report[1], &error, sizeof error);
            _exit(127);
        }
        if (!output.empty()) {
            // Output is appended to the file, so earlier content stays. If it cannot be opened,
            // the program still starts, with the inherited output.
            int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
                close(fd);
            }
        }
        execve(argv[0], argv.data(), envp.data());
        // Reached only if execve failed. errno is saved at once because the write may change it.
        int error = errno;
        WriteAll(report[1], &error, sizeof error);
        _exit(127);
    };

    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        throw WorldError(std::string("cannot start a program: ") + std::strerror(errno));
    }
    if (child == 0) {
        if (request.detached) {
            // A new session separates the program from the caller's terminal and its signals.
            setsid();
            int devnull = open("/dev/null", O_RDONLY);
            if (devnull >= 0) {
                dup2(devnull, 0);
                close(devnull);
            }
            // The second fork lets the middle process exit at once, so the program is adopted by
            // another process and the caller never has to reap it.
            pid_t grandchild = fork();
            if (grandchild < 0)
                _exit(127);
            if (grandchild > 0) {
                int pid = grandchild;
                // The parent knows only the middle process, so the pid of the real program has to
                // travel through the pipe.
                WriteAll(report[1], &pid, sizeof pid);
                _exit(0);
            }
        }
        execChild();
    }
    // The parent must drop its own write end, or the reads below would never see end of file.
    close(report[1]);
    int pid = child;
    if (request.detached) {
        int status = 0;
        waitpid(child, &status, 0);
        // If the second fork failed, nothing was written and the pid becomes -1, which is handled
        // as a failed start below.
        if (!ReadAll(report[0], &pid, sizeof pid))
            pid = -1;
    }
    int execError = 0;
    // Here a complete read means failure: the bytes are the errno of chdir or execve.
    bool failed = ReadAll(report[0], &execError, sizeof execError);
    close(report[0]);
    if (failed || pid <= 0) {
        // A direct child that failed has to be reaped here, because the caller never learns its
        // pid. The detached case was already waited for above.
        if (!request.detached && pid > 0)
            waitpid(pid, nullptr, 0);
        world.Write([&](Db& db) { db.Run("DELETE FROM programs WHERE id = ?", id); });
        throw WorldError("cannot start " + hostProgram + ": " +
                         std::strerror(failed ? execError : ECHILD));
    }
    // Read after execve has succeeded; exec keeps the pid and start time, so the pair stays valid
    // for the program's life.
    std::int64_t ticks = ProcessStartTicks(pid);
    world.Write([&](Db& db) {
        db.Run("UPDATE programs SET pid = ?, start_ticks = ? WHERE id = ?", pid, ticks, id);
    });
    return Spawned{pid, id};
}

std::vector<ProgramRecord> RunningPrograms(Db& db) {
    return QueryPrograms(db, std::nullopt);
}

std::optional<ProgramRecord> FindProgram(Db& db, std::int64_t id) {
    auto records = QueryPrograms(db, id);
    if (records.empty())
        return std::nullopt;
    return records.front();
}

// Looks at program files first, then at loaded libraries. Returns nothing if no live process holds
// the file.
std::optional<ProgramRecord> ProgramHoldingFile(Db& db, const std::filesystem::path& host) {
    std::string wanted = FoldedHost(host);
    auto programs = RunningPrograms(db);
    for (auto& record : programs)
        if (FoldedHost(record.hostPath) == wanted)
            return record;
    auto row =
        db.Query("SELECT pid, start_ticks FROM program_libraries WHERE held_path = ?", wanted);
    while (row.Step()) {
        int pid = static_cast<int>(row.Int(0));
        std::int64_t ticks = row.Int(1);
        if (!IsProcessAlive(pid, ticks))
            continue;
        // Prefers the full record of the program that loaded the library.
        for (auto& record : programs)
            if (record.pid == pid && record.startTicks == ticks)
                return record;
        // The process is alive but has no row in programs, so only its pid and start ticks can be
        // given.
        ProgramRecord holder;
        holder.pid = pid;
        holder.startTicks = ticks;
        return holder;
    }
    return std::nullopt;
}

// Lets a process that SpawnProgram did not start record itself. The returned id is what
// ForgetProgram takes.
std::int64_t RegisterThisProcess(Db& db, std::string_view machine, std::string_view account,
                                 std::string_view program, const std::filesystem::path& hostPath) {
    int pid = static_cast<int>(getpid());
    db.Run(
        "INSERT INTO programs (pid, start_ticks, machine, account, program, host_path)"
        " VALUES (?, ?, ?, ?, ?, ?)",
        pid, ProcessStartTicks(pid), machine, account, program, hostPath.string());
    return db.LastInsertId();
}

void ForgetProgram(Db& db, std::int64_t id) {
    db.Run("DELETE FROM programs WHERE id = ?", id);
}

// Also removes the rows of processes that ended without calling ForgetLoadedLibrary, which keeps
// the table from growing.
void RecordLoadedLibrary(Db& db, const LibraryRecord& library) {
    // Ended processes are collected first and deleted after the query's scope closes, so the table
    // is not changed while it is being read.
    std::vector<std::pair<int, std::int64_t>> ended;
    {
        auto row = db.Query("SELECT DISTINCT pid, start_ticks FROM program_libraries");
        while (row.Step()) {
            int pid = static_cast<int>(row.Int(0));
            std::int64_t ticks = row.Int(1);
            if (!IsProcessAlive(pid, ticks))
                ended.emplace_back(pid, ticks);
        }
    }
    for (const auto& [pid, ticks] : ended)
        db.Run("DELETE FROM program_libraries WHERE pid = ? AND start_ticks = ?", pid, ticks);
    // Pid, start ticks and handle form the key, so recording the same handle again replaces its
    // row.
    db.Run(
        "INSERT OR REPLACE INTO program_libraries"
        " (pid, start_ticks, handle, windows_path, host_path, held_path)"
        " VALUES (?, ?, ?, ?, ?, ?)",
        library.pid, library.startTicks, library.handle, library.windowsPath,
        library.hostPath.string(), FoldedHost(library.hostPath));
}

void ForgetLoadedLibrary(Db& db, int pid, std::int64_t startTicks, std::int64_t handle) {
    db.Run("DELETE FROM program_libraries WHERE pid = ? AND start_ticks = ? AND handle = ?", pid,
           startTicks, handle);
}

// Does not check that the process is alive. Rows come in the order they were inserted.
std::vector<LibraryRecord> LoadedLibraries(Db& db, int pid, std::int64_t startTicks) {
    std::vector<LibraryRecord> libraries;
    auto row = db.Query(
        "SELECT handle, windows_path, host_path FROM program_libraries"
        " WHERE pid = ? AND start_ticks = ? ORDER BY rowid",
        pid, startTicks);
    while (row.Step())
        libraries.push_back({pid, startTicks, row.Int(0), row.Text(1), row.Text(2)});
    return libraries;
}

}  // namespace vl::world
