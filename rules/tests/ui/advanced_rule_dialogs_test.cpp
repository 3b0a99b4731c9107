// The advanced rule dialogs driven by scripts, on a world whose address book the users come from.
#include "rules/advanced_rule_dialogs.h"

#include "rules/item_dialogs.h"

#include <mapi/address_dialog_ui.h>
#include <mapi/logon_ui.h>
#include <mapi/mapi.h>
#include <mfc/automation.h>
#include <mfc/cstring.h>
#include <mfc/message_box.h>
#include <mfc/messaging_dialogs.h>
#include <mfc/window_api.h>
#include <organization/organization_test.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vl::rules {
namespace {

using vl::ui::DialogDriver;

// The lists hold these directory names, while the address book dialog shows and picks display
// names such as "Bob Wong". The tests compare against the directory names.
constexpr const char* kJdoe = "/o=Acme/ou=East/cn=Recipients/cn=jdoe";
constexpr const char* kBwong = "/o=Acme/ou=East/cn=Recipients/cn=bwong";

// Makes the folder under the current directory when it is missing; an existing one is no error.
// The name is given without its extension.
std::filesystem::path ScreenshotFile(const std::string& name) {
    std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    return folder / (name + ".png");
}

// GetNext returns the current entry and moves the position on, which is why the loop has no step
// of its own. The position becomes null after the last entry.
std::vector<std::string> Strings(const CStringList& list) {
    std::vector<std::string> strings;
    for (POSITION position = list.GetHeadPosition(); position;)
        strings.emplace_back(list.GetNext(position));
    return strings;
}

TEST(GroupCheckState, FollowsTheModesOfTheGroup) {
    // All modes zero gives 0, none zero gives 1, and a mixture gives 2, the values Windows uses
    // for an unchecked, checked and indeterminate box. Mode 2 counts like mode 1, so 1, 2, 1, 2, 1
    // is checked. An empty group has no zero in it and so gives 1.
    struct Case {
        std::vector<int> modes;
        int state;
    };
    const Case cases[] = {
        {{1, 1, 0, 1, 1}, 2}, {{0, 0, 0, 0, 0}, 0}, {{1, 2, 1, 2, 1}, 1}, {{}, 1}, {{0}, 0},
    };
    // data() of an empty vector may be null, so the function must not look at the array when the
    // count is 0.
    for (const Case& c : cases)
        EXPECT_EQ(GetGroupCheckState(c.modes.data(), static_cast<int>(c.modes.size())), c.state);
}

class AdvancedRuleDialogsTest : public vl::organization::testing::OrganizationTest {
protected:
    // The order matters: the mailbox has to exist before a profile is made for it, and MAPI has to
    // be initialized before the logon. A failed assertion stops here and leaves m_session null,
    // which TearDown allows for.
    void SetUp() override {
        OrganizationTest::SetUp();
        SmallWorld({"jdoe", "x", "John Doe"});
        m_organization->Mailbox({.site = "East",
                                 .alias = "jdoe",
                                 .displayName = "John Doe",
                                 .server = "EXSRV1",
                                 .ntAccount = "ACME\\jdoe"});
        m_organization->Mailbox(
            {.site = "East", .alias = "bwong", .displayName = "Bob Wong", .server = "EXSRV1"});
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
        ASSERT_EQ(vl::mapi::CreateMailboxProfile("Test", kJdoe, "EXSRV1"), S_OK);
        vl::mfc::RegisterMessagingDialogs();
        // The function takes a non-const string, hence the cast. MAPI_NEW_SESSION keeps the test
        // from joining a session that is already open.
        ASSERT_EQ(MAPILogonEx(0, const_cast<LPSTR>("Test"), nullptr,
                              MAPI_EXTENDED | MAPI_NO_MAIL | MAPI_NEW_SESSION, &m_session),
                  S_OK);
    }
    void TearDown() override {
        // The session is logged off and released before MAPIUninitialize, because its interface
        // must not be used afterwards.
        if (m_session) {
            m_session->Logoff(0, 0, 0);
            m_session->Release();
        }
        // These are set through free functions and not through a member of the fixture, so
        // whatever a test left in them could reach the next one.
        vl::mapi::SetAddressDialog({});
        vl::mapi::SetProfileChooser({});
        MAPIUninitialize();
        // Checked after each test. A script or an expected box that never came up is reported as
        // unused, so registering one also asserts that it is shown.
        EXPECT_EQ(m_automation.Failures(), std::vector<std::string>{});
        EXPECT_EQ(m_automation.Unused(), std::vector<std::string>{});
        OrganizationTest::TearDown();
    }
    // Only text, buttons and icon are fixed; the caption is left open. The answer is the button
    // that the script presses.
    void ExpectQuestion(const std::string& text, int answer) {
        m_automation.ExpectMessageBox({text, std::nullopt, MB_YESNO, MB_ICONQUESTION, answer});
    }

