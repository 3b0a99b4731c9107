// The user request form program's start and end, and its language data.
#include "user_app.h"

#include "request_form.h"
#include "user_resources.h"

#include <forms/host_language.h>
#include <forms/language_texts.h>
#include <mfc/message_box.h>

#include <new>

namespace vl::forms {

CVLUFormApp::CVLUFormApp() = default;

CVLUFormApp::~CVLUFormApp() {
    ReleaseObjects();
}

bool CVLUFormApp::StartForm() {
    Enable3dControls();
    // The English default at this point: no language has been read yet.
    m_appName = LanguageText(m_dialog.GetTexts(), "UserFormDisplay");
    m_pszAppName = m_appName.c_str();

    m_form = new (std::nothrow) CRequestForm(*this);
    if (!m_form) {
        AfxMessageBox("Out of memory.", MB_ICONSTOP);
        return false;
    }
    // A form without messaging could only leave its caller waiting.
    if (!m_environment.InitializeMapi(false)) {
        AfxMessageBox(m_environment.GetErrorText().c_str(), MB_ICONSTOP);
        return false;
    }
    if (!m_dialog.Create())
        return false;
    m_dialog.SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(LoadIcon(IDI_REQUEST)));
    m_pMainWnd = &m_dialog;
    m_dialog.SetReady();
    return true;
}

int CVLUFormApp::RunForm() {
    if (m_ended)
        return IDCANCEL;
    m_inLoop = true;
    int result = m_dialog.RunModalLoop();
    m_inLoop = false;
    m_ended = true;
    return result;
}

void CVLUFormApp::EndForm() {
    m_ended = true;
    if (m_inLoop)
        m_dialog.EndModalLoop(IDCANCEL);
}

void CVLUFormApp::ReleaseObjects() {
    if (m_classObject) {
        m_classObject->Release();
        m_classObject = nullptr;
    }
    if (m_form) {
        m_form->Release();
        m_form = nullptr;
    }
}

BOOL CVLUFormApp::InitInstance() {
    if (StartForm() && RegisterClassObject())
        RunForm();
    ReleaseObjects();
    m_pMainWnd = nullptr;
    return FALSE;
}

DWORD CVLUFormApp::DetectHostLanguage() {
    if (!m_form)
        return 0;
    return vl::forms::DetectHostLanguage(m_form->GetHostWindow(), m_environment);
}

void CVLUFormApp::LoadLanguageData() {
    int index = CLanguageStrings::kEnglish;
    std::string path = LanguageFilePath(DetectHostLanguage(), index);
    if (m_dialog.GetTexts().ReadIni(path.c_str(), *this))
        m_dialog.GetTexts().SetLanguageIndex(index);
    m_dialog.GetRules().ReadIni(path.c_str(), "", true);
    m_dialog.GetUserLists().ReadIni((ProgramFolder() + "UserLists.INI").c_str(), true);
}

}  // namespace vl::forms
