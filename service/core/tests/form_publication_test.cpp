// Publishing the two forms: their descriptions, the configuration file the form manager is
// handed, the installation into the organization forms library and the removal.
#include "mailbox_agent_world.h"

#include <language/language_set.h>
#include <mfc/win_app.h>

#include <algorithm>

namespace vl::service::testing {
namespace {

// A std::string copy of kShare, so that expected paths can be built with + and a literal.
const std::string kShareText = kShare;

// The tests build on this fixture in a fixed order: SetUp fills the share and m_values,
// LoadLanguages records the languages of the start, and Forms then turns both into the two
// descriptions. A test that alters m_values does so before it calls Forms.
class FormPublication : public AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        // InstallForm fails when a file named in a description is missing, so every program, help
        // file and icon that either form names has to be on the share.
        for (const char* name : {"VLUForm.exe", "VLAForm.exe", "Vluform.hlp", "Vlaform.hlp",
                                 "Form.ico", "FormSm.ico", "UserLists.INI"})
            PutShareFile(name);
        // The [FORM] section is empty on purpose: with no UserFormDisplay entry the user form gets
        // its built-in name, which most expected texts here rely on.
        for (const char* name : {"ENGLISH.INI", "GERMAN.INI", "FRENCH.INI"})
            PutShareFile(name, "[FORM]\r\n");
        m_values.shareFolder = kShare;
        m_values.site = "East";
        m_values.siteDn = kSiteDn;
        m_values.changeDigits = "012012012012012012012012012012";
        // The array counts from 0 and the names from 1: entry 0 is "Custom Attribute 1" and ends
        // up as Custom1 in the line Registry5.
        for (int i = 0; i < 10; ++i)
            m_values.customAttributeNames[i] = "Custom Attribute " + std::to_string(i + 1);
        // This replaces "Custom Attribute 3" by a name with a percent sequence. It must arrive
        // letter for letter as Custom3 in Registry7; were the name ever used as a format string,
        // the %d would be lost.
        m_values.customAttributeNames[2] = "Cost %d Center";
        m_values.reminderDays = 30;
    }

    // The languages as the service loads them at its start.
    void LoadLanguages() {
        CWinApp app;
        // Every index is tried and the outcome is not checked, so a language without a file, such
        // as English in one test below, does not stop the others from loading.
        for (int index = 0; index < CLanguageSet::kLanguageCount; ++index)
            m_languages.LoadLanguage(kShare, index, app);
        // The names are appended, not replaced, so a second call in one test would record each
        // language twice.
        for (int position = 0; position < m_languages.GetStringsCount(); ++position)
            m_values.startLanguages.emplace_back(m_languages.GetStringsLanguageName(position));
        // This has to come after the names are recorded. If ENGLISH.INI was absent, the English
        // added here consists of defaults without a file, and startLanguages must not claim it as
        // a language of the start.
        m_languages.EnsureEnglish();
    }

    // The existence of the language files and of UserLists.INI is looked up during this call, so a
    // file removed after LoadLanguages but before Forms drops out of the lists.
    FormDescriptions Forms() { return MakeFormDescriptions(m_values, m_languages); }

    // Installs the form, keeping the configuration file that the agent would delete.
    std::string InstallKeepingFile(RecordingAgent& agent, const FormInfo& form) {
        // The refused deletion leaves Form.cfg on the share where it can be read. InstallForm
        // still has to return true, so a failed clean-up does not count as a failed installation.
        AddFault("DeleteFile", ERROR_ACCESS_DENIED, "*Form.cfg");
        EXPECT_TRUE(agent.InstallForm(&form)) << agent.GetErrorText();
        // A fault without a count stays in force until it is cleared, and would otherwise also
        // refuse the deletion in later installations.
        ClearFaults();
        std::string text = ReadHostFile(ShareHostPath("Form.cfg"));
        // Removed by hand in place of the agent, so that the next installation starts without an
        // old file.
        std::filesystem::remove(ShareHostPath("Form.cfg"));
        return text;
    }

    FormPublicationValues m_values;
    CLanguageSet m_languages;
};