    IMAPISession* m_session = nullptr;
    vl::ui::Automation m_automation;
};

TEST_F(AdvancedRuleDialogsTest, OpeningAsksNothingAndEnablesTheButtonsByModeAndType) {
    m_automation.OnDialog(kPostalAddressAdvancedDialog, [](DialogDriver& d) {
        EXPECT_EQ(d.Caption(), "Postal Address Advanced - [GERMAN]");
        // Row i has its users button at 1840 + i and its mask or list button at 1880 + i. Modes 0,
        // 2, 1, 1, 1 enable users for row 1 alone; types 0, 0, 2, 3, 4 enable the other button for
        // rows 2 to 4.
        const bool users[] = {false, true, false, false, false};
        const bool masks[] = {false, false, true, true, true};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(IsWindowEnabled(d.Item(1840 + i)) != FALSE, users[i]) << i;
            EXPECT_EQ(IsWindowEnabled(d.Item(1880 + i)) != FALSE, masks[i]) << i;
        }
        // Control 1821 belongs to row 1 with mode 2, and 1863 to row 3 with type 3.
        EXPECT_EQ(d.Text(1821), "Selected users");
        EXPECT_EQ(d.Text(1863), "Edit selection with mask");
        d.Screenshot(ScreenshotFile("postal_address_advanced"));
        d.Click(IDOK);
    });
    CDlgPostalAddressAdvanced dialog;
    dialog.m_captionSuffix = "GERMAN";
    dialog.m_mailbox.SetSession(m_session);
    const int modes[] = {0, 2, 1, 1, 1};
    const int types[] = {0, 0, 2, 3, 4};
    // The values are in place before the dialog opens. No question is expected in this test, so
    // filling the boxes from them must not act like a choice by the user.
    for (int i = 0; i < 5; ++i) {
        dialog.m_rows[static_cast<std::size_t>(i)].modifiableBy = modes[i];
        dialog.m_rows[static_cast<std::size_t>(i)].inputType = types[i];
    }
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // OK without any edit must hand back exactly what was put in.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(dialog.m_rows[static_cast<std::size_t>(i)].modifiableBy, modes[i]);
        EXPECT_EQ(dialog.m_rows[static_cast<std::size_t>(i)].inputType, types[i]);
    }
}

TEST_F(AdvancedRuleDialogsTest, SelectedUsersAsksAndYesPicksTheUsersFromTheAddressBook) {
    m_automation.OnDialog(kCompanyInfoAdvancedDialog, [](DialogDriver& d) {
        // Answering No still keeps the new mode and enables the button, so the list can be edited
        // later.
        d.Choose(1620, "Selected users");  // answered No
        EXPECT_TRUE(IsWindowEnabled(d.Item(1640)));
        d.Choose(1621, "Selected users");  // answered Yes
        d.Click(IDOK);
    });
    // The answers are used in this order: No for row 0, then Yes for row 1.
    ExpectQuestion("Do you want to edit the user list now ?", IDNO);
    ExpectQuestion("Do you want to edit the user list now ?", IDYES);
    // Only the Yes opens the address book. The entry has to be moved into the well before OK,
    // since a mere selection there is not a recipient.
    m_automation.OnDialog("Select Notification Recipients", [](DialogDriver& d) {
        d.Choose(vl::mfc::kAddressListId, "Bob Wong");
        d.Click(vl::mfc::kFirstWellButtonId);
        d.Click(IDOK);
    });
    CDlgCompanyInfoAdvanced dialog;
    dialog.m_mailbox.SetSession(m_session);
    // Row 0 starts with a user so that the No can be seen to leave the list alone.
    dialog.m_rows[0].userList.AddTail(CString(kJdoe));
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_rows[0].modifiableBy, 2);
    EXPECT_EQ(Strings(dialog.m_rows[0].userList), std::vector<std::string>{kJdoe});
    EXPECT_EQ(Strings(dialog.m_rows[1].userList), std::vector<std::string>{kBwong});
}

