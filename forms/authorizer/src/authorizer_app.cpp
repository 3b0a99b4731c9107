// The authorizer form program's start and end.
#include "authorizer_app.h"

#include "authorization_form.h"
#include "authorizer_resources.h"

#include <forms/host_language.h>

#include <new>

namespace vl::forms {

// The header's extern declaration keeps other units from instantiating this; it happens here,
// where CAuthorizationForm is complete and ReleaseObjects can call its Release.
template class FormApp<CAuthorizationDialog, CAuthorizationForm>;

namespace {

constexpr const char* kApplicationName = "Authorize Changes";

}  // namespace

CVLAFormApp::CVLAFormApp() : FormApp(kApplicationName) {}

CVLAFormApp::~CVLAFormApp() {
    // The base destructor calls this again, harmlessly, because both pointers are null after the
    // first call.
    ReleaseObjects();
}

bool CVLAFormApp::StartForm() {
    Enable3dControls();
    m_pszAppName = kApplicationName;
    LoadLanguageData(nullptr);

    // A failed allocation arrives as null, which StartObjects reports. On its later failures
    // m_form already holds the form, and ReleaseObjects drops it.
    if (!StartObjects(new (std::nothrow) CAuthorizationForm(*this)))
        return false;
    m_dialog.SetIcon(LoadIcon(IDI_AUTHORIZATION), TRUE);
    m_pMainWnd = &m_dialog;
    m_dialog.SetReady();
    return true;
}

void CVLAFormApp::LoadLanguageData(HWND host) {
    DWORD languageId = DetectHostLanguage(host, m_environment);
    int index = CLanguageStrings::kEnglish;
    std::string path = LanguageFilePath(languageId, index);
    if (m_dialog.GetTexts().ReadIni(path.c_str(), *this))
        m_dialog.GetTexts().SetLanguageIndex(index);
}

}  // namespace vl::forms