// Puts a carriage return before each line feed, since the raw string below has bare line feeds:
// "a\nb" becomes "a\r\nb". Text that already has both characters would get a second carriage
// return.
std::string CrLf(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

void ReplaceIn(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again without end. The searched text must not be empty, because an
    // empty text is found at every position.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The whole expected file for the user form, with bare line feeds. File1 is the program, and the
// further files follow with the languages in the order English, French, German, although SetUp
// puts German before French. The %d in Registry1 is literal text that the agent passes on. A line
// added or removed here also changes the count of 53 and the positions 26 and 27 in the line break
// test.
const char* const kUserFormFile = R"([Description]
MessageClass = IPM.VLUFormEast
Clsid = {3C7A52E1-94B0-4D2F-A816-5E0B7D19C244}
DisplayName = Request For Property Changes (East)
Comment = Request For Property Changes (East)
LargeIcon = \\EXSRV1\ADD-INS\VLADMIN\i386\Form.ico
SmallIcon = \\EXSRV1\ADD-INS\VLADMIN\i386\FormSm.ico
Version = 2.0
Hidden = 0

[Platforms]
Platform.1=NTx86
Platform.2=Win95

[Platform.NTx86]
CPU = ix86
OSVersion = WinNT3.5
File1 = \\EXSRV1\ADD-INS\VLADMIN\i386\VLUForm.exe
File2 = \\EXSRV1\ADD-INS\VLADMIN\i386\Vluform.hlp
File3 = \\EXSRV1\ADD-INS\VLADMIN\i386\ENGLISH.INI
File4 = \\EXSRV1\ADD-INS\VLADMIN\i386\FRENCH.INI
File5 = \\EXSRV1\ADD-INS\VLADMIN\i386\GERMAN.INI
File6 = \\EXSRV1\ADD-INS\VLADMIN\i386\UserLists.INI
Registry1 = LocalServer32 = %d\VLUForm.exe /f
Registry2 = InProcHandler32 = ole32.dll
Registry3 = Address = /o=Acme/ou=East/cn=Recipients/cn=KSVELLORA
Registry4 = Change = 012012012012012012012012012012
Registry5 = Custom1 = Custom Attribute 1
Registry6 = Custom2 = Custom Attribute 2
Registry7 = Custom3 = Cost %d Center
Registry8 = Custom4 = Custom Attribute 4
Registry9 = Custom5 = Custom Attribute 5
Registry10 = Custom6 = Custom Attribute 6
Registry11 = Custom7 = Custom Attribute 7
Registry12 = Custom8 = Custom Attribute 8
Registry13 = Custom9 = Custom Attribute 9
Registry14 = Custom10 = Custom Attribute 10
Registry15 = Site = East
Registry16 = ReminderInterval = 30

[Platform.Win95]
CPU = ix86
OSVersion = Win95
LinkTo = NTx86

[Verbs]
Verb1 = 1

[Verb.1]
DisplayName = bogus
Code = 0
Flags = 0
Attribs = 0
)";

TEST_F(FormPublication, TheConfigurationFilesHoldTheFormsLineByLine) {
    LoadLanguages();
    FormDescriptions forms = Forms();
    // With false the agent has a session but no open folders, which is all that installing a form
    // needs.
    RecordingAgent& agent = Agent(false);

    std::string user = CrLf(kUserFormFile);
    EXPECT_EQ(InstallKeepingFile(agent, forms.userForm), user);

    std::string authorization = user;
    // The authorization form is described by its differences alone, so icons, language files and
    // registry values must match those of the user form. ReplaceIn changes every occurrence: the
    // title in both DisplayName and Comment, the program in both File1 and Registry1. The form is
    // hidden even though hideUserForm was not set.
    for (auto [from, to] :
         {std::pair{"IPM.VLUFormEast", "IPM.VLAFormEast"}, std::pair{"C244}", "C245}"},
          std::pair{"Request For Property Changes (East)", "Vellora Authorization Form (East)"},
          std::pair{"Hidden = 0", "Hidden = 1"}, std::pair{"VLUForm.exe", "VLAForm.exe"},
          std::pair{"Vluform.hlp", "Vlaform.hlp"}})
        ReplaceIn(authorization, from, to);
    EXPECT_EQ(InstallKeepingFile(agent, forms.authorizationForm), authorization);
}

TEST_F(FormPublication, BothFormsReachTheLibraryWithTheirFilesAndValues) {
    LoadLanguages();
    // Set before Forms is called, so that the user form is hidden too and the loop below can
    // expect the same of both.
    m_values.hideUserForm = true;
    FormDescriptions forms = Forms();
    RecordingAgent& agent = Agent(false);
    ASSERT_TRUE(agent.InstallForm(&forms.userForm)) << agent.GetErrorText();
    ASSERT_TRUE(agent.InstallForm(&forms.authorizationForm)) << agent.GetErrorText();
    // Publication after a settings change overwrites both.
    ASSERT_TRUE(agent.InstallForm(&forms.userForm)) << agent.GetErrorText();
    EXPECT_FALSE(std::filesystem::exists(ShareHostPath("Form.cfg")));
    // Three installations leave two entries: the second one of the user form replaces the first
    // under the same message class.
    EXPECT_EQ(mapi::ListForms().size(), 2u);

    struct Case {
        const char* messageClass;
        const char* displayName;
        const char* program;
        const char* help;
    } cases[] = {
        {"IPM.VLUFormEast", "Request For Property Changes (East)", "VLUForm.exe", "Vluform.hlp"},
        {"IPM.VLAFormEast", "Vellora Authorization Form (East)", "VLAForm.exe", "Vlaform.hlp"},
    };
    for (const Case& c : cases) {
        auto form = mapi::FindForm(c.messageClass);
        ASSERT_TRUE(form) << c.messageClass;
        EXPECT_EQ(form->configuration.description.displayName, c.displayName);
        EXPECT_TRUE(form->configuration.description.hidden) << c.messageClass;
        ASSERT_EQ(form->configuration.platforms.size(), 2u);
        const mapi::FormPlatform& nt = form->configuration.platforms[0];
        std::vector<std::string> files;
        // The library holds bare file names, whereas the configuration file gives them with the
        // path of the share.
        for (const auto& file : nt.files)
            files.push_back(file.name);
        EXPECT_EQ(files, (std::vector<std::string>{c.program, c.help, "ENGLISH.INI", "FRENCH.INI",
                                                   "GERMAN.INI", "UserLists.INI"}));
        // The entry at position n comes from the line Registry(n+1). Registry3 = Address = ... is
        // therefore entry 2, with the name "Address" and the rest of the line as its value.
        ASSERT_EQ(nt.registrations.size(), 16u);
        EXPECT_EQ(nt.registrations[0].value, std::string("%d\\") + c.program + " /f");
        EXPECT_EQ(nt.registrations[2].name, "Address");
        EXPECT_EQ(nt.registrations[2].value, kAgentDn);
        EXPECT_EQ(nt.registrations[6].value, "Cost %d Center");
        EXPECT_EQ(nt.registrations[15].name, "ReminderInterval");
        EXPECT_EQ(nt.registrations[15].value, "30");
    }

    for (const char* messageClass : {"IPM.VLUFormEast", "IPM.VLAFormEast"})
        EXPECT_TRUE(agent.RemoveForm(messageClass)) << agent.GetErrorText();
    EXPECT_TRUE(mapi::ListForms().empty());
    EXPECT_TRUE(agent.RemoveForm("IPM.VLUForm")) << "the plain class was never installed";
}

TEST_F(FormPublication, ALineBreakInAValueNeverAddsALine) {
    LoadLanguages();
    // Written out unchanged, this name would start a line that reads like a seventeenth registry
    // entry.
    m_values.customAttributeNames[0] = "Dept\r\nRegistry17 = Injected";
    m_values.changeDigits = "0120120120\n20120120120120120";
    FormDescriptions forms = Forms();
    std::vector<std::string> lines = FormConfigurationLines(forms.userForm);
    EXPECT_EQ(lines.size(), 53u) << "the line count of the file without a break in a value";
    // Each break character becomes one space: the lone line feed here gives one, the carriage
    // return and line feed in the next line give two.
    EXPECT_EQ(lines[26], "Registry4 = Change = 0120120120 20120120120120120");
    EXPECT_EQ(lines[27], "Registry5 = Custom1 = Dept  Registry17 = Injected");
    for (const std::string& line : lines)
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;

    RecordingAgent& agent = Agent(false);
    ASSERT_TRUE(agent.InstallForm(&forms.userForm)) << agent.GetErrorText();
    auto form = mapi::FindForm("IPM.VLUFormEast");
    ASSERT_TRUE(form);
    const auto& registrations = form->configuration.platforms[0].registrations;
    // The library's reading of the file confirms it: there are still 16 entries, and the text
    // after the break is part of the fifth value.
    ASSERT_EQ(registrations.size(), 16u);
    EXPECT_EQ(registrations[4].value, "Dept  Registry17 = Injected");
}

TEST_F(FormPublication, TheLanguageFilesListedAreThoseOfTheStartThatStillExist) {
    LoadLanguages();
    // The changes fall between the start and the description. French was loaded but its file is
    // gone, and Spanish has a file but was not loaded, so neither is listed.
    std::filesystem::remove(ShareHostPath("FRENCH.INI"));
    std::filesystem::remove(ShareHostPath("UserLists.INI"));
    PutShareFile("SPANISH.INI", "[FORM]\r\n");
    FormDescriptions forms = Forms();
    std::vector<std::string> expected = {kShareText + "Vluform.hlp", kShareText + "ENGLISH.INI",
                                         kShareText + "GERMAN.INI"};
    EXPECT_EQ(forms.userForm.furtherFiles, expected);
    // The two lists differ in the help file alone.
    expected[0] = kShareText + "Vlaform.hlp";
    EXPECT_EQ(forms.authorizationForm.furtherFiles, expected);
}

TEST_F(FormPublication, AnEnglishFileThatCameAfterTheStartIsNotListedBesideTheDefaults) {
    std::filesystem::remove(ShareHostPath("ENGLISH.INI"));
    LoadLanguages();
    ASSERT_NE(m_languages.GetEnglishStrings(), nullptr) << "the English defaults stand in";
    // The file now exists with a name of its own, but English was not among the recorded
    // languages, so neither the file nor its text may be used.
    PutShareFile("ENGLISH.INI", "[FORM]\r\nUserFormDisplay=Change Request\r\n");
    FormDescriptions forms = Forms();
    EXPECT_EQ(forms.userForm.furtherFiles,
              (std::vector<std::string>{kShareText + "Vluform.hlp", kShareText + "FRENCH.INI",
                                        kShareText + "GERMAN.INI", kShareText + "UserLists.INI"}));
    // The texts too are those of the start.
    EXPECT_EQ(forms.userForm.displayName, "Request For Property Changes (East)");
}

TEST_F(FormPublication, TheEnglishTableNamesTheUserForm) {
    PutShareFile("ENGLISH.INI", "[FORM]\r\nUserFormDisplay=Change Request\r\n");
    LoadLanguages();
    FormDescriptions forms = Forms();
    // The site is appended in brackets to the name from the table: "Change Request" and "East"
    // give "Change Request (East)". The authorization form does not take its name from this entry.
    EXPECT_EQ(forms.userForm.displayName, "Change Request (East)");
    EXPECT_EQ(forms.userForm.comment, "Change Request (East)");
    EXPECT_EQ(forms.authorizationForm.displayName, "Vellora Authorization Form (East)");

    // A set without any strings, not even the English defaults, must still give usable names.
    CLanguageSet none;
    // LoadLanguages left its names here and their files still exist, so they have to go for a
    // description without languages.
    m_values.startLanguages.clear();
    FormDescriptions defaults = MakeFormDescriptions(m_values, none);
    EXPECT_EQ(defaults.userForm.displayName, "Request For Property Changes (East)");
    EXPECT_EQ(defaults.userForm.furtherFiles,
              (std::vector<std::string>{kShareText + "Vluform.hlp", kShareText + "UserLists.INI"}));
}

TEST_F(FormPublication, InstallFailuresLeaveTheirTextsAndNoConfigurationFile) {
    LoadLanguages();
    FormDescriptions forms = Forms();
    const std::string display = forms.userForm.displayName;
    RecordingAgent& agent = Agent(false);

    // The cases follow the order of the installation steps. The detail flag chooses the
    // comparison: exact equality for opening the form manager, ExpectTextWithDetail for the two
    // later steps.
    struct Case {
        const char* operation;
        std::string text;
        bool detail;
    } cases[] = {
        {"MAPIOpenFormMgr", "Could not open the form manager.", false},
        {"OpenFormContainer", "Could not open the organization forms folder.", true},
        {"InstallForm",
         "Could not install the form: " + display + " in the organization forms folder.", true},
    };
    for (const Case& c : cases) {
        // A fault left over from an earlier step would stop the installation before it reaches the
        // step under test.
        ClearFaults();
        AddFault(c.operation, static_cast<std::uint32_t>(MAPI_E_NO_ACCESS));
        EXPECT_FALSE(agent.InstallForm(&forms.userForm)) << c.operation;
        std::string expected = c.text + "\n" + MapiText(MAPI_E_NO_ACCESS);
        if (c.detail) {
            ExpectTextWithDetail(agent.GetErrorText(), expected);
        } else {
            EXPECT_EQ(agent.GetErrorText(), expected);
        }
        EXPECT_FALSE(std::filesystem::exists(ShareHostPath("Form.cfg"))) << c.operation;
    }
    EXPECT_TRUE(mapi::ListForms().empty());

    ClearFaults();
    std::filesystem::remove(ShareHostPath("VLUForm.exe"));
    EXPECT_FALSE(agent.InstallForm(&forms.userForm)) << "a listed file is missing";
    // Only the beginning is compared, because the rest is the form library's own text about the
    // missing file. With a start position of 0, rfind can match nowhere but at the front.
    EXPECT_EQ(
        agent.GetErrorText().rfind(
            "Could not install the form: " + display + " in the organization forms folder.\n", 0),
        0u)
        << agent.GetErrorText();
    EXPECT_FALSE(std::filesystem::exists(ShareHostPath("Form.cfg")));

    // VLUForm.exe is still missing, but the configuration file is created before the library looks
    // at the listed files, so the text is about the creation.
    AddFault("CreateFile", ERROR_ACCESS_DENIED, "*Form.cfg");
    EXPECT_FALSE(agent.InstallForm(&forms.userForm));
    EXPECT_EQ(agent.GetErrorText(), "Could not create the configuration file: " + kShareText +
                                        "Form.cfg\nfor the form: " + display + "\n" +
                                        library::Win32ErrorText(ERROR_ACCESS_DENIED));
}

TEST_F(FormPublication, MisusesAreRefused) {
    const std::string attempt = "An attempt to install a form was made ";
    LoadLanguages();
    FormDescriptions forms = Forms();
    {
        // The form is valid here and the session is valid in the second half, so each text can
        // have just one cause.
        RecordingAgent loggedOff;
        EXPECT_FALSE(loggedOff.InstallForm(&forms.userForm));
        EXPECT_EQ(loggedOff.GetErrorText(),
                  attempt + "without a valid MAPI session.\n\n" + Support());
    }
    RecordingAgent& agent = Agent(false);
    EXPECT_FALSE(agent.InstallForm(nullptr));
    EXPECT_EQ(agent.GetErrorText(), attempt + "without valid form information.\n\n" + Support());
}

TEST_F(FormPublication, CheckpointsComeBeforeEachInstallationStep) {
    LoadLanguages();
    FormDescriptions forms = Forms();
    RecordingAgent& agent = Agent(false);
    agent.SetProgressReports(true);
    // Starts the count at zero, so that the four checkpoints expected below all belong to
    // InstallForm.
    agent.m_checkpoints = 0;
    ASSERT_TRUE(agent.InstallForm(&forms.userForm)) << agent.GetErrorText();
    EXPECT_EQ(agent.m_checkpoints, 4);
}

}  // namespace
}  // namespace vl::service::testing
