// The user request form program: one form per process, its dialog's loop its whole life.
#pragma once

#include "request_dialog.h"

#include <com/unknown.h>
#include <library/environment.h>
#include <mfc/win_app.h>

#include <string>

namespace vl::forms {

class CRequestForm;

class CVLUFormApp : public CWinApp {
public:
    CVLUFormApp();
    ~CVLUFormApp() override;

    // The program: start, register the class object, run the dialog until the form is shut
    // down, release. FALSE always, so that the program ends.
    BOOL InitInstance() override;

    // The start without the class registration: application name, the objects, MAPI, the
    // dialog as the main window. FALSE (after its box) ends the program.
    bool StartForm();
    // The dialog's loop; it ends with the form's shutdown, also one that came before it.
    int RunForm();
    // Ends the loop, now or as soon as it would start.
    void EndForm();
    void ReleaseObjects();

    // The host program's language, 0 without a host window.
    DWORD DetectHostLanguage();
    // The texts, rules and user lists of the host's language into the dialog.
    void LoadLanguageData();

    CRequestDialog& GetDialog() { return m_dialog; }
    CRequestForm* GetForm() { return m_form; }

protected:
    // Makes the class object and offers it to the mail client. FALSE (after its box) ends the
    // program. Only the program registers with COM.
    virtual bool RegisterClassObject() = 0;

    library::CEnvironment m_environment;
    CRequestDialog m_dialog;
    IUnknown* m_classObject = nullptr;
    CRequestForm* m_form = nullptr;
    bool m_ended = false;
    bool m_inLoop = false;
    std::string m_appName;
};

}  // namespace vl::forms
