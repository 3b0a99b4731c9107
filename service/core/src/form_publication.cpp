// The two forms' descriptions and the lines of their configuration file.
#include "service/form_publication.h"

#include <language/language_set.h>
#include <language/language_strings.h>
#include <win32/files.h>

#include <algorithm>

namespace vl::service {

namespace {

// The English language's primary identifier.
constexpr DWORD kEnglishLanguageId = 9;

// Every value goes into a line of its own; a line break inside it would start another line
// that the form manager reads as a key of the configuration.
std::string OneLine(std::string text) {
    // Each character is replaced by one blank, so a carriage return with a line feed becomes two
    // blanks and the length stays the same.
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// A folder with the wanted name does not count, since the form needs a file to copy.
bool FileExists(const std::string& path) {
    DWORD attributes = GetFileAttributes(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The order matters because FormConfigurationLines numbers the pairs by position. With two custom
// names, Address, Change, Custom1, Custom2, Site and ReminderInterval become Registry3 to
// Registry8.
std::vector<FormRegistrationPair> MakeRegistration(const FormPublicationValues& values) {
    std::vector<FormRegistrationPair> pairs;
    pairs.push_back({"Address", values.siteDn + "/cn=Recipients/cn=KSVELLORA"});
    pairs.push_back({"Change", values.changeDigits});
    for (std::size_t i = 0; i < values.customAttributeNames.size(); ++i)
        pairs.push_back({"Custom" + std::to_string(i + 1), values.customAttributeNames[i]});
    pairs.push_back({"Site", values.site});
    pairs.push_back({"ReminderInterval", std::to_string(values.reminderDays)});
    return pairs;
}

// The files of the start languages, in their order, then UserLists.INI; only those that exist
// now, and room is left for the help file.
std::vector<std::string> SharedFormFiles(const FormPublicationValues& values) {
    std::vector<std::string> files;
    auto add = [&](const std::string& path) {
        // The added 1 keeps the place for the help file. With a limit of 4, a fourth shared file
        // would be dropped, because 3 + 1 is not below 4. Files that come later in the order are
        // the ones left out.
        if (files.size() + 1 < kMaxFurtherFiles && FileExists(path))
            files.push_back(path);
    };
    // Folder and file name are joined as they are, so shareFolder has to end with its separator.
    for (const std::string& language : values.startLanguages)
        add(values.shareFolder + language + ".INI");
    add(values.shareFolder + "UserLists.INI");
    return files;
}

}  // namespace

// Puts the sections together in memory; writing them to the configuration path is left to the
// caller. Texts taken from the form pass through OneLine, so each stays on its own line.
std::vector<std::string> FormConfigurationLines(const FormInfo& form) {
    std::vector<std::string> lines = {
        "[Description]",
        "MessageClass = " + OneLine(form.messageClass),
        "Clsid = " + OneLine(form.classId),
        "DisplayName = " + OneLine(form.displayName),
        "Comment = " + OneLine(form.comment),
        "LargeIcon = " + OneLine(form.largeIcon),
        "SmallIcon = " + OneLine(form.smallIcon),
        "Version = " + OneLine(form.version),
        form.hidden ? "Hidden = 1" : "Hidden = 0",
        "",
        "[Platforms]",
        "Platform.1=NTx86",
        "Platform.2=Win95",
        "",
        "[Platform.NTx86]",
        "CPU = ix86",
        "OSVersion = WinNT3.5",
        "File1 = " + OneLine(form.programPath),
    };
    // File1 is the program, so the further files start at File2 and keep their order.
    int number = 2;
    for (const std::string& path : form.furtherFiles)
        lines.push_back("File" + std::to_string(number++) + " = " + OneLine(path));
    // "%d" stands as it is: the form manager puts the workstation's form folder in its place.
    lines.push_back("Registry1 = LocalServer32 = %d\\" + OneLine(form.programName) + " /f");
    lines.push_back("Registry2 = InProcHandler32 = ole32.dll");
    // The two server entries above already use Registry1 and Registry2.
    number = 3;
    for (const FormRegistrationPair& pair : form.registration)
        lines.push_back("Registry" + std::to_string(number++) + " = " + OneLine(pair.name) + " = " +
                        OneLine(pair.value));
    // The Win95 section lists no files of its own but links to NTx86, so the files above serve
    // both platforms.
    for (const char* line : {"", "[Platform.Win95]", "CPU = ix86", "OSVersion = Win95",
                             "LinkTo = NTx86", "", "[Verbs]", "Verb1 = 1", "", "[Verb.1]",
                             "DisplayName = bogus", "Code = 0", "Flags = 0", "Attribs = 0"})
        lines.push_back(line);
    return lines;
}

// Describes the user form first and derives the authorization form from it, so a change to the
// user form carries over unless it is overwritten below.
FormDescriptions MakeFormDescriptions(const FormPublicationValues& values,
                                      const CLanguageSet& languages) {
    const CLanguageStrings* english = languages.GetStringsByLanguageId(kEnglishLanguageId);
    // Declared outside the condition because english may point to it until the end of the method.
    // It supplies the display name when the set has no English strings.
    CLanguageStrings defaults;
    if (!english)
        english = &defaults;
    const std::string& share = values.shareFolder;
    std::vector<std::string> sharedFiles = SharedFormFiles(values);

    FormDescriptions forms;
    FormInfo& user = forms.userForm;
    user.configurationPath = share + "Form.cfg";
    user.messageClass = "IPM.VLUForm" + values.site;
    user.classId = "{3C7A52E1-94B0-4D2F-A816-5E0B7D19C244}";
    user.displayName = std::string(english->GetText(0)) + " (" + values.site + ")";
    user.comment = user.displayName;
    user.largeIcon = share + "Form.ico";
    user.smallIcon = share + "FormSm.ico";
    user.hidden = values.hideUserForm;
    user.programName = "VLUForm.exe";
    user.programPath = share + user.programName;
    user.version = "2.0";
    user.registration = MakeRegistration(values);
    // The help file must stay first in the list: the authorization form replaces the front element
    // with its own.
    user.furtherFiles.push_back(share + "Vluform.hlp");
    user.furtherFiles.insert(user.furtherFiles.end(), sharedFiles.begin(), sharedFiles.end());

    FormInfo& authorization = forms.authorizationForm;
    // The copy keeps the configuration path, icons, version, registration and shared files; the
    // lines below replace what differs.
    authorization = user;
    authorization.messageClass = "IPM.VLAForm" + values.site;
    authorization.classId = "{3C7A52E1-94B0-4D2F-A816-5E0B7D19C245}";
    authorization.displayName = "Vellora Authorization Form (" + values.site + ")";
    authorization.comment = authorization.displayName;
    // The authorization form is hidden whatever hideUserForm says.
    authorization.hidden = true;
    authorization.programName = "VLAForm.exe";
    authorization.programPath = share + authorization.programName;
    // Overwrites the copied "Vluform.hlp" and leaves the shared files behind it.
    authorization.furtherFiles.front() = share + "Vlaform.hlp";
    return forms;
}

}  // namespace vl::service
