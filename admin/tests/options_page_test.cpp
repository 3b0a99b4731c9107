// The Options page in the test's host: opening, the controls, Apply, and the faults the page
// must not have.
#include "admin_host.h"

#include <resource.h>

#include <mfc/window_api.h>
#include <remote/language_dialog_resources.h>
#include <rules/advanced_rule_dialogs.h>
#include <win32/files.h>
#include <win32/html_help.h>
#include <win32/profile.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vl::admin::testing {
namespace {

using vl::ui::DialogDriver;

class OptionsPageTest : public AdminHostTest {
protected:
    void SetUp() override {
        AdminHostTest::SetUp();
        Initialize();
    }
    // The page opened for the agent on EXSRV1 with the language dialog confirmed on ENGLISH.
    void Open(vl::ui::DialogScript language = {}) {
        LoadPages();
        ASSERT_NE(OpenPage(std::move(language)), nullptr);
    }
    std::string RuleValue(const std::string& file, const std::string& section,
                          const std::string& key) {
        char value[256] = {};
        GetPrivateProfileString(section.c_str(), key.c_str(), "<none>", value, sizeof value,
                                (std::string(kShare) + file).c_str());
        return value;
    }
};

TEST_F(OptionsPageTest, TheRecordIsShownAndTheControlsFollowTheAuthorizationFlag) {
    StoreSettings({.modes = "111110000022222222" + std::string(10, '1') + "10",
                   .authorize = true,
                   .authorizerName = "Ann Lee",
                   .authorizerAddress = "/o=Acme/ou=East/cn=Recipients/cn=alee",
                   .authorizerType = "EX",
                   .hide = true,
                   .reminder = 30});
    Open();
    DialogDriver page = Page();
    EXPECT_EQ(page.Text(IDC_AUTHORIZER), "Ann Lee");
    EXPECT_EQ(page.Text(IDC_REMINDER), "30");
    EXPECT_EQ(page.Text(IDC_LANGUAGE_NAME), "ENGLISH");
    struct Check {
        int id;
        UINT state;
    } checks[] = {{IDC_POSTAL, BST_CHECKED},
                  {IDC_COMPANY, BST_UNCHECKED},
                  {IDC_PHONE, BST_CHECKED},
                  {IDC_CUSTOM, BST_CHECKED},
                  {IDC_ORGANIZATION, BST_INDETERMINATE},
                  {IDC_AUTHORIZE, BST_CHECKED},
                  {IDC_HIDE_USER_FORMS, BST_CHECKED},
                  {IDC_MANAGER_AUTHORIZES, BST_UNCHECKED}};
    for (const Check& c : checks)
        EXPECT_EQ(IsDlgButtonChecked(m_page, c.id), c.state) << c.id;
    for (int id : {IDC_USER_LABEL, IDC_AUTHORIZER, IDC_CHANGE_AUTHORIZER, IDC_MANAGER_AUTHORIZES})
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(m_page, id))) << id;
    // The picture stays in the build's test folder.
    std::filesystem::create_directories("screenshots");
    EXPECT_TRUE(page.Screenshot("screenshots/options_page.png"));
    page.Click(IDC_AUTHORIZE);
    for (int id : {IDC_USER_LABEL, IDC_AUTHORIZER, IDC_CHANGE_AUTHORIZER, IDC_MANAGER_AUTHORIZES})
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(m_page, id))) << id;
    EXPECT_EQ(g_store.invalidations, 1);
    // The page's own controls go to the program; opening the page writes nothing.
    EXPECT_EQ(g_store.iconControls, std::vector<int>{1000});
    EXPECT_EQ(g_store.titleControls, std::vector<int>{1001});
    EXPECT_TRUE(g_store.writes.empty());
}

