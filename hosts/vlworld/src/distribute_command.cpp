// vlworld distribute: puts the distribution that the build assembled (setup, its file list, its
// readme and the files the list names) into a folder of the administration workstation, from
// which an administrator runs setup.
#include "commands.h"

#include <win32/errors.h>
#include <win32/last_error.h>
#include <win32/files.h>
#include <world/identity.h>
#include <world/machines.h>
#include <world/schema.h>
#include <world/world.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace vl::vlworld {

namespace {

// The build's distribution: named by VL_SETUP_DIST_DIR, else beside the folder of this program.
std::filesystem::path DefaultDistribution() {
    if (const char* named = std::getenv("VL_SETUP_DIST_DIR"); named && *named)
        return named;
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return program.parent_path().parent_path() / "setup-dist";
}

std::string ReadHostFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file || file.bad())
        throw std::runtime_error("Could not read " + path.string() + ".");
    return text.str();
}

// The world runs a program file only when its host file may be executed, so a copy keeps the
// mode of its source.
void KeepMode(const std::filesystem::path& source, const std::string& target) {
    win32::WorldFile file;
    if (win32::ResolveWorldFile(target, file) != ERROR_SUCCESS)
        return;
    std::error_code error;
    std::filesystem::permissions(file.host, std::filesystem::status(source).permissions(), error);
}

void Check(DWORD code, const std::string& what) {
    if (code != ERROR_SUCCESS)
        throw std::runtime_error("Could not " + what + " (" + std::to_string(code) + ").");
}

}  // namespace

int DistributeCommand(const Arguments& arguments) {
    arguments.AllowOnly({"from", "machine", "folder"});
    std::filesystem::path from = arguments.Option("from").value_or(DefaultDistribution().string());
    std::string machineName = arguments.Option("machine").value_or("ADMIN1");
    std::string folder = arguments.Option("folder").value_or("C:\\VLSETUP");
    if (!std::filesystem::is_regular_file(from / "Files.dat"))
        throw std::runtime_error("There is no distribution in " + from.string() +
                                 " (no Files.dat): build it first.");
    world::World& world = world::World::Current();
    world::CoreSchema().Ensure(world);
    auto machine = world.Read([&](world::Db& db) { return world::FindMachine(db, machineName); });
    if (!machine)
        throw std::runtime_error("The world has no machine " + machineName + ".");
    world::ScopedIdentity as(machine->name, machine->defaultAccount);

    // A distribution put there before is replaced as a whole, so no file of it lingers.
    if (GetFileAttributes(folder.c_str()) != INVALID_FILE_ATTRIBUTES) {
        std::string pattern = folder + "\\*";
        WIN32_FIND_DATA found{};
        HANDLE search = FindFirstFile(pattern.c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::string name = found.cFileName;
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                    std::string path = folder + "\\" + name;
                    SetFileAttributes(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                    if (!DeleteFile(path.c_str()))
                        Check(GetLastError(), "remove " + path + " on " + machine->name);
                }
            } while (FindNextFile(search, &found));
            FindClose(search);
        }
    } else if (!CreateDirectory(folder.c_str(), nullptr)) {
        Check(GetLastError(), "create " + folder + " on " + machine->name);
    }
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
        if (!entry.is_regular_file())
            continue;
        std::string target = folder + "\\" + entry.path().filename().string();
        Check(win32::WriteWorldFile(target, ReadHostFile(entry.path())),
              "write " + target + " on " + machine->name);
        KeepMode(entry.path(), target);
        ++count;
    }
    std::cout << "Put the distribution (" << count << " files from " << from.string() << ") into "
              << folder << " on " << machine->name << "\n";
    return 0;
}

}  // namespace vl::vlworld
