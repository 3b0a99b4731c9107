/*
 * Runs a modal dialog on the test's thread while a worker sets one of its fields, shows a message
 * box and closes it. An event set in OnInitDialog holds the worker back until the window exists.
 */
#include "mfc/dialog.h"
#include "mfc/message_box.h"
#include "mfc/win_thread.h"
#include "win32/handles.h"
#include "win32/sync.h"
#include "window_fixture.h"
#include "window_test_resources.h"

#include <gtest/gtest.h>

namespace {

using vl::ui::DialogDriver;
using WorkerTest = vl::mfc::testing::WindowTest;

// A progress dialog's protocol: the worker waits until the dialog exists, reaches it only
// through its window, and ends it as its last action.
class CProgressLike : public CDialog {
public:
    // A manual-reset event that starts unset: once set it stays set, so the worker gets through
    // even if it begins waiting late.
    CProgressLike() : CDialog(IDD_DATA), m_ready(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}
    ~CProgressLike() override { CloseHandle(m_ready); }

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetEvent(m_ready);
        return TRUE;
    }

    HANDLE m_ready;
    int m_answer = 0;
};

UINT Work(LPVOID parameter) {
    auto* dialog = static_cast<CProgressLike*>(parameter);
    WaitForSingleObject(dialog->m_ready, INFINITE);
    dialog->SetDlgItemText(IDC_NAME, "Connecting to EXSRV1...");
    dialog->m_answer = AfxMessageBox("Could not connect.", MB_RETRYCANCEL | MB_ICONSTOP);
    // The dialog lives on the test's stack and DoModal may return after this, so m_answer is
    // stored first and the dialog is not touched again.
    dialog->EndDialog(IDCANCEL);
    return 0;
}

TEST_F(WorkerTest, AWorkerReachesTheDialogThroughItsWindowAndEndsIt) {
    CProgressLike dialog;
    m_automation.ExpectMessageBox(
        {"Could not connect.", std::nullopt, MB_RETRYCANCEL, MB_ICONSTOP, IDRETRY});
    m_automation.OnDialog(IDD_DATA, [](DialogDriver& d) { d.Wait(); });
    ASSERT_NE(AfxBeginThread(&Work, &dialog), nullptr);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_answer, IDRETRY);
}

}  // namespace