TEST_F(OptionsPageTest, ApplyWritesTheRecordTheRulesAndTheUserListsAndFlipsTheMarker) {
    StoreSettings({.modes = std::string(30, '1'), .reminder = 7, .marker = true});
    PutFile(std::string(kShare) + "ENGLISH.INI", "[FORM]\r\nOKButton=OK\r\n");
    Open();
    DialogDriver page = Page();
    page.Click(IDC_POSTAL);  // checked -> all five nobody
    page.SetText(IDC_REMINDER, "21");
    page.Click(IDC_HIDE_USER_FORMS);
    EXPECT_GE(g_store.invalidations, 3);
    ASSERT_TRUE(Apply());
    ASSERT_EQ(g_store.writes.size(), 1u);
    EXPECT_FALSE(g_store.writes[0].newSection);
    auto values = WrittenSection(0);
    ASSERT_EQ(values.size(), 9u);
    EXPECT_EQ(values[0].tag, 0x6800001Eu);
    EXPECT_EQ(values[0].text, "00000" + std::string(25, '1'));
    EXPECT_EQ(values[5].number, 1);
    EXPECT_EQ(values[7].number, 21);
    EXPECT_EQ(values[8].number, 0);
    // The rule sections join the language file's texts; the user lists get their own file.
    EXPECT_EQ(RuleValue("ENGLISH.INI", "FORM", "OKButton"), "OK");
    EXPECT_EQ(RuleValue("ENGLISH.INI", "Address", "Type"), "0");
    EXPECT_EQ(RuleValue("UserLists.INI", "Direct Reports", "User1"), "<none>");
    EXPECT_NE(FileBytes(std::string(kShare) + "UserLists.INI").find("[Manager]"),
              std::string::npos);

    // A second Apply in the same opening writes the same marker again.
    ASSERT_TRUE(Apply());
    ASSERT_EQ(g_store.writes.size(), 2u);
    EXPECT_FALSE(g_store.writes[1].newSection);
    EXPECT_EQ(WrittenSection(1)[8].number, 0);
    EXPECT_TRUE(Confirm());
}

TEST_F(OptionsPageTest, AGroupBoxShowsMixedModesAndOneClickSetsTheWholeGroup) {
    struct Case {
        std::string postal;
        std::string after;
    } cases[] = {
        {"11011", "00000"},  // mixed: the click clears it
        {"12111", "00000"},  // checked (every mode non-zero) -> cleared
        {"00000", "11111"},  // clear -> checked, so "all users"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.postal);
        g_store = SectionStore{};
        StoreSettings({.modes = c.postal + std::string(25, '1')});
        Open();
        Page().Click(IDC_POSTAL);
        ASSERT_TRUE(Apply());
        EXPECT_EQ(WrittenSection(0)[0].text.substr(0, 5), c.after);
        ClosePage();
    }
}

TEST_F(OptionsPageTest, AReminderThatIsNoNumberBecomesZeroAndOneAboveAYearIsRefused) {
    StoreSettings({.reminder = 10});
    Open();
    DialogDriver page = Page();
    page.SetText(IDC_REMINDER, "abc");
    EXPECT_EQ(page.Text(IDC_REMINDER), "0");
    ASSERT_TRUE(Apply());
    EXPECT_EQ(WrittenSection(0)[7].number, 0);

    page.SetText(IDC_REMINDER, "366");
    ExpectPageBox("Reminder interval must be between 0 and 365.");
    EXPECT_FALSE(Apply());
    EXPECT_EQ(GetFocus(), GetDlgItem(m_page, IDC_REMINDER));
    EXPECT_EQ(g_store.writes.size(), 1u);
    page.SetText(IDC_REMINDER, "365");
    EXPECT_TRUE(Apply());
    EXPECT_EQ(WrittenSection(1)[7].number, 365);
}

// Decided: a missing record is offered as the defaults and written by the administrator's
// Apply, as a new section; opening the page writes nothing. An empty section is replaced.
TEST_F(OptionsPageTest, AMissingOrEmptyRecordIsOfferedAsTheDefaultsAndWrittenOnApply) {
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty" : "missing");
        g_store = SectionStore{};
        if (empty)
            g_store.sections[u"VLDATA"] = PackValues({});
        Open();
        EXPECT_TRUE(g_store.writes.empty());
        EXPECT_EQ(g_store.invalidations, 1);  // Apply is enabled
        EXPECT_EQ(IsDlgButtonChecked(m_page, IDC_POSTAL), BST_CHECKED);
        EXPECT_EQ(Page().Text(IDC_REMINDER), "0");
        ASSERT_TRUE(Apply());
        ASSERT_EQ(g_store.writes.size(), 1u);
        EXPECT_EQ(g_store.writes[0].newSection, !empty);
        auto values = WrittenSection(0);
        ASSERT_EQ(values.size(), 9u);
        const ULONG tags[] = {0x0001001E, 0x0001000B, 0x0001001E, 0x0001001E, 0x0001001E,
                              0x0001000B, 0x0001000B, 0x00010003, 0x0001000B};
        for (std::size_t i = 0; i < 9; ++i)
            EXPECT_EQ(values[i].tag, tags[i]) << i;
        EXPECT_EQ(values[0].text, std::string(30, '1'));
        EXPECT_EQ(values[8].number, 1);
        ASSERT_TRUE(Apply());
        EXPECT_FALSE(g_store.writes[1].newSection);
        ClosePage();
    }
}