TEST_F(AdvancedRuleDialogsTest, EditSelectionWithMaskShowsTheMaskThenTheListThatUsesIt) {
    m_automation.OnDialog(kPostalAddressAdvancedDialog, [](DialogDriver& d) {
        // Row 3 is the postal code. This choice becomes type 3, which needs both a mask and a
        // list, so one Yes leads through two dialogs.
        d.Choose(1863, "Edit selection with mask");
        d.Click(IDOK);
    });
    ExpectQuestion("Do you want to edit the mask/list now ?", IDYES);
    m_automation.OnDialog(kInputMaskDialog, [](DialogDriver& d) {
        EXPECT_EQ(d.Caption(), "Input mask for Zip/Postal Code - [GERMAN]");
        d.SetText(kInputMaskEdit, "#####");
        d.Click(IDOK);
    });
    // Comes after the mask dialog. Its Add button opens the new item dialog, which runs to its end
    // before the OK here is clicked.
    m_automation.OnDialog(kItemListDialog, [](DialogDriver& d) {
        EXPECT_EQ(d.Caption(), "Zip/Postal Code List - [GERMAN]");
        d.Click(kItemAdd);
        d.Click(IDOK);
    });
    // The mask typed a moment ago already applies: "10115x" is reduced to the five digits that
    // "#####" admits.
    m_automation.OnDialog(kNewItemDialog, [](DialogDriver& d) {
        d.Type(kNewItemEdit, "10115x");  // the mask takes digits only
        d.Click(IDOK);
    });
    // No session is set; masks and lists are edited without one, and only picking users needs the
    // address book.
    CDlgPostalAddressAdvanced dialog;
    dialog.m_captionSuffix = "GERMAN";
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_rows[3].inputType, 3);
    EXPECT_EQ(dialog.m_rows[3].mask, "#####");
    EXPECT_EQ(Strings(dialog.m_rows[3].items), std::vector<std::string>{"10115"});
}

TEST_F(AdvancedRuleDialogsTest, UsersWithoutASessionAreRefused) {
    m_automation.OnDialog(kPhoneNumbersAdvancedDialog, [](DialogDriver& d) {
        // The users button of row 7, enabled because that row has mode 2. The dialog itself opens
        // without a session and stays open after the refusal, so the script has to cancel it.
        d.Click(1947);
        d.Click(IDCANCEL);
    });
    m_automation.ExpectMessageBox(
        {"Invalid MAPI session.", std::nullopt, MB_OK, MB_ICONSTOP, IDOK});
    CDlgPhoneNumbersAdvanced dialog;
    dialog.m_rows[7].modifiableBy = 2;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(AdvancedRuleDialogsTest, TheOrganizationDialogWithoutASessionClosesAsCancelled) {
    // No script is registered for the dialog, because it must close before it can be used. The
    // text differs from the phone dialog's message by the missing full stop.
    m_automation.ExpectMessageBox({"Invalid MAPI session", std::nullopt, MB_OK, MB_ICONSTOP, IDOK});
    CDlgOrganizationAdvanced dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The test never sets this 1; it is the default of a new row and shows that the refused
    // opening changed nothing.
    EXPECT_EQ(dialog.m_rows[0].modifiableBy, 1);
}

TEST_F(AdvancedRuleDialogsTest, TheManagerListIsPickedFromTheAddressBook) {
    m_automation.OnDialog(kOrganizationAdvancedDialog, [](DialogDriver& d) {
        EXPECT_EQ(d.Caption(), "Organization Advanced - [ENGLISH]");
        d.Screenshot(ScreenshotFile("organization_advanced"));
        // Row 0, the manager, gets type 1 by this choice. Its items are then users from the
        // address book instead of typed text.
        d.Choose(1760, "Select from list");
        d.Click(IDOK);
    });
    ExpectQuestion("Do you want to edit the list now ?", IDYES);
    m_automation.OnDialog("Select Notification Recipients", [](DialogDriver& d) {
        d.Choose(vl::mfc::kAddressListId, "Bob Wong");
        d.Click(vl::mfc::kFirstWellButtonId);
        d.Click(IDOK);
    });
    CDlgOrganizationAdvanced dialog;
    dialog.m_captionSuffix = "ENGLISH";
    // Unlike the other dialogs, this one needs the session before DoModal, or it closes at once.
    dialog.m_mailbox.SetSession(m_session);
    dialog.m_rows[1].inputType = 7;  // carried through unchanged
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_rows[0].inputType, 1);
    EXPECT_EQ(dialog.m_rows[1].inputType, 7);
    EXPECT_EQ(Strings(dialog.m_rows[0].items), std::vector<std::string>{kBwong});
}

