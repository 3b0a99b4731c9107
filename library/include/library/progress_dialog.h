// The modal progress dialogs of setup (CDlgProgress, template 992) and of remote configuration
// (CDlgRemoteProgress, template 129), and the run of a worker behind one of them. The worker
// does the long work and reaches the dialog only through its window; Cancel only asks it to
// stop, and it notices at its next step. The templates are in progress_dialogs.rc, which the
// programs' resource scripts include.
#pragma once

#include <mfc/dialog.h>
#include <win32/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vl::library {

inline constexpr UINT IDD_PROGRESS = 992;
inline constexpr int IDC_PROGRESS_BAR = 1007;
inline constexpr int IDC_PROGRESS_STATUS = 1010;
inline constexpr UINT IDD_REMOTE_PROGRESS = 129;
inline constexpr int IDC_REMOTE_PROGRESS_STATUS = 1062;
inline constexpr int IDC_REMOTE_PROGRESS_BAR = 1063;

// How long a worker waits for its dialog's window before it gives up: the window comes within
// moments of DoModal, so this wait ends only when the dialog could not be made.
inline constexpr DWORD kProgressReadyTimeout = 30'000;

// What both dialogs share: the continue flag, which the main thread clears and the worker reads,
// and the event that says the window exists.
class CProgressDialogBase : public CDialog {
public:
    ~CProgressDialogBase() override;

    // TRUE once the window exists; FALSE when it did not come within the time or its modal
    // run is over without it.
    bool WaitUntilShown(DWORD timeout = kProgressReadyTimeout) const;
    bool Continuing() const { return m_continue.load(); }
    // Ends the modal loop with IDCANCEL; from the worker thread too. It only posts the end, so a
    // worker never waits for a main thread that may itself be waiting for the worker, and an end
    // that comes after the loop is over finds no window and does nothing.
    void EndFromWorker();

    void SetStatus(const std::string& text);
    // Position 0, range 0 to count (a 16-bit value), step 1.
    void SetRange(int count);

    BOOL OnInitDialog() override;

    // Clears the continue flag; it never goes back.
    void StopContinuing() { m_continue.store(false); }
    // The modal run is over: waits for the window end.
    void MarkEnded();
    // Whether the modal run is over; the worker's changes to the window then do nothing.
    bool HasEnded() const;

protected:
    CProgressDialogBase(UINT templateId, int statusId, int barId, CWnd* parent);
    void StepBar();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Carries out change on the window's thread and waits for it, while the window lasts; from
    // then on, and for a change still waiting then, it does nothing.
    void OnWindow(std::function<void()> change);

    int m_statusId;
    int m_barId;

private:
    void ApplyWindowChanges();
    // The window is going: no change reaches it any more, and no worker waits for one.
    void CloseWindowChanges();

    std::atomic<bool> m_continue{true};
    HANDLE m_ready;
    HANDLE m_ended;
    // What the worker reaches the window through. It never waits for the window's thread by a
    // sent message, which that thread would no longer serve once the modal loop is over: it
    // posts its change and waits here, and the window's end wakes it.
    std::mutex m_windowMutex;
    std::condition_variable m_windowChanged;
    HWND m_window = nullptr;  // set while the window exists
    bool m_windowClosed = false;
    std::thread::id m_windowThread;
    std::deque<std::function<void()>> m_changes;
    std::uint64_t m_changesPosted = 0;
    std::uint64_t m_changesApplied = 0;
};

class CDlgProgress : public CProgressDialogBase {
public:
    explicit CDlgProgress(CWnd* parent = nullptr);
    // FALSE after Cancel, and the bar stays; otherwise k steps and TRUE.
    BOOL Step(int count);
    // Asks the worker to stop: Cancel disabled, the cancel text, the bar hidden. The dialog
    // stays until the worker ends it.
    void OnCancel() override;
};

class CDlgRemoteProgress : public CProgressDialogBase {
public:
    explicit CDlgRemoteProgress(CWnd* parent = nullptr);
    // One step, also after Cancel; the continue flag.
    BOOL StepIt();
    void OnCancel() override;
};

// Runs work on a worker thread while the dialog is shown modally, ends the dialog when the work
// returns, and joins the worker before it returns, so that the dialog outlives every use the
// worker makes of it. The work waits for the window itself (WaitUntilShown) when it needs it.
// FALSE when the dialog could not be shown: the work has then been told to stop (Continuing is
// FALSE) and has ended.
[[nodiscard]] bool RunBehindProgress(CProgressDialogBase& dialog,
                                     const std::function<void()>& work);

}  // namespace vl::library
