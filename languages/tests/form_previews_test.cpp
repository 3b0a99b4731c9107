// The previews of both forms from the Preview button: the forms' own dialogs with the texts the
// pages hold, saved or not.
#include "texts_resources.h"
#include "texts_sheet.h"
#include "texts_world.h"

#include "mfc/common_controls.h"
#include "mfc/message_box.h"
#include "mfc/property_sheet.h"
#include "mfc/window_api.h"

#include <gtest/gtest.h>

#include <string>

namespace vl::texts::testing {
namespace {

using vl::ui::DialogDriver;

constexpr const char* kEnglishFile = "C:\\Work\\ENGLISH.INI";
constexpr int kSheetTabs = AFX_IDC_TAB_CONTROL;
constexpr int kChangeForm = 136;
constexpr int kValidationForm = 102;
constexpr int kFormTabs = 1001;
// Rows of the change form: label 2001 + r, edit 3001 + r, combo boxes 4001 + r and 5001 + r.
constexpr int kLabel = 2001;
constexpr int kEdit = 3001;
constexpr int kCombo = 4001;
constexpr int kList = 5001;
constexpr int kOrganizationButtons[] = {1105, 1106, 1107};

// IsWindowVisible also asks the parents, so a control counts as hidden while the dialog around it
// is.
bool Visible(const DialogDriver& d, int id) {
    return ::IsWindowVisible(d.Item(id)) != FALSE;
}

std::string TabTitle(const DialogDriver& d, int index) {
    char text[128] = {};
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    auto* tabs = static_cast<CTabCtrl*>(CWnd::FromHandle(d.Item(kFormTabs)));
    return tabs && tabs->GetItem(index, &item) ? text : "<none>";
}

// Only the rows of the tab show, each with its edit; the organization buttons with its rows.
void ExpectRowsShown(const DialogDriver& d, int first, int last) {
    // The 30 rows are shared out among the four tabs as 0-9, 10-17, 18-27 and 28-29. Checking all
    // of them each time also finds rows left over from another tab.
    for (int row = 0; row < 30; ++row) {
        bool shown = row >= first && row <= last;
        EXPECT_EQ(Visible(d, kLabel + row), shown) << "label of row " << row;
        EXPECT_EQ(Visible(d, kEdit + row), shown) << "edit of row " << row;
        EXPECT_FALSE(Visible(d, kCombo + row)) << "combo box of row " << row;
        EXPECT_FALSE(Visible(d, kList + row)) << "list of row " << row;
    }
    // Row 28 is where the organization tab starts, so first == 28 is true for that tab alone.
    for (int id : kOrganizationButtons)
        EXPECT_EQ(Visible(d, id), first == 28) << "button " << id;
}

// Starts each test with a complete ENGLISH.INI in the folder that a run without arguments works
// in. The sheet therefore opens without the message about loading defaults, and Cancel asks its
// question only after an edit.
class FormPreviewTest : public TextsWorld {
protected:
    void SetUp() override {
        TextsWorld::SetUp();
        // Every text at its English default, so that nothing is missing.
        const CLanguageStrings defaults;
        // A failed write leaves SetUp at once, and gtest then skips the test body.
        for (int index = 0; index < CLanguageStrings::kCount; ++index)
            ASSERT_TRUE(WritePrivateProfileString(defaults.GetSection(index),
                                                  defaults.GetKey(index), defaults.GetText(index),
                                                  kEnglishFile));
    }
};

TEST_F(FormPreviewTest, TheChangeFormShowsUnsavedTextsWithAcceleratorsAndItsTabsRows) {
    m_automation.OnDialog("Language Manager v3.0*", [](DialogDriver& d) {
        EXPECT_EQ(d.Text(IDC_PREVIEW_BUTTON), "&Preview >");
        // Zip/Postal Code now starts with the letter Country takes after City's C.
        d.SetText(IDC_ROW_VALUE + 3, "Code postal");
        // Row 0 of this page holds the form's caption and row 2 the title of its first tab.
        // Changing the page here also means that the edit above has to survive on a page that is
        // no longer shown.
        d.SelectTab(kSheetTabs, 2);
        d.SetText(IDC_ROW_VALUE + 0, "Antrag");
        d.SetText(IDC_ROW_VALUE + 2, "Allgemein");
        d.Click(IDC_PREVIEW_BUTTON);
        d.Click(IDCANCEL);
    });
    // The handlers are only registered here and run inside Run, which is why the preview's
    // expectations can follow the handler that clicks the button.
    m_automation.ExpectPopupMenu(ID_PREVIEW_CHANGE_FORM);
    m_automation.OnDialog(kChangeForm, [](DialogDriver& d) {
        EXPECT_EQ(d.Caption(), "Antrag");
        EXPECT_NE(::SendMessage(d.Window(), WM_GETICON, ICON_SMALL, 0), 0);
        EXPECT_EQ(d.Text(IDOK), "Send");
        EXPECT_EQ(d.Text(IDCANCEL), "Cancel");
        EXPECT_EQ(d.Text(9), "Help");
        EXPECT_EQ(d.Text(1107), "Clear");
        EXPECT_EQ(TabTitle(d, 0), "Allgemein");
        EXPECT_EQ(TabTitle(d, 1), "Phone Numbers");
        EXPECT_EQ(TabTitle(d, 2), "Custom");
        EXPECT_EQ(TabTitle(d, 3), "Organization");
        // rfind with position 0 looks at the start only, so the result is 0 exactly when the label
        // begins with the text; what follows it is left open.
        EXPECT_EQ(d.Text(kLabel + 0).rfind("&Address", 0), 0u) << d.Text(kLabel + 0);
        // Letters are not given out in row order: Country in row 4 gets the o, and "Code postal"
        // in row 3 then finds c and o taken and gets the d.
        EXPECT_EQ(d.Text(kLabel + 4).rfind("C&ountry", 0), 0u) << d.Text(kLabel + 4);
        EXPECT_EQ(d.Text(kLabel + 3).rfind("Co&de postal", 0), 0u) << d.Text(kLabel + 3);
        EXPECT_EQ(d.Text(kLabel + 28).rfind("&Manager", 0), 0u) << d.Text(kLabel + 28);
        // The d is used again although "Code postal" has it: the two labels are on different tabs
        // and never show together.
        EXPECT_EQ(d.Text(kLabel + 29).rfind("&Direct Reports", 0), 0u) << d.Text(kLabel + 29);
        ExpectRowsShown(d, 0, 9);
        EXPECT_TRUE(d.Screenshot(Screenshot("preview_change_form")));

        // The order jumps about and returns to tabs 3 and 0, so that rows have to be hidden and
        // shown again in both directions.
        const struct {
            int tab, first, last;
        } tabs[] = {{3, 28, 29}, {1, 10, 17}, {2, 18, 27}, {3, 28, 29}, {0, 0, 9}};
        for (const auto& tab : tabs) {
            SCOPED_TRACE("tab " + std::to_string(tab.tab));
            d.SelectTab(kFormTabs, tab.tab);
            ExpectRowsShown(d, tab.first, tab.last);
        }
        d.SelectTab(kFormTabs, 3);
        EXPECT_TRUE(d.Screenshot(Screenshot("preview_change_form_organization")));
        d.Click(IDOK);
    });
    // Unsaved edits stay edits: Cancel still asks.
    m_automation.ExpectMessageBox(
        {"Save changes to ENGLISH.INI ?", std::nullopt, MB_YESNOCANCEL, MB_ICONQUESTION, IDNO});
    // Exit code 1 and the old "General" in the file show that the preview took "Allgemein" from
    // the page without saving it.
    EXPECT_EQ(Run(""), 1);
    EXPECT_EQ(Value(kEnglishFile, "FORM", "GeneralTab"), "General");
}

TEST_F(FormPreviewTest, TheValidationFormPutsAPlaceholderForTheUserNameInItsCaptionOnce) {
    // The texts have the placeholder's mark once, twice and not at all; with two, the second stays
    // as it is.
    const struct {
        const char* text;
        const char* caption;
    } cases[] = {
        {"Authorize changes for %s", "Authorize changes for <user name>"},
        {"%s: %s", "<user name>: %s"},
        {"Authorization", "Authorization"},
    };
    // One sheet, one preview for each text of the table.
    m_automation.OnDialog("Language Manager v3.0*", [&](DialogDriver& d) {
        d.SelectTab(kSheetTabs, 3);
        // Row 5 of this page is the heading that the form shows in control 1052.
        d.SetText(IDC_ROW_VALUE + 5, "Ja");
        for (const auto& c : cases) {
            d.SetText(IDC_ROW_VALUE + 0, c.text);
            d.Click(IDC_PREVIEW_BUTTON);
        }
        d.Click(IDOK);
    });
    // Registered in the order of the table, because the sheet's clicks meet the previews in that
    // order.
    for (const auto& c : cases) {
        m_automation.ExpectPopupMenu(ID_PREVIEW_VALIDATION_FORM);
        // The handler runs after this loop has ended. Capturing c by reference still works because
        // c refers to an element of cases, which lives until the test returns; a loop variable
        // holding a copy would be gone.
        m_automation.OnDialog(kValidationForm, [&](DialogDriver& d) {
            EXPECT_EQ(d.Caption(), c.caption) << c.text;
            EXPECT_NE(::SendMessage(d.Window(), WM_GETICON, ICON_SMALL, 0), 0);
            EXPECT_EQ(d.Text(IDOK), "OK");
            EXPECT_EQ(d.Text(IDCANCEL), "Cancel");
            EXPECT_EQ(d.Text(9), "Help");
            EXPECT_EQ(d.Text(5), "Comments...");
            EXPECT_EQ(d.Text(4), "Reject All");
            EXPECT_EQ(d.Text(1052), "Ja");
            EXPECT_EQ(d.Text(1053), "Property");
            EXPECT_EQ(d.Text(1054), "Value");
            // No data: the rows stay as the template has them.
            EXPECT_EQ(d.Text(1011), "");
            EXPECT_EQ(d.Text(1008), "");
            // One picture is enough. The comparison of addresses picks the first case and also
            // depends on c being a reference.
            if (&c == &cases[0])
                EXPECT_TRUE(d.Screenshot(Screenshot("preview_validation_form")));
            d.Close();
        });
    }
    // OK saves what the page holds at the end, which is the text of the last case.
    EXPECT_EQ(Run(""), 0);
    EXPECT_EQ(Value(kEnglishFile, "FORM", "AuthorizationFormDisplay"), "Authorization");
}

TEST_F(FormPreviewTest, ThePreviewButtonSitsUnderTheTabsBesideOkAfterThePage) {
    m_automation.OnDialog("Language Manager v3.0*", [](DialogDriver& d) {
        HWND button = d.Item(IDC_PREVIEW_BUTTON);
        // The page is a child window of the sheet, found here as the parent of one of its own row
        // controls.
        HWND page = ::GetParent(d.Item(IDC_ROW_KEY));
        // Tabbing leaves the page for the button.
        EXPECT_EQ(::GetWindow(button, GW_HWNDPREV), page);
        CRect buttonRect, okRect, tabsRect;
        ::GetWindowRect(button, buttonRect);
        ::GetWindowRect(d.Item(IDOK), okRect);
        ::GetWindowRect(d.Item(kSheetTabs), tabsRect);
        // The left edge comes from the tab control; the height on the sheet and the size come from
        // OK.
        EXPECT_EQ(buttonRect.left, tabsRect.left);
        EXPECT_EQ(buttonRect.top, okRect.top);
        EXPECT_EQ(buttonRect.Width(), okRect.Width());
        EXPECT_EQ(buttonRect.Height(), okRect.Height());
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(Run(""), 1);
}

TEST_F(FormPreviewTest, AMenuClosedWithoutAChoiceShowsNoPreview) {
    m_automation.OnDialog("Language Manager v3.0*", [](DialogDriver& d) {
        d.Click(IDC_PREVIEW_BUTTON);
        d.Click(IDCANCEL);
    });
    // The 0 stands for a menu closed without a command. No handler for a preview is registered, so
    // one that opened would be unexpected.
    m_automation.ExpectPopupMenu(0);
    EXPECT_EQ(Run(""), 1);
    EXPECT_TRUE(m_automation.Failures().empty());
}

// The pages' entries go over the table; the entries that no page shows keep the defaults.
TEST_F(FormPreviewTest, CopyPagesToTableLeavesTheEntriesOfNoPageAtTheirDefaults) {
    CVLTextsApp app;
    CPage pages[CVLTextsSheet::kPageCount];
    // The sheet is never shown in this test; filling and copying are called on it directly.
    CVLTextsSheet sheet("Texts", app, {&pages[0], &pages[1], &pages[2], &pages[3], &pages[4]});
    CLanguageStrings edited;
    // Each entry gets a text of its own, so one that lands at a wrong index is noticed: entry 7
    // must come back as "text 7".
    for (int index = 0; index < CLanguageStrings::kCount; ++index)
        edited.SetText(index, "text " + std::to_string(index));
    sheet.FillPages(edited);

    // A new table holds the defaults, and these remain wherever no page writes over them.
    CLanguageStrings table;
    sheet.CopyPagesToTable(table);
    const CLanguageStrings defaults;
    for (int index = 0; index < CLanguageStrings::kCount; ++index) {
        bool onNoPage = index == 59 || index == 71 || index == 72;
        EXPECT_EQ(std::string(table.GetText(index)),
                  onNoPage ? std::string(defaults.GetText(index)) : "text " + std::to_string(index))
            << index;
    }
}

// A translation whose texts are far longer than the English ones: every label of the first tab
// is cut to fit its control with its accelerator kept apart from the others', and the texts
// that are not fitted (captions, tabs, buttons) are shown whole.
TEST_F(FormPreviewTest, PreviewsOfALanguageWithLongTextsFitTheLabelsAndShowTheRestWhole) {
    // Entries that are not put into this file are missing from it, and the pages show such entries
    // empty.
    const std::string file = std::string(kShare1) + "GERMAN.INI";
    const CLanguageStrings defaults;
    // The ASSERT returns from this lambda only: a failed write fails the test, but the lines after
    // the call still run.
    auto put = [&](int index, const std::string& text) {
        ASSERT_TRUE(WritePrivateProfileString(defaults.GetSection(index), defaults.GetKey(index),
                                              text.c_str(), file.c_str()));
    };
    const std::string longCaption =
        "Antrag auf Änderung der Eigenschaften im Verzeichnis des Unternehmens";
    const std::string longTab = "Allgemeine Angaben zur Person und zum Arbeitsplatz";
    const std::string longComments = "Kommentare und Begründungen hinzufügen...";
    put(0, longCaption);
    put(8, longTab);
    put(1, "Genehmigung der beantragten Änderungen für den Benutzer %s im Verzeichnis");
    put(61, longComments);
    std::vector<std::string> labels;
    for (int index : {31, 32, 33, 35, 34, 36, 37, 39, 38, 40}) {
        labels.push_back("Sehr lange Bezeichnung Nummer " + std::to_string(index) +
                         " für ein Feld des Verzeichnisses");
        put(index, labels.back());
    }

    m_automation.OnDialog("Language Manager v3.0 - [GERMAN]", [](DialogDriver& d) {
        d.Click(IDC_PREVIEW_BUTTON);
        d.Click(IDC_PREVIEW_BUTTON);
        d.Click(IDCANCEL);
    });
    // The first click on the button gets the change form and the second the validation form. Each
    // handler below names its dialog by template number.
    m_automation.ExpectPopupMenu(ID_PREVIEW_CHANGE_FORM);
    m_automation.ExpectPopupMenu(ID_PREVIEW_VALIDATION_FORM);
    m_automation.OnDialog(kChangeForm, [&](DialogDriver& d) {
        EXPECT_EQ(d.Caption(), longCaption);
        EXPECT_EQ(TabTitle(d, 0), longTab);
        // Collects the letters used so far in upper case, since accelerators ignore case. The ten
        // labels begin alike, so simply taking the first letter would give S every time.
        std::string accelerators;
        for (int row = 0; row < 10; ++row) {
            const std::string label = d.Text(kLabel + row);
            SCOPED_TRACE(label);
            EXPECT_TRUE(label.ends_with("... :"));
            // The full texts have more than 60 characters, so a label under 40, its mark included,
            // has really been cut.
            EXPECT_LT(label.size(), 40u);
            const std::size_t mark = label.find('&');
            ASSERT_NE(mark, std::string::npos);
            ASSERT_LT(mark + 1, label.size());
            const char letter = static_cast<char>(std::toupper(label[mark + 1]));
            EXPECT_EQ(accelerators.find(letter), std::string::npos) << "taken twice: " << letter;
            accelerators += letter;
        }
        EXPECT_TRUE(d.Screenshot(Screenshot("preview_long_texts_change_form")));
        d.Close();
    });
    m_automation.OnDialog(kValidationForm, [&](DialogDriver& d) {
        EXPECT_EQ(d.Caption(),
                  "Genehmigung der beantragten Änderungen für den Benutzer "
                  "<user name> im Verzeichnis");
        EXPECT_EQ(d.Text(5), longComments);
        EXPECT_TRUE(d.Screenshot(Screenshot("preview_long_texts_validation_form")));
        d.Close();
    });
    // Nothing was edited: Cancel asks nothing, and nothing counts as saved.
    EXPECT_EQ(Run("/language=GERMAN /servers=EXSRV1"), 1);
    // The file keeps the whole text: the cut is made for the preview alone.
    EXPECT_EQ(Value(file, "FORM", defaults.GetKey(31)), labels[0]);
}

}  // namespace
}  // namespace vl::texts::testing
