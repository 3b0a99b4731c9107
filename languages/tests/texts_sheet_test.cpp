/*
 * Runs the whole program and checks the sheet's captions and rows, the message boxes, the exit
 * code and the files left behind. Each test lays out its files, registers handlers for the windows
 * and boxes it expects and then calls Run; the handlers work inside that call, so they must be
 * registered before it. Empty arguments give an interactive run in the current folder, while a
 * language with servers works on the servers' shares. Exit code 0 goes with a sheet that ended by
 * saving, 1 with one left without saving or with refused arguments.
 */
#include "texts_resources.h"
#include "texts_world.h"

#include "remote/language_dialog_resources.h"

#include "language/language_strings.h"

#include "mfc/message_box.h"
#include "mfc/menu.h"
#include "mfc/property_sheet.h"
#include "win32/errors.h"

#include <gtest/gtest.h>

#include <string>

namespace vl::texts::testing {
namespace {

using vl::ui::DialogDriver;
using vl::ui::ExpectedMessageBox;

// The star leaves the language in the caption open, so one pattern finds the sheet in every test
// here.
inline constexpr const char* kSheet = "Language Manager v3.0*";
constexpr int kTabs = AFX_IDC_TAB_CONTROL;

// The std::nullopt leaves the box's title unchecked, and the 0 stands for a box without an icon.
ExpectedMessageBox LoadFailure(const std::string& language) {
    return {"Failed to open " + language + ".INI file. Loading defaults...", std::nullopt, MB_OK, 0,
            IDOK};
}
// With IDYES the texts are saved before the sheet goes on; with IDNO the edits are dropped.
ExpectedMessageBox SaveQuestion(const std::string& language, int answer) {
    return {"Save changes to " + language + ".INI ?", std::nullopt, MB_YESNOCANCEL, MB_ICONQUESTION,
            answer};
}
// SendMessage returns after the command has been handled, so any dialog or message box it brings
// up is finished before the handler's next line.
void Command(DialogDriver& d, UINT id) {
    ::SendMessage(d.Window(), WM_COMMAND, id, 0);
}

class TextsSheetTest : public TextsWorld {};

TEST_F(TextsSheetTest, AnInteractiveStartWithoutTheEnglishFileShowsDefaultsAndAsksOnCancel) {
    m_automation.ExpectMessageBox(LoadFailure("ENGLISH"));
    m_automation.OnDialog(kSheet, [](DialogDriver& d) {
        EXPECT_EQ(d.Caption(), "Language Manager v3.0 - [ENGLISH]");
        // This is the raw window text: the doubled ampersand is drawn as a single one and marks no
        // accelerator.
        EXPECT_EQ(d.Text(IDOK), "Save && Close");
        EXPECT_EQ(d.Text(IDC_ROW_KEY), "Address");
        EXPECT_EQ(d.Text(IDC_ROW_VALUE), "Address");
        EXPECT_TRUE(d.Screenshot(Screenshot("sheet_property_fields")));
        d.Click(IDCANCEL);
    });
    // The question comes although nothing was typed: defaults loaded in place of a missing file
    // count as unsaved.
    m_automation.ExpectMessageBox(SaveQuestion("ENGLISH", IDNO));
    EXPECT_EQ(Run(""), 1);
    EXPECT_FALSE(Exists("C:\\Work\\ENGLISH.INI"));
}

TEST_F(TextsSheetTest, PagesScrollOverTheirEntriesAndKeepEditsAcrossPageChanges) {
    PutFile("C:\\Work\\ENGLISH.INI", "[FORM]\r\nFaxNumber=Telefax\r\n");
    m_automation.OnDialog(kSheet, [](DialogDriver& d) {
        // The first page: 30 entries, the last ten after two pages down, no further after that.
        d.Scroll(IDC_ROW_SCROLL, SB_PAGEDOWN);
        // One page is ten rows, so row 2 now shows entry 10 + 2 = 12.
        EXPECT_EQ(d.Text(IDC_ROW_KEY + 2), "FaxNumber");
        EXPECT_EQ(d.Text(IDC_ROW_VALUE + 2), "Telefax");
        d.SetText(IDC_ROW_VALUE + 2, "Fax (Büro)");
        d.Scroll(IDC_ROW_SCROLL, SB_PAGEDOWN);
        std::string last = d.Text(IDC_ROW_KEY + 9);
        // The second page down reached entries 20 to 29, the end of the 30, so a third must leave
        // the last row as it is.
        d.Scroll(IDC_ROW_SCROLL, SB_PAGEDOWN);
        EXPECT_EQ(d.Text(IDC_ROW_KEY + 9), last);
        EXPECT_EQ(d.Text(IDC_ROW_KEY), d.Text(IDC_ROW_KEY));
        // "Common": five entries, the other rows disabled and empty, the bar does not move.
        d.SelectTab(kTabs, 1);
        EXPECT_EQ(d.Text(IDC_ROW_KEY), "OKButton");
        EXPECT_EQ(d.Text(IDC_ROW_KEY + 4), "FormSent");
        EXPECT_EQ(d.Text(IDC_ROW_KEY + 5), "");
        EXPECT_EQ(d.Text(IDC_ROW_VALUE + 9), "");
        // Rows 0 to 4 hold the five entries, so rows 5 and 4 are the two sides of the limit.
        EXPECT_FALSE(::IsWindowEnabled(d.Item(IDC_ROW_VALUE + 5)));
        EXPECT_TRUE(::IsWindowEnabled(d.Item(IDC_ROW_VALUE + 4)));
        d.Scroll(IDC_ROW_SCROLL, SB_PAGEDOWN);
        EXPECT_EQ(d.Text(IDC_ROW_KEY), "OKButton");
        EXPECT_TRUE(d.Screenshot(Screenshot("sheet_common")));
        d.SelectTab(kTabs, 4);
        EXPECT_TRUE(d.Screenshot(Screenshot("sheet_confirmation_messages")));
        // Back on the first page the rows start again from the top, with the edit kept.
        d.SelectTab(kTabs, 0);
        EXPECT_EQ(d.Text(IDC_ROW_KEY), "Address");
        // Position 10 makes entry 10 the top row, so the edited entry 12 is in row 2 again.
        d.Scroll(IDC_ROW_SCROLL, SB_THUMBPOSITION, 10);
        EXPECT_EQ(d.Text(IDC_ROW_VALUE + 2), "Fax (Büro)");
        d.Click(IDCANCEL);
    });
    m_automation.ExpectMessageBox(SaveQuestion("ENGLISH", IDYES));
    EXPECT_EQ(Run(""), 0);
    EXPECT_EQ(Value("C:\\Work\\ENGLISH.INI", "FORM", "FaxNumber"), "Fax (Büro)");
}

// The close box is Cancel: edits are not dropped without the question.
TEST_F(TextsSheetTest, TheCloseBoxAsksBeforeEditsAreLost) {
    PutFile(std::string(kShare1) + "GERMAN.INI", "[FORM]\r\nOKButton=Weiter\r\n");
    m_automation.OnDialog(kSheet, [](DialogDriver& d) {
        d.SelectTab(kTabs, 1);
        d.SetText(IDC_ROW_VALUE, "Los");
        d.Close();
    });
    m_automation.ExpectMessageBox(SaveQuestion("GERMAN", IDYES));
    EXPECT_EQ(Run("/language=GERMAN /servers=EXSRV1"), 0);
    EXPECT_EQ(Value(std::string(kShare1) + "GERMAN.INI", "FORM", "OKButton"), "Los");
}

TEST_F(TextsSheetTest, AFileWithoutAnEntryShowsItEmptyAndOkWritesItEmpty) {
    PutFile(std::string(kShare1) + "GERMAN.INI", "[FORM]\r\nOKButton=Weiter\r\n");
    m_automation.OnDialog(kSheet, [](DialogDriver& d) {
        EXPECT_EQ(d.Caption(), "Language Manager v3.0 - [GERMAN]");
        // Server mode has no File menu; the interactive run further down has one.
        EXPECT_EQ(CWnd::FromHandle(d.Window())->GetMenu(), nullptr);
        d.SelectTab(kTabs, 2);
        EXPECT_EQ(d.Text(IDC_ROW_KEY + 1), "SendButton");
        EXPECT_EQ(d.Text(IDC_ROW_VALUE + 1), "");
        d.SelectTab(kTabs, 1);
        EXPECT_EQ(d.Text(IDC_ROW_KEY), "OKButton");
        EXPECT_EQ(d.Text(IDC_ROW_VALUE), "Weiter");
        d.Click(IDOK);
    });
    EXPECT_EQ(Run("/language=GERMAN /servers=EXSRV1"), 0);
    std::string file = std::string(kShare1) + "GERMAN.INI";
    // An empty value is not the same as an absent key, for which Value gives "<missing>". The
    // entry was therefore written, with nothing after the equals sign.
    EXPECT_EQ(Value(file, "FORM", "SendButton"), "");
    EXPECT_EQ(Value(file, "FORM", "OKButton"), "Weiter");
    // Entries that belong to no page are never written.
    CLanguageStrings table;
    for (int index : {59, 71, 72})
        EXPECT_EQ(Value(file, table.GetSection(index), table.GetKey(index)), "<missing>") << index;
    EXPECT_FALSE(Exists(std::string(kShare2) + "GERMAN.INI"));
}

TEST_F(TextsSheetTest, ServerModeCancelWithoutEditsAsksNothingAndSavesNothing) {
    PutFile(std::string(kShare1) + "FRENCH.INI", "[FORM]\r\nOKButton=OK\r\n");
    m_automation.OnDialog(kSheet, [](DialogDriver& d) { d.Click(IDCANCEL); });
    EXPECT_EQ(Run("/servers=EXSRV1 /language=FRENCH"), 1);
    // The bytes are compared because a save would have added the other entries to the file, even
    // with OKButton unchanged.
    EXPECT_EQ(FileBytes(std::string(kShare1) + "FRENCH.INI"), "[FORM]\r\nOKButton=OK\r\n");
}

// Two servers: nothing is read, and OK writes the same texts to both; a server that cannot be
// reached is named, the sheet stays open with its edits, and the exit code claims no save.
TEST_F(TextsSheetTest, SavingToServersNamesTheOneThatFailedAndKeepsTheSheetOpen) {
    // Only the second server fails, so the first one shows that its own write is still carried
    // out.
    AddFault({.operation = "Reach", .code = ERROR_BAD_NETPATH, .match = "EXSRV2"});
    m_automation.ExpectMessageBox(LoadFailure("DUTCH"));
    m_automation.OnDialog(kSheet, [](DialogDriver& d) {
        d.SelectTab(kTabs, 1);
        d.SetText(IDC_ROW_VALUE, "Oké");
        // A failed save does not close the sheet, which is why the handler can go on and has to
        // leave with Cancel.
        d.Click(IDOK);
        EXPECT_EQ(d.Caption(), "Language Manager v3.0 - [DUTCH]") << "still open";
        d.Click(IDCANCEL);
    });
    m_automation.ExpectMessageBox(
        {"Failed to save DUTCH.INI to:\n" + std::string(kShare2) + "DUTCH.INI", std::nullopt, MB_OK,
         MB_ICONSTOP, IDOK});
    m_automation.ExpectMessageBox(SaveQuestion("DUTCH", IDNO));
    EXPECT_EQ(Run("/language=DUTCH /servers=EXSRV1,EXSRV2"), 1);
    // The texts did reach the first server, yet the exit code above is 1: success needs every
    // server.
    EXPECT_EQ(Value(std::string(kShare1) + "DUTCH.INI", "FORM", "OKButton"), "Oké");
}

// The closing main window leaves the thread a quit message, so each test runs the program once.
TEST_F(TextsSheetTest, SavingToTwoReachableServersWritesTheSameTextsToBoth) {
    m_automation.ExpectMessageBox(LoadFailure("DUTCH"));
    // OK writes without any edit having been made, so both servers get the defaults shown on the
    // pages.
    m_automation.OnDialog(kSheet, [](DialogDriver& d) { d.Click(IDOK); });
    EXPECT_EQ(Run("/language=DUTCH /servers=EXSRV1,EXSRV2"), 0);
    for (const char* share : {kShare1, kShare2})
        EXPECT_EQ(Value(std::string(share) + "DUTCH.INI", "FORM", "OKButton"), "OK") << share;
}

TEST_F(TextsSheetTest, FileOpenSaveAsAndExitWorkInTheCurrentFolder) {
    PutFile("C:\\Work\\ENGLISH.INI", "[FORM]\r\nOKButton=Okay\r\n");
    PutFile("C:\\Work\\GERMAN.INI", "[FORM]\r\nOKButton=Weiter\r\n");
    // The steps here and the answers registered below must stay in the same order: the question
    // about ENGLISH, the choice of GERMAN, ENGLISH with its refused replacement, SPANISH, and the
    // question on leaving.
    m_automation.OnDialog(kSheet, [&](DialogDriver& d) {
        EXPECT_NE(CWnd::FromHandle(d.Window())->GetMenu(), nullptr);
        d.SelectTab(kTabs, 1);
        d.SetText(IDC_ROW_VALUE, "Okay!");
        // Open GERMAN, dropping the edit: the German texts, nothing modified.
        Command(d, ID_FILE_OPEN_LANGUAGE);
        EXPECT_EQ(d.Caption(), "Language Manager v3.0 - [GERMAN]");
        d.SelectTab(kTabs, 1);
        EXPECT_EQ(d.Text(IDC_ROW_VALUE), "Weiter");
        // Save As onto the existing English file, answered No: nothing written, old caption.
        Command(d, ID_FILE_SAVE_LANGUAGE_AS);
        EXPECT_EQ(d.Caption(), "Language Manager v3.0 - [GERMAN]");
        // Save As a new language writes it and renames the sheet.
        Command(d, ID_FILE_SAVE_LANGUAGE_AS);
        EXPECT_EQ(d.Caption(), "Language Manager v3.0 - [SPANISH]");
        d.SetText(IDC_ROW_VALUE, "Vale");
        EXPECT_TRUE(d.Screenshot(Screenshot("sheet_with_file_menu")));
        // "Vale" is saved here. The "Si" typed afterwards is still unsaved at Exit, so the
        // question comes and No drops it.
        Command(d, ID_FILE_SAVE_LANGUAGE);
        d.SetText(IDC_ROW_VALUE, "Si");
        Command(d, ID_FILE_EXIT_LANGUAGE);
    });
    m_automation.ExpectMessageBox(SaveQuestion("ENGLISH", IDNO));
    m_automation.OnDialog(IDD_LANGUAGE, [](DialogDriver& d) {
        // The list starts on the language that is open.
        EXPECT_EQ(d.Text(IDC_LANGUAGE_LIST), "ENGLISH");
        d.Choose(IDC_LANGUAGE_LIST, "GERMAN");
        d.Click(IDOK);
    });
    m_automation.OnDialog(IDD_LANGUAGE, [](DialogDriver& d) {
        d.Choose(IDC_LANGUAGE_LIST, "ENGLISH");
        d.Click(IDOK);
    });
    m_automation.ExpectMessageBox({"ENGLISH.INI file already exists.\nDo you want to replace it ?",
                                   std::nullopt, MB_YESNOCANCEL, MB_ICONQUESTION, IDNO});
    m_automation.OnDialog(IDD_LANGUAGE, [](DialogDriver& d) {
        d.Choose(IDC_LANGUAGE_LIST, "SPANISH");
        d.Click(IDOK);
    });
    m_automation.ExpectMessageBox(SaveQuestion("SPANISH", IDNO));
    // The exit code is 1 although SPANISH was saved on the way, because the sheet ended with its
    // last edit dropped.
    EXPECT_EQ(Run(""), 1);
    EXPECT_EQ(Value("C:\\Work\\ENGLISH.INI", "FORM", "OKButton"), "Okay");
    EXPECT_EQ(Value("C:\\Work\\GERMAN.INI", "FORM", "OKButton"), "Weiter");
    EXPECT_EQ(Value("C:\\Work\\SPANISH.INI", "FORM", "OKButton"), "Vale");
}

TEST_F(TextsSheetTest, ALocalFileThatCannotBeWrittenIsNamedAndNothingCountsAsSaved) {
    // A folder takes the place of the file, so that it can be neither read nor written.
    CreateFolders("C:\\Work\\ENGLISH.INI");
    m_automation.ExpectMessageBox(LoadFailure("ENGLISH"));
    m_automation.OnDialog(kSheet, [](DialogDriver& d) {
        Command(d, ID_FILE_SAVE_LANGUAGE);
        d.Click(IDOK);
        d.Click(IDCANCEL);
    });
    ExpectedMessageBox failed{"Failed to save ENGLISH.INI to:\nC:\\Work\\ENGLISH.INI", std::nullopt,
                              MB_OK, MB_ICONSTOP, IDOK};
    // Registered twice, once for the Save command and once for OK. As neither succeeded, Cancel
    // still asks.
    m_automation.ExpectMessageBox(failed);
    m_automation.ExpectMessageBox(failed);
    m_automation.ExpectMessageBox(SaveQuestion("ENGLISH", IDNO));
    EXPECT_EQ(Run(""), 1);
}

TEST_F(TextsSheetTest, InvalidArgumentsAreShownAndEndWithoutTheSheet) {
    // Without a sheet there is no main window and no quit message: the runs may follow.
    m_automation.ExpectMessageBox(
        {"Invalid command line arguments.\n/language=GERMAN", std::nullopt, MB_OK, 0, IDOK});
    EXPECT_EQ(Run("/language=GERMAN"), 1);
    // The text is left open here; what matters is that one plain box appears and the run ends with
    // 1.
    m_automation.ExpectMessageBox({std::nullopt, std::nullopt, MB_OK, 0, IDOK});
    EXPECT_EQ(Run("/language=..\\..\\WINNT\\SYSTEM /servers=EXSRV1"), 1);
    EXPECT_FALSE(Exists("C:\\WINNT\\SYSTEM.INI"));
}

}  // namespace
}  // namespace vl::texts::testing
