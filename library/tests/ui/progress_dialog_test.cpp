#include "library/progress_dialog.h"

#include "library_ui_world.h"

#include <mfc/window_api.h>
#include <mfc/window_messages.h>
#include <win32/handles.h>
#include <win32/sync.h>
#include <win32/time.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace vl::library {
namespace {

using vl::ui::DialogDriver;

constexpr DWORD kBound = 10'000;

class ProgressDialogTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(m_automation.Failures(), std::vector<std::string>{});
        EXPECT_EQ(m_automation.Unused(), std::vector<std::string>{});
    }

    static int Position(CProgressDialogBase& dialog, int barId) {
        return static_cast<int>(dialog.SendDlgItemMessage(barId, PBM_GETPOS, 0, 0));
    }

    vl::ui::Automation m_automation;
};

// A worker inside a long call that the test lets go of.
struct LongCall {
    LongCall()
        : inside(CreateEvent(nullptr, TRUE, FALSE, nullptr)),
          release(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}
    ~LongCall() {
        CloseHandle(inside);
        CloseHandle(release);
    }
    void Run() {
        SetEvent(inside);
        WaitForSingleObject(release, kBound);
    }
    HANDLE inside;
    HANDLE release;
};

TEST_F(ProgressDialogTest, AWorkerThatEndsNormallyEndsTheDialogAfterItsSteps) {
    m_automation.OnDialog(IDD_PROGRESS, [](DialogDriver& d) {
        EXPECT_EQ(d.Caption(), "Vellora Setup v3.0");
        d.Wait();
    });
    CDlgProgress dialog;
    int position = -1;
    bool aborted = false;
    ASSERT_TRUE(RunBehindProgress(dialog, [&] {
        ASSERT_TRUE(dialog.WaitUntilShown());
        dialog.SetStatus("Installing on EXSRV1...");
        dialog.SetRange(3);
        for (int step = 0; step < 3 && !aborted; ++step)
            aborted = !dialog.Step(1);
        position = Position(dialog, IDC_PROGRESS_BAR);
    }));
    EXPECT_FALSE(aborted);
    EXPECT_EQ(position, 3);
}

