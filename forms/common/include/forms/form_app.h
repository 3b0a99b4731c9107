// The application object that every form program has: one form per process, its dialog's loop
// its whole life. Each form program adds its own start (name, language, icon) and its class
// registration.
#pragma once

#include <com/unknown.h>
#include <library/environment.h>
#include <mfc/message_box.h>
#include <mfc/win_app.h>

#include <new>

namespace vl::forms {

template <class Dialog, class Form>
class FormApp : public CWinApp {
public:
    ~FormApp() override;

    // The program: start, register the class object, run the dialog until the form is shut
    // down, release. FALSE always, so that the program ends.
    BOOL InitInstance() override {
        if (StartForm() && RegisterClassObject())
            RunForm();
        ReleaseObjects();
        m_pMainWnd = nullptr;
        return FALSE;
    }

    // The start without the class registration. FALSE (after its box) ends the program.
    virtual bool StartForm() = 0;
    // The dialog's loop; it ends with the form's shutdown, also one that came before it.
    int RunForm() {
        if (m_ended)
            return IDCANCEL;
        m_inLoop = true;
        int result = m_dialog.RunModalLoop();
        m_inLoop = false;
        m_ended = true;
        return result;
    }
    // Ends the loop, now or as soon as it would start.
    void EndForm() {
        m_ended = true;
        if (m_inLoop)
            m_dialog.EndModalLoop(IDCANCEL);
    }
    // Drops the program's references to the class object and the form object.
    void ReleaseObjects();

    Dialog& GetDialog() { return m_dialog; }
    Form* GetForm() { return m_form; }

protected:
    explicit FormApp(LPCSTR appName = nullptr) : CWinApp(appName) {}

    // Makes the class object and offers it to the mail client. FALSE (after its box) ends the
    // program. Only the program registers with COM.
    virtual bool RegisterClassObject() = 0;

    // Takes the new form object, then MAPI and the dialog; FALSE (after its box) when any of
    // them is missing.
    bool StartObjects(Form* form) {
        m_form = form;
        if (!m_form) {
            AfxMessageBox("Out of memory.", MB_ICONSTOP);
            return false;
        }
        // A form without messaging could only leave its caller waiting.
        if (!m_environment.InitializeMapi(false)) {
            AfxMessageBox(m_environment.GetErrorText().c_str(), MB_ICONSTOP);
            return false;
        }
        return m_dialog.Create() != FALSE;
    }

    library::CEnvironment m_environment;
    Dialog m_dialog;
    IUnknown* m_classObject = nullptr;
    Form* m_form = nullptr;
    bool m_ended = false;
    bool m_inLoop = false;
};

// Both need the form complete: each program instantiates them with its form.
template <class Dialog, class Form>
FormApp<Dialog, Form>::~FormApp() {
    ReleaseObjects();
}

template <class Dialog, class Form>
void FormApp<Dialog, Form>::ReleaseObjects() {
    if (m_classObject) {
        m_classObject->Release();
        m_classObject = nullptr;
    }
    if (m_form) {
        m_form->Release();
        m_form = nullptr;
    }
}

}  // namespace vl::forms
