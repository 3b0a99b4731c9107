// The authorizer form program: one form per process, its dialog's loop its whole life.
#pragma once

#include "authorization_dialog.h"

#include <com/unknown.h>
#include <library/environment.h>
#include <mfc/win_app.h>

namespace vl::forms {

class CAuthorizationForm;

class CVLAFormApp : public CWinApp {
public:
    CVLAFormApp();
    ~CVLAFormApp() override;

    // The program: start, register the class object, run the dialog until the form is shut
    // down, release. FALSE always, so that the program ends.
    BOOL InitInstance() override;

    // The start without the class registration: application name, language texts, the
    // objects, MAPI, the dialog as the main window. FALSE (after its box) ends the program.
    bool StartForm();
    // Makes the class object and offers it to the mail client. FALSE (after its box) ends
    // the program. Only the program registers with COM.
    virtual bool RegisterClassObject() = 0;
    // The dialog's loop; it ends with the form's shutdown, also one that came before it.
    int RunForm();
    // Ends the loop, now or as soon as it would start.
    void EndForm();
    // Drops the program's references to the class object and the form object.
    void ReleaseObjects();

    // The texts of the host program's language (English without a host) into the dialog.
    void LoadLanguageData(HWND host);

    CAuthorizationDialog& GetDialog() { return m_dialog; }
    CAuthorizationForm* GetForm() { return m_form; }
    library::CEnvironment& GetEnvironment() { return m_environment; }

protected:
    library::CEnvironment m_environment;
    CAuthorizationDialog m_dialog;
    IUnknown* m_classObject = nullptr;
    CAuthorizationForm* m_form = nullptr;
    bool m_ended = false;
    bool m_inLoop = false;
};

}  // namespace vl::forms
