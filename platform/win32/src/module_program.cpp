// The running program's own path, as GetModuleFileName gives it and the library search starts
// from.
#include "module_table.h"

#include <world/identity.h>
#include <world/machines.h>
#include <world/paths.h>
#include <world/programs.h>
#include <world/world.h>

#include <cstdlib>

namespace vl::win32 {

std::string ProgramWindowsPath() {
    // A program of the world is told its path; the Linux file behind it may lie anywhere.
    if (const char* given = std::getenv(vl::world::kEnvProgram); given && *given)
        return given;
    std::error_code ec;
    std::filesystem::path host = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string windowsFolder = "C:\\WINNT";
    try {
        if (!ec) {
            if (auto windows = vl::world::WindowsPathOfHost(host))
                return windows->second;
        }
        std::string name = vl::world::CurrentMachine();
        auto machine = vl::world::World::Current().Read(
            [&](vl::world::Db& db) { return vl::world::FindMachine(db, name); });
        if (machine)
            windowsFolder = machine->windowsDir;
    } catch (const std::exception&) {
        // No world to ask: the platform's usual Windows folder.
    }
    return vl::world::CombineWindowsPath(windowsFolder, host.filename().string());
}

}  // namespace vl::win32
