// Pages given as module, template, dialog procedure and parameter: made as children of the
// sheet in the page's language, told each time they become the current tab, and applied and
// helped through the page object while their messages go to their procedure.
#include "mfc/procedure_page.h"
#include "mfc/window_api.h"
#include "win32/resource.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "window_fixture.h"
#include "window_test_resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vl::ui::DialogDriver;

constexpr WORD kEnglish = 0x409;
constexpr WORD kGerman = 0x407;
// The template has no French version, so this language exercises the fallback.
constexpr WORD kFrench = 0x40C;

// What the procedure saw, reached through the WM_INITDIALOG parameter.
struct ProcedureLog {
    // A test that checks knownAtInit must set this before the page is first shown.
    CProcedurePropertyPage* page = nullptr;
    bool knownAtInit = false;  // what the procedure calls back then finds the page
    int initialised = 0;
    int activations = 0;
    HWND window = nullptr;
    HWND parent = nullptr;
};

// Counts initialisations and activations for one page window. The log arrives only with
// WM_INITDIALOG, so it is stored in the window for all later messages.
INT_PTR CALLBACK LoggingProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* log = reinterpret_cast<ProcedureLog*>(lParam);
        SetWindowLongPtr(hwnd, DWLP_USER, lParam);
        ++log->initialised;
        // True only if the page object already holds this handle while WM_INITDIALOG is being
        // handled.
        log->knownAtInit = log->page && log->page->m_hWnd == hwnd;
        log->window = hwnd;
        log->parent = GetParent(hwnd);
        return TRUE;
    }
    // The stored pointer is null for messages that come before WM_INITDIALOG, hence the test
    // below.
    auto* log = reinterpret_cast<ProcedureLog*>(GetWindowLongPtr(hwnd, DWLP_USER));
    if (message == WM_CHILDACTIVATE && log)
        ++log->activations;
    // FALSE leaves the message to the dialog's default handling.
    return FALSE;
}

class CLoggedPage : public CProcedurePropertyPage {
public:
    // The page keeps the log's address as its dialog parameter, so the log has to outlive the
    // page's window; the tests declare it first.
    CLoggedPage(ProcedureLog& log, WORD language)
        : CProcedurePropertyPage(nullptr, MAKEINTRESOURCE(IDD_PROC_PAGE), &LoggingProc,
                                 reinterpret_cast<LPARAM>(&log), language, "Extension") {}
    BOOL m_accept = TRUE;
    int m_applied = 0;
    int m_helped = 0;
    BOOL OnApply() override {
        ++m_applied;
        return m_accept;
    }
    void OnHelp() override { ++m_helped; }
};

using ProcedurePageTest = vl::mfc::testing::WindowTest;

