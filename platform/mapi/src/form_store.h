// The tables of the organization forms library and of the forms cached on workstations.
#pragma once

#include "mapi/form_library.h"
#include "world/database.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vl::mapi::forms {

// Makes sure the tables exist (and the machines' ones that the library reads).
void EnsureSchema();

// The host folder of the library's files of one installation; folder names are never reused.
std::filesystem::path LibraryFolder(std::string_view folderName);
// The folder of a platform's files inside it.
std::filesystem::path PlatformFolder(const std::filesystem::path& formFolder,
                                     std::size_t platformIndex);
std::string NewFolderName();

std::optional<InstalledForm> Find(world::Db& db, std::string_view messageClass);
std::vector<InstalledForm> List(world::Db& db);
// The configuration must have a class that is not in the library.
void Insert(world::Db& db, const FormConfiguration& configuration, std::string_view folderName,
            std::int64_t installedAt);
// Removes the form of the class; the name of its files' folder, or nullopt without a form.
std::optional<std::string> Remove(world::Db& db, std::string_view messageClass);

// The forms cache folders of a workstation, named like the library's folders whose files they
// hold.
void AddCachedFolder(world::Db& db, std::string_view machine, std::string_view folderName,
                     std::string_view messageClass);
// Those whose installation is no longer in the library.
std::vector<std::string> StaleCachedFolders(world::Db& db, std::string_view machine);
void ForgetCachedFolder(world::Db& db, std::string_view machine, std::string_view folderName);

}  // namespace vl::mapi::forms
