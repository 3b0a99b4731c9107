/*
 * Fills the authorization dialog with the form's own texts from m_texts, looked up by index, so
 * that they can be seen in place without any data behind them.
 */
#include "form_previews.h"

#include "authorizer_resources.h"
#include "texts_resources.h"

#include <mfc/win_app.h>

CDlgValidationFormPreview::CDlgValidationFormPreview(CWnd* pParent)
    : CDialog(IDD_AUTHORIZATION, pParent) {}

BOOL CDlgValidationFormPreview::OnInitDialog() {
    CDialog::OnInitDialog();
    SetIcon(AfxGetApp()->LoadIcon(IDI_PREVIEW), FALSE);

    // The form puts the user's name in the caption; the preview has none to show.
    CString caption = m_texts.GetText(1);
    int at = caption.Find("%s");
    // Only the first %s is replaced: "%s: %s" becomes "<user name>: %s". Without one Find returns
    // -1 and the text stays whole.
    if (at >= 0)
        caption = caption.Left(at) + "<user name>" + caption.Mid(at + 2);
    SetWindowText(caption);

    SetDlgItemText(IDOK, m_texts.GetText(3));
    SetDlgItemText(IDCANCEL, m_texts.GetText(4));
    SetDlgItemText(IDC_HELP_BUTTON, m_texts.GetText(6));
    SetDlgItemText(IDC_COMMENTS, m_texts.GetText(61));
    SetDlgItemText(IDC_REJECT_ALL, m_texts.GetText(7));
    SetDlgItemText(IDC_ACCEPT_HEADING, m_texts.GetText(62));
    SetDlgItemText(IDC_PROPERTY_HEADING, m_texts.GetText(63));
    SetDlgItemText(IDC_VALUE_HEADING, m_texts.GetText(64));
    return TRUE;
}
