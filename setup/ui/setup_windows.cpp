#include "setup_windows.h"

#include "setup_resources.h"
#include "setup_wizard.h"

#include <library/retry_prompt.h>
#include <mfc/message_box.h>
#include <mfc/win_app.h>
#include <win32/process.h>

namespace vl::setup {

namespace {

// The worker's view of one progress dialog.
class DialogProgress : public SetupProgress {
public:
    explicit DialogProgress(library::CDlgProgress& dialog) : m_dialog(dialog) {}
    void WaitUntilReady() override { m_dialog.WaitUntilShown(); }
    void SetStatus(const std::string& text) override { m_dialog.SetStatus(text); }
    void SetRange(int count) override { m_dialog.SetRange(count); }
    bool Step(int count) override { return m_dialog.Step(count) != FALSE; }
    // RunBehindProgress ends the dialog as soon as the worker returns, which the worker does
    // right after this. Ending it here as well would race with the end of the modal loop: a
    // second end could find the window still there and wait on the main thread, which is
    // already waiting for the worker.
    void End() override {}

private:
    library::CDlgProgress& m_dialog;
};

UINT IconFlags(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Stop:
            return MB_ICONSTOP;
        case MessageIcon::Exclamation:
            return MB_ICONEXCLAMATION;
        case MessageIcon::Information:
            return MB_ICONINFORMATION;
    }
    return 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgBackground, CDialog)
ON_WM_ERASEBKGND()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CDlgBackground::CDlgBackground() : CDialog(IDD_BACKGROUND) {}

BOOL CDlgBackground::OnInitDialog() {
    CDialog::OnInitDialog();
    if (CWinApp* app = AfxGetApp())
        SendMessage(WM_SETICON, TRUE, reinterpret_cast<LPARAM>(app->LoadIcon(IDI_SETUP)));
    ShowWindow(SW_SHOWMAXIMIZED);
    return TRUE;
}

void CDlgBackground::OnCancel() {
    CDialog::OnCancel();
}

BOOL CDlgBackground::OnEraseBkgnd(CDC* pDC) {
    CBrush black(RGB(0, 0, 0));
    CBrush* old = pDC->SelectObject(&black);
    RECT clip{};
    pDC->GetClipBox(&clip);
    pDC->PatBlt(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, PATCOPY);
    pDC->SelectObject(old);
    return TRUE;
}

void CWindowSetupUi::ShowBackground() {
    if (!m_background.GetSafeHwnd() && m_background.Create(IDD_BACKGROUND)) {
        if (CWinApp* app = AfxGetApp())
            app->m_pMainWnd = &m_background;
        m_background.ShowWindow(SW_SHOWMAXIMIZED);
    }
}

void CWindowSetupUi::HideBackground() {
    if (m_background.GetSafeHwnd()) {
        CWinApp* app = AfxGetApp();
        if (app && app->m_pMainWnd == &m_background)
            app->m_pMainWnd = nullptr;
        m_background.DestroyWindow();
    }
}

void CWindowSetupUi::RunWorker(SetupStage, std::function<void(SetupProgress&)> worker) {
    library::CDlgProgress dialog(m_background.GetSafeHwnd() ? &m_background : nullptr);
    DialogProgress progress(dialog);
    // The dialog could not be shown: the worker has been told to stop and has ended.
    (void)library::RunBehindProgress(dialog, [&] { worker(progress); });
}

bool CWindowSetupUi::RunWizard(CVLSetupApp& app) {
    CSetupWizard wizard(app, m_background.GetSafeHwnd() ? &m_background : nullptr);
    return wizard.Run();
}

void CWindowSetupUi::ShowMessage(const std::string& text, MessageIcon icon) {
    AfxMessageBox(text.c_str(), MB_OK | IconFlags(icon));
}

bool CWindowSetupUi::AskYesNo(const std::string& text) {
    return AfxMessageBox(text.c_str(), MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

RetryChoice CWindowSetupUi::AskRetry(const std::string& text) {
    switch (library::RetryPrompt(text)) {
        case IDRETRY:
            return RetryChoice::Retry;
        case IDIGNORE:
            return RetryChoice::Ignore;
        default:
            return RetryChoice::Abort;
    }
}

void CWindowSetupUi::OpenReadme() {
    ShellExecute(m_background.GetSafeHwnd(), nullptr, "Readme.txt", nullptr, nullptr,
                 SW_SHOWNORMAL);
}

}  // namespace vl::setup
