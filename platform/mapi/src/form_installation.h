// Installing forms into the organization forms library and removing them, as the form
// container does for a session whose home server is server (fault rules are that machine's).
#pragma once

#include "world/database.h"
#include "win32/types.h"

#include <string>
#include <string_view>

namespace vl::mapi::forms {

// Throws MapiFailure with the code of a fault rule of the operation on the server.
void CheckFormFault(world::Db& db, std::string_view operation, std::string_view server,
                    std::string_view subject);

// Reads the configuration file as this process sees the path. Throws MapiFailure.
void InstallFormFromFile(std::string_view configPath, bool overwrite, std::string_view server);
// Throws MapiFailure (MAPI_E_NOT_FOUND without a form of exactly that class).
void RemoveFormFromLibrary(std::string_view messageClass, std::string_view server);

}  // namespace vl::mapi::forms
