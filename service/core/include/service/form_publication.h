// The descriptions of the two forms that the service publishes into the organization forms
// library, and the form configuration file (Form.cfg) that hands one of them to the form manager.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

class CLanguageSet;

namespace vl::service {

// One value that the form manager writes under the form's class key on each workstation.
struct FormRegistrationPair {
    std::string name;
    std::string value;
};

// What the form manager needs to install one form.
struct FormInfo {
    std::string configurationPath;  // share folder + "Form.cfg"
    std::string messageClass;
    std::string classId;  // with braces
    std::string displayName;
    std::string comment;
    std::string largeIcon;
    std::string smallIcon;
    bool hidden = false;
    std::string programPath;
    std::string programName;
    std::string version;
    std::vector<FormRegistrationPair> registration;
    // The help file first, then the language files and UserLists.INI; at most kMaxFurtherFiles.
    std::vector<std::string> furtherFiles;
};

inline constexpr std::size_t kMaxFurtherFiles = 50;

// The lines of the form's configuration file, without their line ends. Values stand as they
// are ("%" included), except that a CR or LF in a value becomes a blank: a value must never
// add a line of its own to the file.
std::vector<std::string> FormConfigurationLines(const FormInfo& form);

// What the service holds when it publishes: its share and site, and the settings and names
// that the forms read on the workstations.
struct FormPublicationValues {
    std::string shareFolder;  // "\\\\SERVER\\ADD-INS\\VLADMIN\\i386\\", ending in a backslash
    std::string site;
    std::string siteDn;
    bool hideUserForm = false;
    std::string changeDigits;  // one character per property slot, '0' + its change mode
    std::array<std::string, 10> customAttributeNames;
    int reminderDays = 0;
    // The languages whose files the service read at its start, in the order of its tables.
    // Only their files are listed, so that a workstation shows the texts the service answers
    // in; the English defaults that stand in for a missing ENGLISH.INI are no such language.
    std::vector<std::string> startLanguages;
};

struct FormDescriptions {
    FormInfo userForm;
    FormInfo authorizationForm;
};

// Both forms of the site. The English table of the language set names the user form (built-in
// defaults when it has none); the file of each start language, then UserLists.INI, is listed
// when it exists in the share folder now.
FormDescriptions MakeFormDescriptions(const FormPublicationValues& values,
                                      const CLanguageSet& languages);

}  // namespace vl::service
