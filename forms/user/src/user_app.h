// The user request form program: one form per process, its dialog's loop its whole life.
#pragma once

#include "request_dialog.h"

#include <forms/form_app.h>

#include <string>

namespace vl::forms {

class CRequestForm;

// Instantiated with the application, where the form is complete.
extern template class FormApp<CRequestDialog, CRequestForm>;

class CVLUFormApp : public FormApp<CRequestDialog, CRequestForm> {
public:
    CVLUFormApp();
    ~CVLUFormApp() override;

    // The start without the class registration: application name, the objects, MAPI, the
    // dialog as the main window. FALSE (after its box) ends the program.
    bool StartForm() override;

    // The host program's language, 0 without a host window.
    DWORD DetectHostLanguage();
    // The texts, rules and user lists of the host's language into the dialog.
    void LoadLanguageData();

protected:
    std::string m_appName;
};

}  // namespace vl::forms
