/*
 * Checks how message boxes are matched with queued expectations, which caption they get, and what
 * happens when a box is unexpected or differs. An expectation gives text, caption, buttons, icon
 * and answer, and must be queued before the call that shows the box. Mismatches are recorded as
 * failures, which the tests collect with TakeFailures.
 */
#include "mfc/message_box.h"
#include "mfc/win_app.h"
#include "mfc/wnd.h"
#include "window_fixture.h"
#include "window_test_resources.h"

#include <gtest/gtest.h>

namespace {

using MessageBoxTest = vl::mfc::testing::WindowTest;

TEST_F(MessageBoxTest, ABoxIsAnsweredByTheExpectedOne) {
    CWinApp app("Vellora Setup v3.0");
    m_automation.ExpectMessageBox({"Remove the earlier installation?", "Vellora Setup v3.0",
                                   MB_YESNO, MB_ICONEXCLAMATION, IDYES});
    // An empty optional accepts anything, so the stop icon of the second box needs no mention. The
    // expectations are used in the order queued.
    m_automation.ExpectMessageBox(
        {std::nullopt, std::nullopt, MB_ABORTRETRYIGNORE, std::nullopt, IDIGNORE});
    EXPECT_EQ(AfxMessageBox("Remove the earlier installation?", MB_YESNO | MB_ICONEXCLAMATION),
              IDYES);
    EXPECT_EQ(AfxMessageBox("The step failed.", MB_ABORTRETRYIGNORE | MB_ICONSTOP), IDIGNORE);
    EXPECT_EQ(m_automation.MessageBoxesShown(),
              (std::vector<std::string>{"Vellora Setup v3.0: Remove the earlier installation?",
                                        "Vellora Setup v3.0: The step failed."}));
}

TEST_F(MessageBoxTest, TheCaptionIsTheApplicationsNameOrError) {
    CWinApp app("Authorize Changes");
    m_automation.ExpectMessageBox({"a", "Authorize Changes", MB_OK, 0, IDOK});
    m_automation.ExpectMessageBox({"b", "Error", MB_OK, 0, IDOK});
    m_automation.ExpectMessageBox({"c", "Own", MB_OK, 0, IDOK});
    m_automation.ExpectMessageBox(
        {"A prompt from the resources.", "Authorize Changes", MB_OK, 0, IDOK});
    CWnd window;
    // Without a caption argument the class's function takes the application's name, whereas the
    // plain API below shows "Error" for a null caption.
    EXPECT_EQ(window.MessageBox("a"), IDOK);
    EXPECT_EQ(MessageBox(nullptr, "b", nullptr, MB_OK), IDOK);
    EXPECT_EQ(MessageBox(nullptr, "c", "Own", MB_OK), IDOK);
    // This overload takes a string resource id and shows the text loaded from it.
    EXPECT_EQ(AfxMessageBox(IDS_VALUE_PROMPT), IDOK);
}

TEST_F(MessageBoxTest, AnUnexpectedBoxFailsAndIsCancelled) {
    struct Case {
        UINT type;
        int answer;
    };
    // The answer is Cancel where the box has that button; otherwise it is OK, No or Abort.
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDCANCEL},
        {MB_YESNO, IDNO},
        {MB_YESNOCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_RETRYCANCEL, IDCANCEL},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(MessageBox(nullptr, "Surprise", "Test", test.type), test.answer) << test.type;
        // Taking the failures also empties the record, so each round sees exactly one.
        std::vector<std::string> failures = TakeFailures();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0], "unexpected message box \"Test\": \"Surprise\"");
    }
}

TEST_F(MessageBoxTest, ABoxOtherThanExpectedFailsButTakesTheAnswer) {
    m_automation.ExpectMessageBox({"Saved.", "Test", MB_OK, MB_ICONINFORMATION, IDOK});
    // Only the icon differs: MB_ICONINFORMATION is 64 and MB_ICONSTOP is 16, the numbers in the
    // failure text.
    EXPECT_EQ(MessageBox(nullptr, "Saved.", "Test", MB_OK | MB_ICONSTOP), IDOK);
    std::vector<std::string> failures = TakeFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("icon 64 (not 16)"), std::string::npos) << failures[0];
    // An answer the box has no button for is a failure too.
    m_automation.ExpectMessageBox({std::nullopt, std::nullopt, std::nullopt, std::nullopt, IDYES});
    // IDYES cannot come from a box with only an OK button, so the caller gets IDOK.
    EXPECT_EQ(MessageBox(nullptr, "Saved.", "Test", MB_OK), IDOK);
    EXPECT_EQ(TakeFailures().size(), 1u);
}

}  // namespace