// Each name the caller gives gets the first letter or digit no earlier row took; the labels are
// marked only, never ended with ":" or shortened, however long the name.
TEST_F(AdvancedRuleDialogsTest, TheCustomDialogGivesTheNamesItIsGivenUniqueAccelerators) {
    const std::vector<std::string> names = {
        "Custom 1",     "Custom 2",
        "Badge number", "Custom 4",
        "Custom 5",     "Custom 6",
        "Custom 7",     "Custom 8",
        "Custom 9",     "Cost centre of the employee as kept by the finance department"};
    // Row 0 takes C, so row 1 moves on to u. Rows 3 to 6 take s, t, o and m in turn. For "Custom
    // 8" every letter is gone and the blank does not count, which leaves the digit 8. In the last
    // name C, o, s, t and the second c are taken, so the mark falls on the e of "centre".
    const std::vector<std::string> labels = {
        "&Custom 1",     "C&ustom 2",
        "&Badge number", "Cu&stom 4",
        "Cus&tom 5",     "Cust&om 6",
        "Custo&m 7",     "Custom &8",
        "Custom &9",     "Cost c&entre of the employee as kept by the finance department"};
    std::vector<std::string> shown;
    // The script runs inside DoModal, so the captured vector is filled by the time it is compared.
    m_automation.OnDialog(kCustomAdvancedDialog, [&shown](DialogDriver& d) {
        for (int i = 0; i < 10; ++i)
            shown.push_back(d.Text(1500 + i));
        d.Screenshot(ScreenshotFile("custom_advanced"));
        d.Click(IDOK);
    });
    CDlgCustomAdvanced dialog;
    for (std::size_t i = 0; i < names.size(); ++i)
        dialog.m_rows[i].label = names[i];
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shown, labels);
    // The marks are written back to the rows, so a caller that reads a label after the dialog gets
    // it with its "&".
    for (std::size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(dialog.m_rows[i].label, labels[i]) << i;
}

// One accelerator object per opening: a second opening starts with every letter free again.
TEST_F(AdvancedRuleDialogsTest, EachOpeningOfTheCustomDialogStartsWithEveryLetterFree) {
    for (int opening = 0; opening < 2; ++opening) {
        std::string first;
        m_automation.OnDialog(kCustomAdvancedDialog, [&first](DialogDriver& d) {
            first = d.Text(1500);
            d.Click(IDCANCEL);
        });
        CDlgCustomAdvanced dialog;
        // All names share the letters of "Zone". The first opening uses up Z, o, n, e and the
        // digits 4 to 9, so if those carried over, row 0 would come out as "Zone &0" the second
        // time.
        for (int i = 0; i < 10; ++i)
            dialog.m_rows[static_cast<std::size_t>(i)].label = "Zone " + std::to_string(i);
        ASSERT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(first, "&Zone 0") << opening;
    }
}

