// The table of the 74 language texts with their English defaults, and its reader.
#include "language/language_strings.h"

#include "mfc/win_app.h"
#include "win32/files.h"

#include <utility>

namespace {

struct DefaultEntry {
    const char* section;
    const char* key;
    const char* text;
};

// Every program that shows or edits these texts carries this same table, so the keys and the
// English texts are part of the language file format: change none of them, typos included.
constexpr DefaultEntry kDefaults[CLanguageStrings::kCount] = {
    {"FORM", "UserFormDisplay", "Request For Property Changes"},
    {"FORM", "AuthorizationFormDisplay", "Authorize changes for %s"},
    {"FORM", "MessageBody",
     "There is no text version of this form. Please contact your Administrator."},
    {"FORM", "OKButton", "OK"},
    {"FORM", "CancelButton", "Cancel"},
    {"FORM", "SendButton", "Send"},
    {"FORM", "HelpButton", "Help"},
    {"FORM", "RejectAllButton", "Reject All"},
    {"FORM", "GeneralTab", "General"},
    {"FORM", "PhoneTab", "Phone Numbers"},
    {"FORM", "CustomTab", "Custom"},
    {"FORM", "WorkingMessage", "Working..."},
    {"REPLY MESSAGE", "SubjectReceived", "Request for changes received"},
    {"REPLY MESSAGE", "SubjectProcessed", "Request for changes processed"},
    {"REPLY MESSAGE", "SubjectNotProcessed", "Request for changes not processed"},
    {"REPLY MESSAGE", "Heading", "Dear %s,"},
    {"REPLY MESSAGE", "AuthorizationPending",
     "A form has been sent to verify your changes. You will be notified by e-mail when these "
     "changes have been processed."},
    {"REPLY MESSAGE", "AuthorizationProcessed",
     "Your request for changes has been processed by %a."},
    {"REPLY MESSAGE", "AuthorizationError",
     "A verification form could not be sent to %a. Please contact your administrator"},
    {"REPLY MESSAGE", "Rejected", "The following changes have been rejected:"},
    {"REPLY MESSAGE", "Accepted", "The following changes have been accepted:"},
    {"REPLY MESSAGE", "Found", "The following changes have been found:"},
    {"REPLY MESSAGE", "Modified", "The following changes have been modified:"},
    {"REPLY MESSAGE", "Comments", "The following comments were entered:"},
    {"REPLY MESSAGE", "NoneAccepted", "No changes were accepted at this time."},
    {"REPLY MESSAGE", "NoneFound", "No changes were found."},
    {"REPLY MESSAGE", "AdministratorContact",
     "Please contact your Administrator if you are experiencing a problem with this service."},
    {"REPLY MESSAGE", "ChangeNotAllowed", "(Property not allowed to be changed)"},
    {"REPLY MESSAGE", "ChangeRejected", "(Change was rejected by %a)"},
    {"REPLY MESSAGE", "Commit", "The changes were committed successfully."},
    {"REPLY MESSAGE", "CommitError",
     "The changes could not be committed. Please contact your Administrator."},
    {"FORM", "Address", "Address"},
    {"FORM", "City", "City"},
    {"FORM", "State", "State/Province"},
    {"FORM", "ZipCode", "Zip/Postal Code"},
    {"FORM", "Country", "Country"},
    {"FORM", "Title", "Title"},
    {"FORM", "Company", "Company"},
    {"FORM", "Department", "Department"},
    {"FORM", "Office", "Office"},
    {"FORM", "Assistant", "Assistant"},
    {"FORM", "BusinessPhone", "Business"},
    {"FORM", "BusinessPhone2", "Business2"},
    {"FORM", "FaxNumber", "Fax"},
    {"FORM", "AssistantPhone", "Assistant"},
    {"FORM", "HomePhone", "Home"},
    {"FORM", "HomePhone2", "Home2"},
    {"FORM", "MobileNumber", "Mobile"},
    {"FORM", "PagerNumber", "Pager"},
    {"FORM", "CustomAttribute1", "Custom 1"},
    {"FORM", "CustomAttribute2", "Custom 2"},
    {"FORM", "CustomAttribute3", "Custom 3"},
    {"FORM", "CustomAttribute4", "Custom 4"},
    {"FORM", "CustomAttribute5", "Custom 5"},
    {"FORM", "CustomAttribute6", "Custom 6"},
    {"FORM", "CustomAttribute7", "Custom 7"},
    {"FORM", "CustomAttribute8", "Custom 8"},
    {"FORM", "CustomAttribute9", "Custom 9"},
    {"FORM", "CustomAttribute10", "Custom 10"},
    {"FORM", "SendingMessage", "Sending Form..."},
    {"FORM", "FormSent", "Form sent successfully."},
    {"FORM", "CommentsButton", "Comments..."},
    {"FORM", "AcceptHeading", "Accept"},
    {"FORM", "PropertyHeading", "Property"},
    {"FORM", "ValueHeading", "Value"},
    {"FORM", "CommentsText", "The following comments will be sent back to the user"},
    {"FORM", "Manager", "Manager"},
    {"FORM", "DirectReports", "Direct Reports"},
    {"FORM", "OrganizationTab", "Organization"},
    {"FORM", "DifferentManager", "Choose a different manager."},
    {"FORM", "DifferentReportingPerson", "Choose a different reporting person."},
    {"FORM", "AmbiguousName", "Ambiguous name found. Do you want to resolve it now ?"},
    {"FORM", "UnresolvedName", "Name you specified could not be resolved."},
    {"FORM", "ClearButton", "Clear"},
};

struct Entry {
    CString section;
    CString key;
    CString text;
};

const std::array<Entry, CLanguageStrings::kCount>& Entries() {
    static const std::array<Entry, CLanguageStrings::kCount> entries = [] {
        std::array<Entry, CLanguageStrings::kCount> made;
        for (int i = 0; i < CLanguageStrings::kCount; ++i)
            made[i] = {kDefaults[i].section, kDefaults[i].key, kDefaults[i].text};
        return made;
    }();
    return entries;
}

bool IsEntry(int index) {
    return index >= 0 && index < CLanguageStrings::kCount;
}

const CString& Empty() {
    static const CString empty;
    return empty;
}

bool IsFile(const CString& path) {
    DWORD attributes = GetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Points the application's profile functions at one file for a while. The application's own
// profile file comes back afterwards: the forms read these files through the application
// object they also keep their own settings with.
class ProfileFileScope {
public:
    ProfileFileScope(CWinApp& app, LPCSTR path)
        : m_app(app), m_saved(std::exchange(app.m_pszProfileName, path)) {}
    ~ProfileFileScope() { m_app.m_pszProfileName = m_saved; }
    ProfileFileScope(const ProfileFileScope&) = delete;
    ProfileFileScope& operator=(const ProfileFileScope&) = delete;

private:
    CWinApp& m_app;
    LPCSTR m_saved;
};

}  // namespace

CLanguageStrings::CLanguageStrings() {
    for (int i = 0; i < kCount; ++i)
        m_texts[i] = Entries()[i].text;
}

BOOL CLanguageStrings::ReadIni(const CString& path, CWinApp& app) {
    // The profile name points into this copy while the file is read.
    const CString file = path;
    if (!IsFile(file))
        return FALSE;
    ProfileFileScope scope(app, file);
    CString missing;
    for (int i = 0; i < kCount; ++i) {
        const Entry& entry = Entries()[i];
        CString value = app.GetProfileString(entry.section, entry.key);
        if (value.IsEmpty())
            missing += "\n" + entry.section + ": " + entry.key;
        else
            m_texts[i] = value;
    }
    if (missing.IsEmpty())
        m_missingReport.Empty();
    else
        m_missingReport = "Could not locate the following string entries in " + file + ":\n" +
                          missing +
                          "\n\nThe default English strings for these entries will be used.";
    return TRUE;
}

void CLanguageStrings::CopyFrom(const CLanguageStrings& other) {
    m_languageIndex = other.m_languageIndex;
    m_texts = other.m_texts;
    m_missingReport = other.m_missingReport;
}

const CString& CLanguageStrings::GetText(int index) const {
    return IsEntry(index) ? m_texts[index] : Empty();
}

const CString& CLanguageStrings::GetSection(int index) const {
    return IsEntry(index) ? Entries()[index].section : Empty();
}

const CString& CLanguageStrings::GetKey(int index) const {
    return IsEntry(index) ? Entries()[index].key : Empty();
}

void CLanguageStrings::SetText(int index, const CString& text) {
    if (IsEntry(index))
        m_texts[index] = text;
}
