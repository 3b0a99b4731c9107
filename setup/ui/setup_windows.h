// Setup's windows over the class library: the black background, the SetupUi that runs the
// workers behind the progress dialogs and asks its questions in message boxes, and the wizard.
#pragma once

#include "setup/setup_ui.h"

#include <library/progress_dialog.h>
#include <mfc/dialog.h>
#include <mfc/gdi.h>

namespace vl::setup {

class CDlgBackground : public CDialog {
public:
    CDlgBackground();
    BOOL OnInitDialog() override;
    void OnCancel() override;
    virtual BOOL OnEraseBkgnd(CDC* pDC);

protected:
    void OnClose() { OnCancel(); }
    DECLARE_MESSAGE_MAP()
};

class CWindowSetupUi : public SetupUi {
public:
    void ShowBackground() override;
    void HideBackground() override;
    void RunWorker(SetupStage stage, std::function<void(SetupProgress&)> worker) override;
    bool RunWizard(CVLSetupApp& app) override;
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    bool AskYesNo(const std::string& text) override;
    RetryChoice AskRetry(const std::string& text) override;
    void OpenReadme() override;

private:
    CDlgBackground m_background;
};

}  // namespace vl::setup
