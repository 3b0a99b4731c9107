// The user request form program's start and end, and its language data.
#include "user_app.h"

#include "request_form.h"
#include "user_resources.h"

#include <forms/host_language.h>
#include <forms/language_texts.h>

#include <new>

namespace vl::forms {

// Starts the form program and connects its one form with its one dialog. StartForm creates the
// objects and makes the dialog the main window; later the form calls back into LoadLanguageData,
// which fills the dialog's texts, rules and user lists before the form is shown.
template class FormApp<CRequestDialog, CRequestForm>;

CVLUFormApp::CVLUFormApp() = default;

CVLUFormApp::~CVLUFormApp() {
    ReleaseObjects();
}

bool CVLUFormApp::StartForm() {
    Enable3dControls();
    // The English default at this point: no language has been read yet.
    m_appName = LanguageText(m_dialog.GetTexts(), "UserFormDisplay");
    // Points into m_appName, which must therefore not change afterwards.
    m_pszAppName = m_appName.c_str();

    if (!StartObjects(new (std::nothrow) CRequestForm(*this)))
        return false;
    m_dialog.SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(LoadIcon(IDI_REQUEST)));
    m_pMainWnd = &m_dialog;
    m_dialog.SetReady();
    return true;
}

DWORD CVLUFormApp::DetectHostLanguage() {
    if (!m_form)
        return 0;
    return vl::forms::DetectHostLanguage(m_form->GetHostWindow(), m_environment);
}

void CVLUFormApp::LoadLanguageData() {
    int index = CLanguageStrings::kEnglish;
    std::string path = LanguageFilePath(DetectHostLanguage(), index);
    // The language index moves only when the texts were read, so that index and texts stay in
    // step.
    if (m_dialog.GetTexts().ReadIni(path.c_str(), *this))
        m_dialog.GetTexts().SetLanguageIndex(index);
    m_dialog.GetRules().ReadIni(path.c_str(), "", true);
    m_dialog.GetUserLists().ReadIni((ProgramFolder() + "UserLists.INI").c_str(), true);
}

}  // namespace vl::forms
