// Programs running in the world: started on a machine as an account, recorded so that every
// process can see which program holds which file.
#pragma once

#include "world/database.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vl::world {

struct ProgramRecord {
    std::int64_t id = 0;
    int pid = 0;
    std::int64_t startTicks = 0;
    std::string machine;
    std::string account;
    std::string program;  // the program's path as its machine sees it
    std::filesystem::path hostPath;
};

struct SpawnRequest {
    std::filesystem::path hostProgram;
    std::string program;  // the Windows path given to the process as its own module name
    std::vector<std::string> arguments;
    std::string commandLine;  // the Windows command line as given to CreateProcess
    std::string machine;
    std::string account;
    std::filesystem::path hostFolder;  // working folder in the world's tree
    std::string folder;                // the same as a Windows path
    std::vector<std::pair<std::string, std::string>> environment;
    // A detached program (a service) outlives whoever started it and is not its child.
    bool detached = false;
    // Standard output and error go here when set (e.g. a log under the world).
    std::optional<std::filesystem::path> outputFile;
};

struct Spawned {
    int pid = 0;
    std::int64_t id = 0;  // the world's record of the program
};

// A library that a running process loaded; it holds the file as the program holds its own.
struct LibraryRecord {
    int pid = 0;
    std::int64_t startTicks = 0;
    std::int64_t handle = 0;  // the module handle in that process
    std::string windowsPath;  // as the process found it
    std::filesystem::path hostPath;
};

// Starts a program of the world and records it; throws WorldError if it cannot start.
Spawned SpawnProgram(const SpawnRequest& request);

bool IsProcessAlive(int pid, std::int64_t startTicks);
std::int64_t ProcessStartTicks(int pid);

// Running programs; records of programs that ended are dropped.
std::vector<ProgramRecord> RunningPrograms(Db& db);
std::optional<ProgramRecord> FindProgram(Db& db, std::int64_t id);
// A running program whose executable, or a library it loaded, is that file (compared without
// regard to case). A library held by a process that is no program of the world gives a record
// with that process's pid and start and id 0.
std::optional<ProgramRecord> ProgramHoldingFile(Db& db, const std::filesystem::path& host);
// Records this very process (programs started outside the world, e.g. by a test).
std::int64_t RegisterThisProcess(Db& db, std::string_view machine, std::string_view account,
                                 std::string_view program, const std::filesystem::path& hostPath);
void ForgetProgram(Db& db, std::int64_t id);

// The libraries a process holds, from its loads; records of ended processes are dropped here.
void RecordLoadedLibrary(Db& db, const LibraryRecord& library);
void ForgetLoadedLibrary(Db& db, int pid, std::int64_t startTicks, std::int64_t handle);
// The libraries that process has loaded, in the order it loaded them.
std::vector<LibraryRecord> LoadedLibraries(Db& db, int pid, std::int64_t startTicks);

// Environment names a program of the world is started with.
inline constexpr const char* kEnvWorld = "VL_WORLD";
inline constexpr const char* kEnvMachine = "VL_MACHINE";
inline constexpr const char* kEnvUser = "VL_USER";
inline constexpr const char* kEnvProgram = "VL_PROGRAM";
inline constexpr const char* kEnvCommandLine = "VL_COMMAND_LINE";
inline constexpr const char* kEnvFolder = "VL_FOLDER";
inline constexpr const char* kEnvProgramId = "VL_PROGRAM_ID";

}  // namespace vl::world