TEST_F(ProgressDialogTest, ARangeBeyondSixteenBitsIsHeldAtItsTop) {
    m_automation.OnDialog(IDD_PROGRESS, [](DialogDriver& d) { d.Wait(); });
    CDlgProgress dialog;
    LRESULT top = 0;
    ASSERT_TRUE(RunBehindProgress(dialog, [&] {
        ASSERT_TRUE(dialog.WaitUntilShown());
        dialog.SetRange(70'000);
        top = dialog.SendDlgItemMessage(IDC_PROGRESS_BAR, PBM_GETRANGE, FALSE, 0);
    }));
    EXPECT_EQ(top, 0xFFFF);
}

TEST_F(ProgressDialogTest, CancelDuringALongCallShowsAtOnceAndEndsAtTheNextStep) {
    LongCall call;
    m_automation.OnDialog(IDD_PROGRESS, [&](DialogDriver& d) {
        ASSERT_EQ(WaitForSingleObject(call.inside, kBound), WAIT_OBJECT_0);
        d.Click(IDCANCEL);
        EXPECT_EQ(d.Text(IDC_PROGRESS_STATUS), "Processing cancel message, please wait...");
        EXPECT_FALSE(IsWindowVisible(d.Item(IDC_PROGRESS_BAR)));
        EXPECT_FALSE(IsWindowEnabled(d.Item(IDCANCEL)));
        // Cancel only asks: the dialog stays until the worker ends it.
        EXPECT_TRUE(IsWindow(d.Window()));
        d.Screenshot(testing::ScreenshotFile("progress_cancelling"));
        SetEvent(call.release);
        d.Wait();
    });
    CDlgProgress dialog;
    int before = -1, after = -1, steps = 0;
    bool aborted = false;
    ASSERT_TRUE(RunBehindProgress(dialog, [&] {
        ASSERT_TRUE(dialog.WaitUntilShown());
        for (; steps < 10; ++steps) {
            // The long call comes first: the script holds the window's thread until it is in it.
            call.Run();
            if (steps == 0)
                dialog.SetRange(10);
            before = Position(dialog, IDC_PROGRESS_BAR);
            if (!dialog.Step(1)) {
                aborted = true;
                break;
            }
        }
        after = Position(dialog, IDC_PROGRESS_BAR);
    }));
    EXPECT_TRUE(aborted);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(dialog.Continuing());
}

TEST_F(ProgressDialogTest, TheRemoteDialogStillStepsAfterCancelButSaysStop) {
    LongCall call;
    m_automation.OnDialog(IDD_REMOTE_PROGRESS, [&](DialogDriver& d) {
        EXPECT_EQ(d.Caption(), "Remote Configuration");
        ASSERT_EQ(WaitForSingleObject(call.inside, kBound), WAIT_OBJECT_0);
        d.Click(IDCANCEL);
        EXPECT_EQ(d.Text(IDC_REMOTE_PROGRESS_STATUS),
                  "Processing Cancel Message... Please Wait...");
        EXPECT_FALSE(IsWindowVisible(d.Item(IDC_REMOTE_PROGRESS_BAR)));
        SetEvent(call.release);
        d.Wait();
    });
    CDlgRemoteProgress dialog;
    BOOL stepped = TRUE;
    int position = -1;
    ASSERT_TRUE(RunBehindProgress(dialog, [&] {
        ASSERT_TRUE(dialog.WaitUntilShown());
        call.Run();
        dialog.SetRange(5);
        stepped = dialog.StepIt();
        position = Position(dialog, IDC_REMOTE_PROGRESS_BAR);
    }));
    EXPECT_FALSE(stepped);
    EXPECT_EQ(position, 1);
}

TEST_F(ProgressDialogTest, ADialogEndedByOtherMeansStopsItsWorkerAtItsNextStep) {
    HANDLE inside = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_automation.OnDialog(IDD_PROGRESS, [&](DialogDriver& d) {
        ASSERT_EQ(WaitForSingleObject(inside, kBound), WAIT_OBJECT_0);
        d.End(IDCANCEL);
    });
    BOOL stepped = TRUE;
    {
        CDlgProgress dialog;
        ASSERT_TRUE(RunBehindProgress(dialog, [&] {
            ASSERT_TRUE(dialog.WaitUntilShown());
            SetEvent(inside);
            // A long call that outlasts the dialog's window.
            for (DWORD waited = 0; dialog.Continuing() && waited < kBound; ++waited)
                Sleep(1);
            // The worker is joined before the dialog object goes, so this use is safe.
            stepped = dialog.Step(1);
        }));
    }
    EXPECT_FALSE(stepped);
    CloseHandle(inside);
}

// A worker that keeps changing its dialog while something else ends it: its changes after the
// end must neither wait for a window's thread that no longer serves the dialog nor touch the
// window. A hang here is the fault, so a watchdog turns one into a failure.
TEST_F(ProgressDialogTest, AWorkerStillChangingItsDialogAtTheEndNeitherHangsNorTouchesIt) {
    enum class Ending { Script, CancelThenScript };
    struct Case {
        UINT templateId;
        Ending ending;
    };
    const Case cases[] = {
        {IDD_PROGRESS, Ending::Script},
        {IDD_PROGRESS, Ending::CancelThenScript},
        {IDD_REMOTE_PROGRESS, Ending::Script},
        {IDD_REMOTE_PROGRESS, Ending::CancelThenScript},
    };
    constexpr int kRounds = 50;
    std::atomic<bool> finished{false};
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::thread watchdog([&] {
        if (WaitForSingleObject(done, 60'000) != WAIT_OBJECT_0 && !finished) {
            std::fprintf(stderr, "a worker hung on a progress dialog that had ended\n");
            std::abort();
        }
    });
    for (const Case& c : cases) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE("template " + std::to_string(c.templateId) + ", round " +
                         std::to_string(round));
            // The worker changes the dialog from its first moment on, so the end comes in the
            // middle of its changes.
            m_automation.OnDialog(c.templateId, [&](DialogDriver& d) {
                if (c.ending == Ending::CancelThenScript)
                    d.Click(IDCANCEL);
                d.End(IDCANCEL);
            });
            std::unique_ptr<CProgressDialogBase> dialog;
            if (c.templateId == IDD_PROGRESS)
                dialog = std::make_unique<CDlgProgress>();
            else
                dialog = std::make_unique<CDlgRemoteProgress>();
            int changes = 0;
            ASSERT_TRUE(RunBehindProgress(*dialog, [&] {
                ASSERT_TRUE(dialog->WaitUntilShown());
                // Goes on past Cancel and past the end of the modal loop, until told to stop.
                for (; changes < 1'000'000 && dialog->Continuing(); ++changes) {
                    dialog->SetStatus("Step " + std::to_string(changes));
                    dialog->SetRange(changes % 100);
                    if (auto* setup = dynamic_cast<CDlgProgress*>(dialog.get()))
                        setup->Step(1);
                    else
                        static_cast<CDlgRemoteProgress*>(dialog.get())->StepIt();
                }
                // And once more after the run told it to stop.
                dialog->SetStatus("Done");
                dialog->EndFromWorker();
            }));
            EXPECT_TRUE(dialog->HasEnded());
        }
    }
    finished = true;
    SetEvent(done);
    watchdog.join();
    CloseHandle(done);
}

// A dialog whose template is missing: the wait for its window ends as soon as its modal run is
// over, and the run reports it.
class CMissingProgress : public CProgressDialogBase {
public:
    CMissingProgress() : CProgressDialogBase(4242, 1, 2, nullptr) {}
};

TEST_F(ProgressDialogTest, ADialogThatCannotBeShownEndsTheWaitAndIsReported) {
    CMissingProgress dialog;
    bool shown = true;
    EXPECT_FALSE(RunBehindProgress(dialog, [&] { shown = dialog.WaitUntilShown(); }));
    EXPECT_FALSE(shown);
    EXPECT_FALSE(dialog.Continuing());
}

}  // namespace
}  // namespace vl::library
