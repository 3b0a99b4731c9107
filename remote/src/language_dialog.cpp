// The language selection dialog: the 48 names in a sorted list, the preset one selected.
#include "remote/language_dialog.h"

#include "remote/language_dialog_resources.h"

#include "language/language_set.h"
#include "mfc/data_exchange.h"
#include "mfc/list_controls.h"
#include "mfc/message_box.h"

CDlgLanguage::CDlgLanguage(CWnd* pParent) : CDialog(IDD_LANGUAGE, pParent), m_language("ENGLISH") {}

void CDlgLanguage::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    pDX->PrepareCtrl(IDC_LANGUAGE_LIST);
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_LANGUAGE_LIST));
    if (!pDX->m_bSaveAndValidate) {
        // Only the whole name selects: a preset "ENG" must not pick ENGLISH.
        list->SetCurSel(m_language.IsEmpty() ? -1 : list->FindStringExact(-1, m_language));
        return;
    }
    int selected = list->GetCurSel();
    if (selected < 0) {
        // An empty choice would make the caller's file name "\.INI".
        AfxMessageBox("Select a language from the list.", MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail();
    }
    list->GetLBText(selected, m_language);
}

BOOL CDlgLanguage::OnInitDialog() {
    CDialog::OnInitDialog();
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_LANGUAGE_LIST));
    CLanguageSet languages;
    list->ResetContent();
    for (int index = 0; index < languages.GetLanguageCount(); ++index)
        list->AddString(languages.NameOf(index));
    UpdateData(FALSE);
    return TRUE;
}
