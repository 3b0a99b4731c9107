/*
 * Runs the language dialog for real, with a handler queued for each DoModal before it is called.
 * The handlers act as the user inside the modal loop, and the checks after it read m_language,
 * which carries the preset in and the choice out.
 */
#include "remote/language_dialog.h"

#include "remote/language_dialog_resources.h"

#include "mfc/list_controls.h"
#include "mfc/message_box.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using vl::ui::DialogDriver;

class LanguageDialogTest : public vl::mfc::testing::WindowTest {};

TEST_F(LanguageDialogTest, ListsTheLanguagesSortedAndReturnsThePresetOneOnOk) {
    std::vector<std::string> names;
    m_automation.OnDialog(IDD_LANGUAGE, [&](DialogDriver& d) {
        EXPECT_EQ(d.Caption(), "Select a language");
        auto* list = static_cast<CComboBox*>(CWnd::FromHandle(d.Item(IDC_LANGUAGE_LIST)));
        for (int i = 0; i < list->GetCount(); ++i) {
            CString name;
            list->GetLBText(i, name);
            names.emplace_back(name);
        }
        // A combo box's text is its selected entry, so this shows that the preset was selected
        // after the list had been filled.
        EXPECT_EQ(d.Text(IDC_LANGUAGE_LIST), "GERMAN");
        d.Click(IDOK);
    });
    CDlgLanguage dialog;
    dialog.m_language = "GERMAN";
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(std::string(dialog.m_language), "GERMAN");
    // ASSERT, not EXPECT: front() below is undefined on an empty vector.
    ASSERT_EQ(names.size(), 48u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.front(), "AFRIKAANS");
}

TEST_F(LanguageDialogTest, AChoiceIsTakenOnOkAndCancelKeepsTheCallersLanguage) {
    m_automation.OnDialog(IDD_LANGUAGE, [](DialogDriver& d) {
        d.Choose(IDC_LANGUAGE_LIST, "FRENCH");
        d.Click(IDOK);
    });
    // Handlers for the same dialog are used in the order queued: FRENCH goes to the first DoModal,
    // DUTCH to the second.
    m_automation.OnDialog(IDD_LANGUAGE, [](DialogDriver& d) {
        d.Choose(IDC_LANGUAGE_LIST, "DUTCH");
        d.Click(IDCANCEL);
    });
    CDlgLanguage dialog;
    EXPECT_EQ(std::string(dialog.m_language), "ENGLISH");
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(std::string(dialog.m_language), "FRENCH");
    CDlgLanguage other;
    other.m_language = "SPANISH";
    EXPECT_EQ(other.DoModal(), IDCANCEL);
    // Cancel closes without the saving data exchange, so DUTCH never reaches the member.
    EXPECT_EQ(std::string(other.m_language), "SPANISH");
}

// A preset that is only the start of a name, or no name at all, selects nothing, and OK
// without a choice is refused instead of returning an empty language.
TEST_F(LanguageDialogTest, OnlyAWholeNameIsSelectedAndOkWithoutAChoiceIsRefused) {
    for (const char* preset : {"ENG", "KLINGON", ""}) {
        m_automation.OnDialog(IDD_LANGUAGE, [&](DialogDriver& d) {
            EXPECT_EQ(d.Text(IDC_LANGUAGE_LIST), "") << preset;
            // The refused OK leaves the modal loop running, so this same handler goes on to choose
            // ITALIAN.
            d.Click(IDOK);
            EXPECT_EQ(d.Caption(), "Select a language") << "still open";
            d.Choose(IDC_LANGUAGE_LIST, "ITALIAN");
            d.Click(IDOK);
        });
        // Queued once per preset, because only the first of the two OK clicks is refused.
        m_automation.ExpectMessageBox(
            {"Select a language from the list.", std::nullopt, MB_OK, MB_ICONEXCLAMATION, IDOK});
        CDlgLanguage dialog;
        dialog.m_language = preset;
        EXPECT_EQ(dialog.DoModal(), IDOK) << preset;
        EXPECT_EQ(std::string(dialog.m_language), "ITALIAN") << preset;
    }
}

}  // namespace
