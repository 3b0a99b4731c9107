// What setup's work needs of its windows: the progress dialog that a worker reports to, and the
// background window, wizard, message boxes and questions of the program. The window program
// gives the real dialogs; tests give scripted ones.
#pragma once

#include <functional>
#include <string>

namespace vl::setup {

class CVLSetupApp;

// The progress dialog as its worker sees it. The worker waits until the dialog is ready, sets
// its status and range, steps it after each step and ends it as its last action.
class SetupProgress {
public:
    virtual ~SetupProgress() = default;
    virtual void WaitUntilReady() = 0;
    virtual void SetStatus(const std::string& text) = 0;
    virtual void SetRange(int count) = 0;
    // Advances the bar count steps; FALSE, the bar left alone, once the user has cancelled.
    virtual bool Step(int count) = 0;
    // Ends the dialog's modal loop; the worker touches the dialog no more.
    virtual void End() = 0;
};

enum class SetupStage { Initializing, Removing, Installing };
enum class MessageIcon { Stop, Exclamation, Information };
enum class RetryChoice { Abort, Retry, Ignore };

class SetupUi {
public:
    virtual ~SetupUi() = default;
    // The background window that stays behind everything else until setup ends.
    virtual void ShowBackground() = 0;
    virtual void HideBackground() = 0;
    // Runs the worker once on a thread of its own with the stage's progress dialog, and shows
    // the dialog until the worker ends it.
    virtual void RunWorker(SetupStage stage, std::function<void(SetupProgress&)> worker) = 0;
    // The wizard on the application's data: TRUE for Finish, FALSE for Cancel.
    virtual bool RunWizard(CVLSetupApp& app) = 0;
    // May be called from the worker thread.
    virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;
    // A question with Yes and No and the exclamation icon: TRUE for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // A failed step: Abort, Retry, or Ignore once the user has confirmed skipping the server.
    virtual RetryChoice AskRetry(const std::string& text) = 0;
    // Opens "Readme.txt" of setup's folder with the shell.
    virtual void OpenReadme() = 0;
};

}  // namespace vl::setup
