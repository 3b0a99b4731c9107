// The authorizer form program's start and end.
#include "authorizer_app.h"

#include "authorization_form.h"
#include "authorizer_resources.h"

#include <forms/host_language.h>
#include <library/error_text.h>
#include <mfc/message_box.h>

#include <new>

namespace vl::forms {

namespace {

constexpr const char* kApplicationName = "Authorize Changes";

}  // namespace

CVLAFormApp::CVLAFormApp() : CWinApp(kApplicationName) {}

CVLAFormApp::~CVLAFormApp() {
    ReleaseObjects();
}

bool CVLAFormApp::StartForm() {
    Enable3dControls();
    m_pszAppName = kApplicationName;
    LoadLanguageData(nullptr);

    m_form = new (std::nothrow) CAuthorizationForm(*this);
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
    m_dialog.SetIcon(LoadIcon(IDI_AUTHORIZATION), TRUE);
    m_pMainWnd = &m_dialog;
    m_dialog.SetReady();
    return true;
}

int CVLAFormApp::RunForm() {
    if (m_ended)
        return IDCANCEL;
    m_inLoop = true;
    int result = m_dialog.RunModalLoop();
    m_inLoop = false;
    m_ended = true;
    return result;
}

void CVLAFormApp::EndForm() {
    m_ended = true;
    if (m_inLoop)
        m_dialog.EndModalLoop(IDCANCEL);
}

void CVLAFormApp::ReleaseObjects() {
    if (m_classObject) {
        m_classObject->Release();
        m_classObject = nullptr;
    }
    if (m_form) {
        m_form->Release();
        m_form = nullptr;
    }
}

BOOL CVLAFormApp::InitInstance() {
    if (StartForm() && RegisterClassObject())
        RunForm();
    ReleaseObjects();
    m_pMainWnd = nullptr;
    return FALSE;
}

void CVLAFormApp::LoadLanguageData(HWND host) {
    DWORD languageId = DetectHostLanguage(host, m_environment);
    int index = CLanguageStrings::kEnglish;
    std::string path = LanguageFilePath(languageId, index);
    if (m_dialog.GetTexts().ReadIni(path.c_str(), *this))
        m_dialog.GetTexts().SetLanguageIndex(index);
}

}  // namespace vl::forms
