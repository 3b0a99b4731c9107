// vlworld init and where.
#include "commands.h"
#include "default_world.h"
#include "world_folder.h"

#include "world/world.h"

#include <cstdlib>
#include <iostream>

namespace vl::vlworld {

std::filesystem::path WorldFolder() {
    const char* named = std::getenv("VL_WORLD");
    // An empty VL_WORLD counts as unset and falls back to the default folder. Both commands below
    // go through here, so they agree on the place.
    return named && *named ? std::filesystem::path(named) : world::World::DefaultFolder();
}

int InitCommand(const Arguments& arguments) {
    arguments.AllowOnly({"force"});
    std::filesystem::path folder = WorldFolder();
    if (world::World::Exists(folder)) {
        if (!arguments.Flag("force")) {
            std::cerr << "vlworld init: a world already exists at " << folder.string()
                      << " (use --force to replace it)\n";
            return 1;
        }
        // Removes the folder with everything in it, and is reached only when a world exists there
        // and --force was given.
        std::filesystem::remove_all(folder);
    }
    BuildDefaultWorld(folder);
    std::cout << "Created the default world at " << folder.string() << "\n";
    return 0;
}

int WhereCommand(const Arguments& arguments) {
    arguments.AllowOnly({});
    // Prints the path without checking that a world exists there.
    std::cout << WorldFolder().string() << "\n";
    return 0;
}

}  // namespace vl::vlworld
