// Finding, loading and starting administrator extension libraries.
#include "extension_libraries.h"

#include <win32/last_error.h>
#include <win32/module.h>

namespace vl::admin {

// Finds the library that serves a directory object and loads it at most once per path. ForObject
// goes from the object's extension name to the add-in entry of its site, and from there to a path
// on the home server's share. Load then answers from m_loaded or m_failed, or starts the library
// and records the outcome. Libraries receive the address of m_connection, so SetConnection has to
// come first if they are to find it filled when they start.
std::string SiteDnOf(const std::string& dn) {
    std::size_t first = dn.find('/', 1);
    if (first == std::string::npos)
        return {};
    std::size_t second = dn.find('/', first + 1);
    return second == std::string::npos ? dn : dn.substr(0, second);
}

// Frees the libraries that started, including those turned down afterwards for their version or
// table.
ExtensionLibraries::~ExtensionLibraries() {
    for (HMODULE module : m_started)
        FreeLibrary(module);
}

const LoadedExtension* ExtensionLibraries::ForObject(const DirectoryObject& object,
                                                     const std::string& homeServer,
                                                     std::string& error) {
    error.clear();
    std::string name = object.Text("Extension-Name");
    if (name.empty())
        return nullptr;
    if (homeServer.empty()) {
        error = "The object " + object.dn + " has no home server, so its extension " + name +
                " has no share to load from.";
        return nullptr;
    }
    // For KSVELLORA in site East of Acme this is
    // "/o=Acme/ou=East/cn=Configuration/cn=Add-Ins/cn=KSVELLORA:i386".
    std::string addInDn =
        SiteDnOf(object.dn) + "/cn=Configuration/cn=Add-Ins/cn=" + name + ":" + kMachineType;
    DirectoryObject addIn;
    std::string readError;
    if (!ReadDirectoryObject(homeServer, addInDn, addIn, readError)) {
        error = "The extension " + name + " is not installed in the site.\n" + readError;
        return nullptr;
    }
    std::string library = addIn.Text("Admin-Extension-Dll");
    if (library.empty()) {
        error = "The add-in " + addInDn + " names no library.";
        return nullptr;
    }
    // Only from here on is a failure remembered. The ones above are looked up and reported anew
    // for each call.
    return Load("\\\\" + homeServer + "\\ADD-INS\\" + name + "\\I386\\" + library, error);
}

const LoadedExtension* ExtensionLibraries::Load(const std::string& path, std::string& error) {
    // The pointer stays good as more libraries are added, because a std::map does not move its
    // elements.
    if (auto loaded = m_loaded.find(path); loaded != m_loaded.end())
        return &loaded->second;
    // The error stays empty, as ForObject cleared it, which tells the caller that this failure was
    // already reported.
    if (m_failed.count(path))
        return nullptr;
    // Records the text under the path before returning, so every failure below blocks another try.
    auto fail = [&](std::string text) -> const LoadedExtension* {
        error = "The administrator extension " + path + " " + text;
        m_failed[path] = error;
        return nullptr;
    };
    HMODULE module = LoadLibrary(path.c_str());
    if (!module)
        return fail("could not be loaded (error " + std::to_string(GetLastError()) + ").");
    auto initialize = reinterpret_cast<ADMIN_PFNINITIALIZE>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, ADMIN_INITIALIZE_ENTRY)));
    if (!initialize) {
        FreeLibrary(module);
        return fail(std::string("has no entry ") + ADMIN_INITIALIZE_ENTRY + ".");
    }
    const ADMIN_ExtensionFunction* table = nullptr;
    // Success needs both a true result and a table. A library that fails here is freed at once and
    // never enters m_started.
    if (!initialize(&m_connection, &m_hostFunctions, &table) || !table) {
        FreeLibrary(module);
        return fail("did not start.");
    }
    // A started library may hold on to the host's table and connection, so it stays loaded,
    // unused, until the program ends. An older one hands back a shorter table: none of its
    // entries can be trusted.
    m_started.push_back(module);
    if (table->ulVersion != ADMIN_EXTENSION_VERSION) {
        return fail("is of version " + std::to_string(table->ulVersion) + "; version " +
                    std::to_string(ADMIN_EXTENSION_VERSION) + " is needed.");
    }
    if (!table->pfnLoadPages || !table->pfnShowStandardPage || !table->pfnApply ||
        !table->pfnConfirm || !table->pfnFreePages) {
        return fail("lacks entries of its table.");
    }
    // Entered only after all checks, so whatever m_loaded holds has the right version and the five
    // entries tested above.
    LoadedExtension& loaded = m_loaded[path];
    loaded.path = path;
    loaded.module = module;
    loaded.table = table;
    return &loaded;
}

}  // namespace vl::admin