// A record that could not be read is never replaced by the defaults.
TEST_F(OptionsPageTest, ARecordThatCannotBeReadIsNeverOverwritten) {
    StoreSettings({.modes = std::string(30, '2'), .reminder = 90});
    const std::vector<BYTE> stored = g_store.sections[u"VLDATA"];
    g_store.readResult = 5;
    ExpectPageBox(
        "The settings could not be read from the directory. Nothing is saved from this "
        "page until they can be read.",
        MB_ICONSTOP);
    Open();
    ExpectPageBox("The settings could not be read from the directory, so they are not saved.",
                  MB_ICONSTOP);
    EXPECT_FALSE(Apply());
    EXPECT_TRUE(g_store.writes.empty());
    EXPECT_EQ(g_store.sections[u"VLDATA"], stored);

    // Read once the tab is shown again: the page shows the record and saves it.
    g_store.readResult = 0;
    Activate();
    EXPECT_EQ(Page().Text(IDC_REMINDER), "90");
    ASSERT_TRUE(Apply());
    EXPECT_EQ(WrittenSection(0)[0].text, std::string(30, '2'));
    EXPECT_FALSE(g_store.writes[0].newSection);
}

TEST_F(OptionsPageTest, AFailedReloadOnActivationKeepsTheValuesAndSaysSo) {
    StoreSettings({.reminder = 12});
    Open();
    g_store.sizeResult = 5;
    ExpectPageBox(
        "The settings could not be read again from the directory. The page keeps the "
        "values it shows.",
        MB_ICONEXCLAMATION);
    Activate();
    g_store.sizeResult = 0;
    ASSERT_TRUE(Apply());
    EXPECT_EQ(WrittenSection(0)[7].number, 12);
    EXPECT_FALSE(g_store.writes[0].newSection);
}

