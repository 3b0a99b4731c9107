// The choice of a published form to compose in.
#include "new_form_dialog.h"

#include "mailclient_resources.h"

#include <mapi/form_library.h>
#include <mfc/list_controls.h>

#include <algorithm>

namespace vl::mailclient {

// The name is settled here once: a form without a display name is listed under its message class,
// so the dialog always has text to show.
std::vector<PublishedForm> PublishedForms() {
    std::vector<PublishedForm> forms;
    for (const auto& form : vl::mapi::ListForms()) {
        const auto& description = form.configuration.description;
        if (description.hidden)
            continue;
        forms.push_back(
            {description.displayName.empty() ? description.messageClass : description.displayName,
             description.messageClass});
    }
    // Sorting comes after that fallback, so such a form takes its place by class. Upper case sorts
    // before lower, and equal names keep the library's order.
    std::stable_sort(forms.begin(), forms.end(),
                     [](const auto& a, const auto& b) { return a.displayName < b.displayName; });
    return forms;
}

BEGIN_MESSAGE_MAP(CNewFormDialog, CDialog)
ON_LBN_SELCHANGE(IDC_FORM_LIST, OnSelectionChanged)
ON_CONTROL(LBN_DBLCLK, IDC_FORM_LIST, OnOK)
END_MESSAGE_MAP()

CNewFormDialog::CNewFormDialog(std::vector<PublishedForm> forms, CWnd* parent)
    : CDialog(IDD_NEW_FORM, parent), m_forms(std::move(forms)) {}

BOOL CNewFormDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_FORM_LIST));
    for (std::size_t i = 0; i < m_forms.size(); ++i) {
        int at = list->AddString(m_forms[i].displayName.c_str());
        // The item data ties the row to its index in m_forms, so the row's position need not match
        // that index.
        list->SetItemData(at, i);
    }
    if (!m_forms.empty())
        list->SetCurSel(0);
    // SetCurSel sends no LBN_SELCHANGE, so the class text and the OK button are set by hand here.
    OnSelectionChanged();
    return TRUE;
}

int CNewFormDialog::Selected() const {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_FORM_LIST));
    int at = list->GetCurSel();
    return at < 0 ? -1 : static_cast<int>(list->GetItemData(at));
}

void CNewFormDialog::OnSelectionChanged() {
    int form = Selected();
    SetDlgItemText(IDC_FORM_CLASS, form < 0 ? "" : m_forms[form].messageClass.c_str());
    GetDlgItem(IDOK)->EnableWindow(form >= 0);
}

void CNewFormDialog::OnOK() {
    // A double click also lands here, past the OK button's disabled state, so the selection is
    // checked again.
    int form = Selected();
    if (form < 0)
        return;
    m_chosen = m_forms[form].messageClass;
    CDialog::OnOK();
}

}  // namespace vl::mailclient