TEST_F(ProcedurePageTest, TheTemplateOfTheLanguageIsFoundAndAnyOtherFallsBack) {
    struct Case {
        WORD language;
        const char* caption;
    };
    // German and English find their own template; French and 0, which names no language, both end
    // at the English one.
    for (const Case& c : {Case{kGerman, "Prozedur"}, Case{kEnglish, "Procedure"},
                          Case{kFrench, "Procedure"}, Case{0, "Procedure"}}) {
        auto found = vl::mfc::FindDialogTemplateInLanguage(nullptr, MAKEINTRESOURCE(IDD_PROC_PAGE),
                                                           c.language);
        ASSERT_TRUE(found) << c.language;
        EXPECT_EQ(found->caption, c.caption) << c.language;
    }
    // The fallback covers a missing language but not a missing template, which gives nothing and
    // sets the last error.
    EXPECT_FALSE(vl::mfc::FindDialogTemplateInLanguage(nullptr, MAKEINTRESOURCE(999), kGerman));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(ProcedurePageTest, APageIsAChildOfTheSheetToldOfEachActivation) {
    CPropertyPage first(IDD_SHEET_ONE);
    ProcedureLog log;
    CLoggedPage page(log, kGerman);
    log.page = &page;
    CPropertySheet sheet("Procedure Sheet");
    sheet.AddPage(&first);
    sheet.AddPage(&page);
    // The script runs inside DoModal, so everything it captures must still exist when the sheet
    // opens.
    m_automation.OnDialog("Procedure Sheet", [&](DialogDriver& d) {
        EXPECT_EQ(log.initialised, 0);  // made when first shown
        d.SelectTab(AFX_IDC_TAB_CONTROL, 1);
        EXPECT_EQ(log.initialised, 1);
        EXPECT_TRUE(log.knownAtInit);
        EXPECT_EQ(log.parent, d.Window());
        EXPECT_EQ(page.m_hWnd, log.window);
        EXPECT_EQ(d.Text(IDC_PROC_TEXT), "Deutsch");
        // Being shown for the first time counts as an activation as well.
        EXPECT_EQ(log.activations, 1);
        // Leaving the tab and coming back adds one activation but no second initialisation, since
        // the window is kept.
        d.SelectTab(AFX_IDC_TAB_CONTROL, 0);
        d.SelectTab(AFX_IDC_TAB_CONTROL, 1);
        EXPECT_EQ(log.initialised, 1);
        EXPECT_EQ(log.activations, 2);
        // The page's changed state reaches the sheet's Apply button through the object.
        page.SetModified(TRUE);
        EXPECT_TRUE(IsWindowEnabled(d.Item(ID_APPLY_NOW)));
        // An accepted Apply calls OnApply once and clears the changed state, so the button is
        // disabled again.
        d.Apply();
        EXPECT_EQ(page.m_applied, 1);
        EXPECT_FALSE(IsWindowEnabled(d.Item(ID_APPLY_NOW)));
        d.Click(IDHELP);
        EXPECT_EQ(page.m_helped, 1);
        d.Click(IDCANCEL);
    });
    // The flag has to be set before DoModal builds the sheet, as the script clicks Help.
    sheet.m_psh.dwFlags |= PSH_HASHELP;
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    // The window went with the sheet, and the object let go of it.
    EXPECT_EQ(page.m_hWnd, nullptr);
    EXPECT_FALSE(IsWindow(log.window));
}

TEST_F(ProcedurePageTest, APageThatRefusesApplyKeepsTheSheetOpenOnIt) {
    CPropertyPage first(IDD_SHEET_ONE);
    ProcedureLog log;
    CLoggedPage page(log, kEnglish);
    page.m_accept = FALSE;
    CPropertySheet sheet("Procedure Sheet");
    // The refusing page comes first, so it is tab 0 and is activated once when the sheet opens.
    sheet.AddPage(&page);
    sheet.AddPage(&first);
    m_automation.OnDialog("Procedure Sheet", [&](DialogDriver& d) {
        EXPECT_EQ(d.Text(IDC_PROC_TEXT), "English");
        d.SelectTab(AFX_IDC_TAB_CONTROL, 1);
        // OK is clicked while tab 1 is current. The refusal brings tab 0 back, which makes the
        // second activation.
        d.Click(IDOK);
        EXPECT_TRUE(IsWindow(d.Window()));
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        EXPECT_EQ(log.activations, 2);
        page.m_accept = TRUE;
        d.Click(IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // OnApply ran once for the refused OK and once for the accepted one.
    EXPECT_EQ(page.m_applied, 2);
}

TEST_F(ProcedurePageTest, APageWithoutItsTemplateIsNotShown) {
    CPropertyPage first(IDD_SHEET_ONE);
    ProcedureLog log;
    CProcedurePropertyPage missing(nullptr, MAKEINTRESOURCE(999), &LoggingProc,
                                   reinterpret_cast<LPARAM>(&log), kEnglish, "Missing");
    CPropertySheet sheet("Procedure Sheet");
    sheet.AddPage(&first);
    sheet.AddPage(&missing);
    // The sheet cannot size a page without a template.
    EXPECT_EQ(sheet.DoModal(), -1);
    // The procedure was never called, so the failure came before any window of the page was made.
    EXPECT_EQ(log.initialised, 0);
}

}  // namespace
