// The organization forms library as the world keeps it, for the world tool and tests, and the
// step that makes a form of the library ready on a workstation where it is used.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::mapi {

struct FormFile {
    std::string name;            // the file's name, the same in the library and on workstations
    std::string source;          // the full path the configuration gave
    std::filesystem::path copy;  // the library's copy (empty in a configuration not installed)
};

struct FormRegistration {
    std::string name;   // the sub-key of the form's class key
    std::string value;  // its default value, as the configuration gave it
};

struct FormPlatform {
    std::string name;    // "NTx86", "Win95"
    std::string linkTo;  // a platform whose files and registrations this one uses, or empty
    std::vector<FormFile> files;  // in the order of their numbers
    std::vector<FormRegistration> registrations;
};

// The form configuration file's description of the form.
struct FormDescription {
    std::string messageClass;
    std::string clsid;  // with braces
    std::string displayName;
    std::string comment;
    std::string largeIcon;
    std::string smallIcon;
    std::string version;
    bool hidden = false;
};

struct FormConfiguration {
    FormDescription description;
    std::vector<FormPlatform> platforms;  // in the order of the configuration
};

struct InstalledForm {
    FormConfiguration configuration;
    std::int64_t installedAt = 0;  // seconds since 1970 (UTC) on the world's clock
    std::filesystem::path folder;  // where the library keeps the form's files
};

// The installed forms by message class.
std::vector<InstalledForm> ListForms();
// The form of exactly that message class.
std::optional<InstalledForm> FindForm(std::string_view messageClass);

struct WorkstationForm {
    std::string
        folder;  // the form's folder in the workstation's forms cache, "C:\\WINNT\\FORMS\\..."
    std::string clsid;
};

// Puts the files of the library's form of exactly that class (those of the machine's platform)
// into a folder of the machine's forms cache, unless they are there already, and writes the
// form's registration values as the default values of sub-keys of HKEY_CLASSES_ROOT
// "CLSID\\" + class id, with the cache folder put in place of "%d" in LocalServer32. Throws
// MapiFailure: MAPI_E_NOT_FOUND without such a form or a version for the platform.
WorkstationForm InstallFormOnWorkstation(std::string_view machine, std::string_view messageClass);

}  // namespace vl::mapi
