// The progress dialogs and the worker run behind them.
#include "library/progress_dialog.h"

#include <mfc/window_messages.h>
#include <win32/handles.h>
#include <win32/sync.h>

#include <algorithm>
#include <thread>

namespace vl::library {

CProgressDialogBase::CProgressDialogBase(UINT templateId, int statusId, int barId, CWnd* parent)
    : CDialog(templateId, parent),
      m_statusId(statusId),
      m_barId(barId),
      m_ready(CreateEvent(nullptr, TRUE, FALSE, nullptr)),
      m_ended(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

CProgressDialogBase::~CProgressDialogBase() {
    if (m_ready)
        CloseHandle(m_ready);
    if (m_ended)
        CloseHandle(m_ended);
}

bool CProgressDialogBase::WaitUntilShown(DWORD timeout) const {
    if (!m_ready || !m_ended)
        return false;
    // The ready event comes first, so a dialog that was shown and has ended still counts.
    const HANDLE events[] = {m_ready, m_ended};
    return WaitForMultipleObjects(2, events, FALSE, timeout) == WAIT_OBJECT_0;
}

void CProgressDialogBase::MarkEnded() {
    CloseWindowChanges();
    if (m_ended)
        SetEvent(m_ended);
}

namespace {

// Posted by EndFromWorker, handled on the dialog's own thread.
constexpr UINT kEndFromWorker = WM_USER + 0x51;
// Posted by OnWindow: the worker's changes wait for the window's thread.
constexpr UINT kWindowChanges = WM_USER + 0x52;

}  // namespace

void CProgressDialogBase::EndFromWorker() {
    std::lock_guard lock(m_windowMutex);
    if (m_window)
        ::PostMessage(m_window, kEndFromWorker, 0, 0);
}

LRESULT CProgressDialogBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kEndFromWorker) {
        EndDialog(IDCANCEL);
        return 0;
    }
    if (message == kWindowChanges) {
        ApplyWindowChanges();
        return 0;
    }
    if (message == WM_DESTROY)
        CloseWindowChanges();
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CProgressDialogBase::OnInitDialog() {
    CDialog::OnInitDialog();
    ShowWindow(SW_SHOW);
    {
        std::lock_guard lock(m_windowMutex);
        if (!m_windowClosed) {
            m_window = GetSafeHwnd();
            m_windowThread = std::this_thread::get_id();
        }
    }
    SetEvent(m_ready);
    return TRUE;
}

bool CProgressDialogBase::HasEnded() const {
    return !m_ended || WaitForSingleObject(m_ended, 0) == WAIT_OBJECT_0;
}

void CProgressDialogBase::OnWindow(std::function<void()> change) {
    std::unique_lock lock(m_windowMutex);
    if (!m_window)
        return;
    if (std::this_thread::get_id() == m_windowThread) {
        // The window's own thread (Cancel) changes it at once.
        lock.unlock();
        change();
        return;
    }
    m_changes.push_back(std::move(change));
    std::uint64_t ticket = ++m_changesPosted;
    if (!::PostMessage(m_window, kWindowChanges, 0, 0)) {
        m_changes.clear();
        return;
    }
    m_windowChanged.wait(lock, [&] { return m_changesApplied >= ticket || !m_window; });
}

void CProgressDialogBase::ApplyWindowChanges() {
    std::deque<std::function<void()>> changes;
    {
        std::lock_guard lock(m_windowMutex);
        changes.swap(m_changes);
    }
    // On the window's thread, which alone closes the window: the changes still find it.
    for (const auto& change : changes)
        change();
    std::lock_guard lock(m_windowMutex);
    m_changesApplied += changes.size();
    m_windowChanged.notify_all();
}

void CProgressDialogBase::CloseWindowChanges() {
    std::lock_guard lock(m_windowMutex);
    m_window = nullptr;
    m_windowClosed = true;
    m_changes.clear();
    m_windowChanged.notify_all();
}

void CProgressDialogBase::SetStatus(const std::string& text) {
    OnWindow([this, text] { SetDlgItemText(m_statusId, text.c_str()); });
}

void CProgressDialogBase::SetRange(int count) {
    // The range is a 16-bit count: a larger one is held at its top rather than wrapped. The
    // 32-bit message carries it whole, where the short one would read it as negative.
    WORD top = static_cast<WORD>(std::clamp(count, 0, 0xFFFF));
    OnWindow([this, top] {
        SendDlgItemMessage(m_barId, PBM_SETPOS, 0, 0);
        SendDlgItemMessage(m_barId, PBM_SETRANGE32, 0, top);
        SendDlgItemMessage(m_barId, PBM_SETSTEP, 1, 0);
    });
}

void CProgressDialogBase::StepBar() {
    OnWindow([this] { SendDlgItemMessage(m_barId, PBM_STEPIT, 0, 0); });
}

CDlgProgress::CDlgProgress(CWnd* parent)
    : CProgressDialogBase(IDD_PROGRESS, IDC_PROGRESS_STATUS, IDC_PROGRESS_BAR, parent) {}

BOOL CDlgProgress::Step(int count) {
    if (!Continuing())
        return FALSE;
    for (int i = 0; i < count; ++i)
        StepBar();
    return TRUE;
}

void CDlgProgress::OnCancel() {
    StopContinuing();
    if (CWnd* cancel = GetDlgItem(IDCANCEL))
        cancel->EnableWindow(FALSE);
    SetStatus("Processing cancel message, please wait...");
    if (CWnd* bar = GetDlgItem(m_barId))
        bar->ShowWindow(SW_HIDE);
}

CDlgRemoteProgress::CDlgRemoteProgress(CWnd* parent)
    : CProgressDialogBase(IDD_REMOTE_PROGRESS, IDC_REMOTE_PROGRESS_STATUS, IDC_REMOTE_PROGRESS_BAR,
                          parent) {}

BOOL CDlgRemoteProgress::StepIt() {
    StepBar();
    return Continuing() ? TRUE : FALSE;
}

void CDlgRemoteProgress::OnCancel() {
    if (CWnd* bar = GetDlgItem(m_barId))
        bar->ShowWindow(SW_HIDE);
    SetStatus("Processing Cancel Message... Please Wait...");
    if (CWnd* cancel = GetDlgItem(IDCANCEL))
        cancel->EnableWindow(FALSE);
    StopContinuing();
}

bool RunBehindProgress(CProgressDialogBase& dialog, const std::function<void()>& work) {
    std::thread worker([&] {
        work();
        // The end of the modal loop waits for the window, so that a worker that finished
        // before the dialog appeared still ends it rather than leaving it open.
        if (dialog.WaitUntilShown())
            dialog.EndFromWorker();
    });
    INT_PTR result = dialog.DoModal();
    // A dialog that could not be made, or that something else closed, stops the worker at its
    // next step; it must be gone before the dialog object is.
    dialog.StopContinuing();
    dialog.MarkEnded();
    worker.join();
    return result != -1;
}

}  // namespace vl::library
