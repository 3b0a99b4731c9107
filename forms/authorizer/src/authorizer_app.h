// The authorizer form program: one form per process, its dialog's loop its whole life.
#pragma once

#include "authorization_dialog.h"

#include <forms/form_app.h>

namespace vl::forms {

class CAuthorizationForm;

// Instantiated with the application, where the form is complete.
extern template class FormApp<CAuthorizationDialog, CAuthorizationForm>;

class CVLAFormApp : public FormApp<CAuthorizationDialog, CAuthorizationForm> {
public:
    CVLAFormApp();
    ~CVLAFormApp() override;

    // The start without the class registration: application name, language texts, the
    // objects, MAPI, the dialog as the main window. FALSE (after its box) ends the program.
    bool StartForm() override;

    // The texts of the host program's language (English without a host) into the dialog.
    void LoadLanguageData(HWND host);

    library::CEnvironment& GetEnvironment() { return m_environment; }
};

}  // namespace vl::forms