// The gallery program run in this test's world (on WKS1 as jdoe, who has the profile "Test")
// under a script file; its exit status is the result, what it wrote on stderr goes to errors.
class GalleryProgramTest : public AdvancedRuleDialogsTest {
protected:
    // Runs the program through the shell and waits for it. Returns its exit status, or -1 if it
    // did not end by itself, for instance after a signal; errors is replaced on each run.
    int RunGallery(const std::string& script) {
        std::filesystem::path program = BuiltFile("admin_gallery");
        EXPECT_TRUE(std::filesystem::exists(program)) << program;
        std::filesystem::path file = m_folder / "demo.vlui";
        // The temporary stream is closed at the end of this statement, so the script is completely
        // on disk before the program starts.
        std::ofstream(file) << script;
        std::filesystem::path errorFile = m_folder / "errors.txt";
        // The variables apply to this one command only. The offscreen platform lets Qt run without
        // a display, and the quotes keep paths with blanks in one piece.
        std::string command = "VL_WORLD='" + World().Folder().string() + "' VL_UI_SCRIPT='" +
                              file.string() + "' QT_QPA_PLATFORM=offscreen '" + program.string() +
                              "' 2>'" + errorFile.string() + "'";
        // The result is a wait status and not the exit code itself: an exit with 3 usually arrives
        // as 768, so it has to be decoded with the macros below.
        int status = std::system(command.c_str());
        std::ifstream log(errorFile);
        errors.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
        EXPECT_TRUE(WIFEXITED(status)) << errors;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string errors;
};

TEST_F(GalleryProgramTest, LogsOnAndShowsTheDialogsUnderAScriptFile) {
    // Called for its side effect of creating the folder; the file name is dropped again.
    std::filesystem::path shots = ScreenshotFile("admin_gallery").parent_path();
    // The raw string is closed and reopened to splice in the screenshot path. The first block
    // drives the main dialog, and its clicks open the dialogs of the later blocks, so the expected
    // texts in 1213 can only appear once those have been answered.
    std::string script = R"script(dialog "Administration Dialogs"
  click 1211
  expect-text 1213 "Logged on."
  click 1212
  expect-text 1213 "Bob Wong (EX)"
  click 1204
  click 1209
  screenshot ")script" + (shots / "admin_gallery.png").string() +
                         R"script("
  click IDCANCEL
dialog "Choose Profile"
  choose 1001 "Test"
  click IDOK
dialog "Select Authorizer"
  choose 1101 "Bob Wong"
  click IDOK
dialog 107
  expect-text 1820 "None"
  click IDOK
dialog 992
  wait
)script";
    EXPECT_EQ(RunGallery(script), 0);
    // Lines marked "vl-ui:" on stderr count as failures too, so the exit status is not relied on
    // alone.
    EXPECT_EQ(errors.find("vl-ui:"), std::string::npos) << errors;
    EXPECT_TRUE(std::filesystem::exists(shots / "admin_gallery.png"));
}

TEST_F(GalleryProgramTest, AFailedMapiStartIsShownAndTheDialogsStillOpen) {
    // The fixture has already initialized MAPI for itself in SetUp, so the fault meets only the
    // program, which runs in the same world folder.
    AddFault({.operation = "MAPIInitialize", .code = 0x80040111});
    // In a raw string \n stays as two characters, to be read by the script parser. The fault's
    // code appears in the text in hexadecimal. The click on 1203 after the box shows that the
    // program carries on without MAPI.
    std::string script =
        R"script(messagebox "Could not initialize MAPI.\nMAPI failed to login. (80040111)" "Administration Dialogs" MB_OK MB_ICONSTOP IDOK
dialog "Administration Dialogs"
  click 1203
  click IDCANCEL
dialog 132
  click IDCANCEL
)script";
    EXPECT_EQ(RunGallery(script), 0);
    EXPECT_EQ(errors.find("vl-ui:"), std::string::npos) << errors;
}

}  // namespace
}  // namespace vl::rules
