/*
 * Fills the preview dialog from m_texts, which the caller has to set before DoModal because
 * OnInitDialog reads it to caption the title, buttons, tabs and labels. Controls are addressed as
 * a base id plus a row number from 0 to 29, and kFirstRow and kLastRow divide those rows among the
 * four tabs. ShowTab makes one tab's rows visible, first from OnInitDialog and then from OnNotify
 * whenever the selection changes.
 */
#include "form_previews.h"

#include "texts_resources.h"
#include "user_resources.h"

#include <library/caption_accelerator.h>
#include <mfc/common_controls.h>
#include <mfc/win_app.h>

#include <string>
#include <vector>

namespace {

constexpr int kRowCount = 30;

// The table index of the label text of each row.
int LabelIndex(int row) {
    // Rows 0 to 27 use texts 31 to 58, and the last two rows jump to 66 and 67: row 29 gives 66 +
    // (29 - 28) = 67.
    return row < 28 ? 31 + row : 66 + (row - 28);
}

void Show(CWnd& dialog, int id, int show) {
    // An id without a control is skipped, so callers can loop over whole id ranges.
    if (CWnd* control = dialog.GetDlgItem(id))
        control->ShowWindow(show);
}

}  // namespace

CDlgChangeFormPreview::CDlgChangeFormPreview(CWnd* pParent) : CDialog(IDD_REQUEST, pParent) {}

BOOL CDlgChangeFormPreview::OnInitDialog() {
    CDialog::OnInitDialog();
    SetIcon(AfxGetApp()->LoadIcon(IDI_PREVIEW), FALSE);

    SetWindowText(m_texts.GetText(0));
    SetDlgItemText(IDC_HELP_BUTTON, m_texts.GetText(6));
    SetDlgItemText(IDOK, m_texts.GetText(5));
    SetDlgItemText(IDCANCEL, m_texts.GetText(4));
    SetDlgItemText(IDC_CLEAR_MANAGER, m_texts.GetText(73));

    auto* tabs = static_cast<CTabCtrl*>(GetDlgItem(IDC_TABS));
    if (tabs) {
        const int titles[kTabCount] = {8, 9, 10, 68};
        for (int tab = 0; tab < kTabCount; ++tab) {
            // TCITEM takes a non-const pointer, so the title is copied to a string that lives
            // until InsertItem returns.
            std::string title(m_texts.GetText(titles[tab]));
            TCITEM item{};
            item.mask = TCIF_TEXT;
            item.pszText = title.data();
            tabs->InsertItem(tab, &item);
        }
    }

    for (int row = 0; row < kRowCount; ++row) {
        Show(*this, IDC_EDIT_BASE + row, SW_SHOW);
        Show(*this, IDC_COMBO_BASE + row, SW_HIDE);
        Show(*this, IDC_LIST_BASE + row, SW_HIDE);
    }
    for (int id : {IDC_SELECT_MANAGER, IDC_SELECT_REPORTS, IDC_CLEAR_MANAGER})
        Show(*this, id, SW_HIDE);

    // Each tab's labels get distinct accelerators, fitted to the tab's reference label; on the
    // first tab Country goes before Zip/Postal Code, as in the form.
    struct Group {
        int reference;
        std::vector<int> texts;
    };
    const Group groups[] = {
        {IDC_LABEL_BASE + 0, {31, 32, 33, 35, 34, 36, 37, 39, 38, 40}},
        {IDC_LABEL_BASE + 10, {41, 42, 43, 44, 45, 46, 47, 48}},
        {IDC_LABEL_BASE + 18, {49, 50, 51, 52, 53, 54, 55, 56, 57, 58}},
        {IDC_LABEL_BASE + 28, {66, 67}},
    };
    for (const Group& group : groups) {
        vl::library::CCaptionAccelerator accelerator(GetDlgItem(group.reference));
        for (int index : group.texts) {
            // The label with its accelerator goes back into this dialog's own table, so the loop
            // that sets the label controls has to come after this one.
            CString label = m_texts.GetText(index);
            accelerator.AssignAccelerator(label);
            m_texts.SetText(index, label);
        }
    }
    for (int row = 0; row < kRowCount; ++row)
        SetDlgItemText(IDC_LABEL_BASE + row, m_texts.GetText(LabelIndex(row)));

    if (tabs) {
        // The row controls are siblings of the tab control, which would cover them if it stood
        // higher in the z-order.
        tabs->SetWindowPos(&wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        ShowTab(tabs->GetCurSel());
    }
    return TRUE;
}

BOOL CDlgChangeFormPreview::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == IDC_TABS && header->code == TCN_SELCHANGE) {
        if (auto* tabs = static_cast<CTabCtrl*>(GetDlgItem(IDC_TABS)))
            ShowTab(tabs->GetCurSel());
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

void CDlgChangeFormPreview::ShowTab(int tab) {
    // GetCurSel returns -1 when no tab is selected, and that must not index the row arrays.
    if (tab < 0 || tab >= kTabCount)
        return;
    int first = kFirstRow[static_cast<std::size_t>(tab)];
    int last = kLastRow[static_cast<std::size_t>(tab)];
    for (int row = 0; row < kRowCount; ++row) {
        if (row >= first && row <= last)
            continue;
        Show(*this, IDC_LABEL_BASE + row, SW_HIDE);
        Show(*this, IDC_EDIT_BASE + row, SW_HIDE);
    }
    for (int id : {IDC_SELECT_MANAGER, IDC_SELECT_REPORTS, IDC_CLEAR_MANAGER})
        Show(*this, id, SW_HIDE);
    for (int row = first; row <= last; ++row) {
        Show(*this, IDC_LABEL_BASE + row, SW_SHOW);
        Show(*this, IDC_EDIT_BASE + row, SW_SHOW);
    }
    // Row 28 is the first row of the last tab, the one tab that shows these three buttons.
    if (first == 28) {
        for (int id : {IDC_SELECT_MANAGER, IDC_SELECT_REPORTS, IDC_CLEAR_MANAGER})
            Show(*this, id, SW_SHOW);
    }
}
