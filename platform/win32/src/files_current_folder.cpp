// The process's current folder, against which relative paths are taken.
#include "win32/files.h"

#include "win32/errors.h"
#include "win32/last_error.h"

#include "files_world.h"

#include "world/identity.h"
#include "world/machines.h"
#include "world/paths.h"
#include "world/programs.h"
#include "world/schema.h"
#include "world/world.h"

#include <cstdlib>
#include <mutex>

namespace {

using vl::world::World;

struct CurrentFolderState {
    std::mutex mutex;
    std::string folder;
    std::uint64_t generation = 0;  // of the world the folder belongs to
};

CurrentFolderState& State() {
    static CurrentFolderState state;
    return state;
}

// Roots keep their separator ("C:\"); other folders have none at the end.
std::string FolderText(vl::world::WindowsPath path) {
    path.trailingSeparator = false;
    return path.Text();
}

// A program of the world starts in the folder it was given; any other process starts at the
// root of the drive that holds its machine's Windows folder.
std::string InitialFolder(World& world) {
    if (const char* given = std::getenv(vl::world::kEnvFolder); given && *given)
        if (auto parsed = vl::world::ParseWindowsPath(given))
            return FolderText(*parsed);
    vl::world::CoreSchema().Ensure(world);
    std::string name = vl::world::CurrentMachine();
    auto machine = world.Read([&](vl::world::Db& db) { return vl::world::FindMachine(db, name); });
    if (machine)
        if (auto windows = vl::world::ParseWindowsPath(machine->windowsDir);
            windows && !windows->unc)
            return std::string(1, windows->drive) + ":\\";
    return "C:\\";
}

std::string CurrentFolder() {
    World& world = World::Current();
    CurrentFolderState& state = State();
    std::lock_guard lock(state.mutex);
    // A process that opens another world (tests do) starts afresh in it.
    if (state.folder.empty() || state.generation != world.Generation()) {
        try {
            state.folder = InitialFolder(world);
        } catch (const vl::world::WorldBusy&) {
            return "C:\\";  // the likeliest answer, not kept: the next call asks again
        }
        state.generation = world.Generation();
    }
    return state.folder;
}

}  // namespace

namespace vl::win32 {

std::string FullWindowsPath(std::string_view path) {
    return world::CombineWindowsPath(CurrentFolder(), path);
}

}  // namespace vl::win32

DWORD GetCurrentDirectory(DWORD bufferLength, LPSTR buffer) {
    std::string folder = CurrentFolder();
    if (DWORD code = vl::win32::files::FaultCode("GetCurrentDirectory", vl::world::CurrentMachine(),
                                                 folder)) {
        SetLastError(code);
        return 0;
    }
    return vl::win32::files::CopyPathOut(folder, buffer, bufferLength);
}

BOOL SetCurrentDirectory(LPCSTR pathName) {
    if (!pathName)
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    vl::win32::files::Located located;
    if (DWORD code = vl::win32::files::Locate(pathName, "", located))
        return vl::win32::Fail(code);
    if (!located.exists)
        return vl::win32::Fail(vl::win32::files::MissingCode(located));
    if (!located.directory)
        return vl::win32::Fail(ERROR_DIRECTORY);
    auto parsed = vl::world::ParseWindowsPath(vl::win32::FullWindowsPath(pathName));
    if (!parsed)
        return vl::win32::Fail(ERROR_PATH_NOT_FOUND);
    World& world = World::Current();
    CurrentFolderState& state = State();
    std::lock_guard lock(state.mutex);
    state.folder = FolderText(*parsed);
    state.generation = world.Generation();
    return TRUE;
}