// Modes come only from what the record says: anything short, missing or malformed gives
// nobody the right to change the property.
TEST_F(OptionsPageTest, AShortMissingOrMalformedPermissionStringMeansUnchangeable) {
    struct Case {
        const char* what;
        std::vector<SPropValue> values;
        std::string written;
    };
    char shortModes[] = "11111";
    char oddModes[] = "1x1911111111111111111111111111";
    SPropValue shortValue{PROP_TAG(PT_STRING8, 0x6800), 0, {}};
    shortValue.Value.lpszA = shortModes;
    SPropValue oddValue{PROP_TAG(PT_STRING8, 0x6800), 0, {}};
    oddValue.Value.lpszA = oddModes;
    SPropValue number{PROP_TAG(PT_LONG, 0x6800), 0, {}};
    number.Value.l = 111;
    const Case cases[] = {
        {"short", {shortValue}, "11111" + std::string(25, '0')},
        {"malformed", {oddValue}, "1010" + std::string(26, '1')},
        {"not a string", {number}, std::string(30, '0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_store = SectionStore{};
        g_store.sections[u"VLDATA"] = PackValues(c.values);
        Open();
        ASSERT_TRUE(Apply());
        auto values = WrittenSection(0);
        ASSERT_EQ(values.size(), 9u);
        EXPECT_EQ(values[0].text, c.written);
        EXPECT_EQ(values[0].tag, 0x6800001Eu);  // a short record is written whole
        ClosePage();
    }
}

TEST_F(OptionsPageTest, CancellingTheLanguageDialogEditsTheEnglishRules) {
    PutFile(std::string(kShare) + "ENGLISH.INI", "[Title]\r\nType=2\r\nMask=\r\nItem1=Sales\r\n");
    PutFile(std::string(kShare) + "GERMAN.INI", "[Title]\r\nType=4\r\nMask=\r\nItem1=Vertrieb\r\n");
    StoreSettings({});
    Open([](DialogDriver& d) {
        d.Choose(IDC_LANGUAGE_LIST, "GERMAN");
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(Page().Text(IDC_LANGUAGE_NAME), "ENGLISH");
    ASSERT_TRUE(Apply());
    EXPECT_EQ(RuleValue("ENGLISH.INI", "Title", "Item1"), "Sales");
    EXPECT_EQ(RuleValue("GERMAN.INI", "Title", "Item1"), "Vertrieb");
    EXPECT_EQ(RuleValue("GERMAN.INI", "Address", "Type"), "<none>");
}

// Opening the page again reads the rules and user lists afresh instead of adding to them.
TEST_F(OptionsPageTest, ReopeningThePageDoesNotDuplicateRulesOrUserListEntries) {
    PutFile(std::string(kShare) + "ENGLISH.INI", "[Title]\r\nType=2\r\nMask=\r\nItem1=Sales\r\n");
    PutFile(std::string(kShare) + "UserLists.INI", "[Title]\r\nUser1=/o=Acme/cn=jdoe\r\n");
    StoreSettings({});
    for (int opening = 0; opening < 2; ++opening) {
        Open();
        ASSERT_TRUE(Apply());
        ClosePage();
    }
    EXPECT_EQ(RuleValue("ENGLISH.INI", "Title", "Item1"), "Sales");
    EXPECT_EQ(RuleValue("ENGLISH.INI", "Title", "Item2"), "<none>");
    EXPECT_EQ(RuleValue("UserLists.INI", "Title", "User1"), "/o=Acme/cn=jdoe");
    EXPECT_EQ(RuleValue("UserLists.INI", "Title", "User2"), "<none>");
}

TEST_F(OptionsPageTest, ARuleChangedInItsDialogIsWrittenOnApplyOnly) {
    StoreSettings({});
    Open();
    m_automation.OnDialog(vl::rules::kPostalAddressAdvancedDialog, [](DialogDriver& d) {
        EXPECT_EQ(d.Caption(), "Postal Address Advanced - [ENGLISH]");
        d.ChooseIndex(1820, 0);  // Address: nobody
        d.Click(IDOK);
    });
    Page().Click(IDC_POSTAL_ADVANCED);
    EXPECT_EQ(IsDlgButtonChecked(m_page, IDC_POSTAL), BST_INDETERMINATE);
    EXPECT_EQ(RuleValue("ENGLISH.INI", "Address", "Type"), "<none>");
    ASSERT_TRUE(Apply());
    EXPECT_EQ(WrittenSection(0)[0].text, "0" + std::string(29, '1'));
    EXPECT_EQ(RuleValue("ENGLISH.INI", "Address", "Type"), "0");
}

// The page works on the object's home server: the custom attribute names of its site and the
// files of its share, although the workstation's directory server is in the other site.
TEST_F(OptionsPageTest, ThePageWorksOnTheObjectsServerNotTheDirectoryDefault) {
    StoreSettings({});
    Open();
    m_automation.OnDialog(vl::rules::kCustomAdvancedDialog, [](DialogDriver& d) {
        EXPECT_EQ(d.Text(1500), "&Cost Center");
        d.Click(IDCANCEL);
    });
    Page().Click(IDC_CUSTOM_ADVANCED);
    ASSERT_TRUE(Apply());
    EXPECT_NE(FileBytes(std::string(kShare) + "UserLists.INI").find("[Address]"),
              std::string::npos);
    EXPECT_EQ(GetFileAttributes("\\\\EXSRV2\\ADD-INS\\VLADMIN\\I386\\UserLists.INI"),
              INVALID_FILE_ATTRIBUTES);
}

// The static page holds nothing of the object it showed before: the second site's agent gets
// its own server, names and share.
TEST_F(OptionsPageTest, TwoSitesEditedOneAfterTheOtherEachKeepTheirOwn) {
    StoreSettings({.reminder = 5});
    Open();
    ASSERT_TRUE(Apply());
    ClosePage();

    g_store = SectionStore{};
    StoreSettings({.modes = std::string(30, '0'), .reminder = 40});
    LoadPages(u"EXSRV2");
    ASSERT_NE(OpenPage(), nullptr);
    EXPECT_EQ(Page().Text(IDC_REMINDER), "40");
    m_automation.OnDialog(vl::rules::kCustomAdvancedDialog, [](DialogDriver& d) {
        EXPECT_EQ(d.Text(1500), "&Region");
        d.Click(IDCANCEL);
    });
    Page().Click(IDC_CUSTOM_ADVANCED);
    ASSERT_TRUE(Apply());
    EXPECT_EQ(WrittenSection(0)[0].text, std::string(30, '0'));
    EXPECT_NE(FileBytes("\\\\EXSRV2\\ADD-INS\\VLADMIN\\I386\\UserLists.INI").find("[Address]"),
              std::string::npos);
}

// The library's object for the program's sheet follows each opening: its dialogs without a
// parent of their own are owned by the sheet that is open, not by one that is gone.
TEST_F(OptionsPageTest, TheLibrarysDialogsAreOwnedByTheSheetOfEachOpening) {
    StoreSettings({});
    HWND owner = nullptr;
    auto language = [&owner](DialogDriver& d) {
        owner = GetParent(d.Window());
        d.Click(IDOK);
    };
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        LoadPages();
        ASSERT_NE(OpenPage(language), nullptr);
        EXPECT_EQ(owner, m_sheet);
        ClosePage();
        DestroyWindow(m_sheet);
        m_sheet = nullptr;
    }
}

TEST_F(OptionsPageTest, WithoutTheObjectsServerNoShareFileIsTouchedAndApplySaysWhy) {
    StoreSettings({});
    LoadPages(u"");
    ExpectPageBox(
        "The server of this object is not known: its rules and user lists cannot be "
        "read or written.",
        MB_ICONSTOP);
    ASSERT_NE(OpenPage(), nullptr);
    ExpectPageBox(
        "The server of this object is not known: its rules and user lists cannot be "
        "read or written.",
        MB_ICONSTOP);
    EXPECT_FALSE(Apply());
    EXPECT_TRUE(g_store.writes.empty());
}

// A server the directory does not know: its reason is shown, the page still opens, and the
// share of that name is what Apply then fails on.
TEST_F(OptionsPageTest, AServerTheDirectoryDoesNotKnowIsReportedAndThePageStillOpens) {
    StoreSettings({.reminder = 3});
    LoadPages(u"NOSUCH");
    m_automation.ExpectMessageBox({std::nullopt, std::string(kSheetCaption), MB_OK, 0, IDOK});
    ASSERT_NE(OpenPage(), nullptr);
    EXPECT_EQ(Page().Text(IDC_REMINDER), "3");
    ExpectPageBox(
        "The rules and user lists could not be written to "
        "\\\\NOSUCH\\ADD-INS\\VLADMIN\\I386.",
        MB_ICONSTOP);
    EXPECT_FALSE(Apply());
    EXPECT_TRUE(g_store.writes.empty());
}

TEST_F(OptionsPageTest, AShareThatCannotBeWrittenFailsApplyAndKeepsTheRecord) {
    StoreSettings({});
    Open();
    AddFault({.operation = "Reach", .code = 53, .match = "EXSRV1"});
    ExpectPageBox(
        "The rules and user lists could not be written to "
        "\\\\EXSRV1\\ADD-INS\\VLADMIN\\I386.",
        MB_ICONSTOP);
    EXPECT_FALSE(Apply());
    EXPECT_TRUE(g_store.writes.empty());
    ClearFaults();
    EXPECT_TRUE(Apply());
}

TEST_F(OptionsPageTest, ASectionWriteThatFailsFailsApply) {
    StoreSettings({});
    Open();
    g_store.writeResult = 5;
    ExpectPageBox("The settings could not be saved in the directory.", MB_ICONSTOP);
    EXPECT_FALSE(Apply());
    g_store.writeResult = 0;
    ASSERT_TRUE(Apply());
    EXPECT_FALSE(g_store.writes.back().newSection);
}

TEST_F(OptionsPageTest, HelpOpensTheHelpFileBesideTheLibrary) {
    PutFile(std::string(kShare) + "Vellora.chm", "help");
    StoreSettings({});
    Open();
    EXPECT_TRUE(m_extension->pfnHasHelp(0, m_page));
    m_extension->pfnDoHelp(0, m_page);
    auto views = vl::win32::HelpViews();
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].file, "\\\\EXSRV1\\ADD-INS\\VLADMIN\\I386\\Vellora.chm");
}

}  // namespace
}  // namespace vl::admin::testing
