// The administrator extensions this run has loaded: each library once, from the product share
// of the home server of the object it serves, started with ADMIN_Initialize; a library that
// fails is reported once and never tried again in this run.
#pragma once

#include "directory_access.h"

#include <admin/extension.h>

#include <map>
#include <string>
#include <vector>

namespace vl::admin {

inline constexpr const char* kMachineType = "i386";

struct LoadedExtension {
    std::string path;
    HMODULE module = nullptr;
    const ADMIN_ExtensionFunction* table = nullptr;
};

class ExtensionLibraries {
public:
    explicit ExtensionLibraries(const ADMIN_AdministratorFunction& hostFunctions)
        : m_hostFunctions(hostFunctions) {}
    ~ExtensionLibraries();
    ExtensionLibraries(const ExtensionLibraries&) = delete;
    ExtensionLibraries& operator=(const ExtensionLibraries&) = delete;

    void SetConnection(const ADMIN_AdministratorConnection& connection) {
        m_connection = connection;
    }

    // The extension of the object: its extension name, the site's add-in of that name and
    // machine type with its library name, the library from "\\server\ADD-INS\name\I386\". No
    // extension name: nullptr and no error. A failure: nullptr with the text to report, empty
    // when it was reported before.
    const LoadedExtension* ForObject(const DirectoryObject& object, const std::string& homeServer,
                                     std::string& error);

private:
    const LoadedExtension* Load(const std::string& path, std::string& error);

    const ADMIN_AdministratorFunction& m_hostFunctions;
    ADMIN_AdministratorConnection m_connection{};
    std::map<std::string, LoadedExtension> m_loaded;
    std::map<std::string, std::string> m_failed;
    std::vector<HMODULE> m_started;
};

// "/o=Acme/ou=East" of "/o=Acme/ou=East/cn=Recipients/cn=KSVELLORA".
std::string SiteDnOf(const std::string& dn);

}  // namespace vl::admin
