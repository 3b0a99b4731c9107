// The authorization dialog and the comments dialog.
#include "authorization_dialog.h"

#include "authorization_form.h"
#include "authorizer_resources.h"

#include <forms/form_identifiers.h>
#include <forms/language_texts.h>
#include <mfc/message_box.h>
#include <mfc/wait_cursor.h>
#include <mfc/win_app.h>
#include <win32/handles.h>
#include <win32/sync.h>

#include <algorithm>
#include <cstdlib>

namespace vl::forms {

namespace {

// Shows the requested changes through eight control rows that scroll over a longer row table, and
// hands the user's decisions back to the form. ShowRequest waits for SetReady, fills the table
// from the form's requested slots and draws it. From then on the table is the working copy: the
// change handlers write the controls into it, Scroll writes it into the controls, and the scroll
// bar position ties the two together. OnOK copies the table into the slots and has the form send
// its reply.
constexpr std::array<int, CAuthorizationDialog::kVisibleRows> kAcceptIds = {
    IDC_ACCEPT_1, IDC_ACCEPT_2, IDC_ACCEPT_3, IDC_ACCEPT_4,
    IDC_ACCEPT_5, IDC_ACCEPT_6, IDC_ACCEPT_7, IDC_ACCEPT_8};
constexpr std::array<int, CAuthorizationDialog::kVisibleRows> kValueIds = {
    IDC_VALUE_1, IDC_VALUE_2, IDC_VALUE_3, IDC_VALUE_4,
    IDC_VALUE_5, IDC_VALUE_6, IDC_VALUE_7, IDC_VALUE_8};
constexpr std::array<int, CAuthorizationDialog::kVisibleRows> kLabelIds = {
    IDC_LABEL_1, IDC_LABEL_2, IDC_LABEL_3, IDC_LABEL_4,
    IDC_LABEL_5, IDC_LABEL_6, IDC_LABEL_7, IDC_LABEL_8};

// An id outside the array gives -1, which RowOfControl passes on as -1, so the handlers can look
// up whatever id their message range delivers.
int ControlRowOf(const std::array<int, CAuthorizationDialog::kVisibleRows>& ids, UINT id) {
    auto found = std::find(ids.begin(), ids.end(), static_cast<int>(id));
    return found == ids.end() ? -1 : static_cast<int>(found - ids.begin());
}

constexpr const char* kCloseQuestion =
    "Are you sure you want to cancel and loose all the changes ?";

}  // namespace

// The number before the first ";" says how many fields to skip. For "2;a;b;Text" the count is 2,
// start moves from "a" to "b" to "Text", and "Text" is returned. "0;Text" skips nothing. "2;a"
// runs out of separators and gives an empty string. A prefix that is no number counts as 0, since
// strtol returns 0 for it.
std::string ListValueDisplayText(const std::string& value) {
    std::size_t separator = value.find(';');
    if (separator == std::string::npos)
        return value;
    long count = std::strtol(value.substr(0, separator).c_str(), nullptr, 10);
    std::size_t start = separator + 1;
    for (long field = 0; field < count; ++field) {
        std::size_t next = value.find(';', start);
        if (next == std::string::npos)
            return {};
        start = next + 1;
    }
    return value.substr(start);
}

// Holds the texts by reference, so they must outlive the dialog. The comments are its own copy,
// which the caller takes back only after OK.
CCommentsDialog::CCommentsDialog(const CLanguageStrings& texts, std::string comments, CWnd* parent)
    : CDialog(IDD_COMMENTS, parent), m_texts(texts), m_comments(std::move(comments)) {}

BOOL CCommentsDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(LanguageText(m_texts, "CommentsButton").c_str());
    SetDlgItemText(IDC_MESSAGE, LanguageText(m_texts, "CommentsText").c_str());
    SetDlgItemText(IDOK, LanguageText(m_texts, "OKButton").c_str());
    SetDlgItemText(IDCANCEL, LanguageText(m_texts, "CancelButton").c_str());
    SetDlgItemText(IDC_COMMENTS_EDIT, m_comments.c_str());
    return TRUE;
}

void CCommentsDialog::OnOK() {
    CString text;
    GetDlgItemText(IDC_COMMENTS_EDIT, text);
    m_comments = text;
    EndDialog(IDOK);
}

// Both range entries cover the ids from IDC_VALUE_1 to IDC_LABEL_8, so a handler can be called for
// another kind of control and sorts it out through ControlRowOf. Accept and value ids must stay
// inside this span when resources are renumbered, or their changes no longer reach the row table.
BEGIN_MESSAGE_MAP(CAuthorizationDialog, CDialog)
ON_WM_VSCROLL()
ON_CONTROL_RANGE(BN_CLICKED, IDC_VALUE_1, IDC_LABEL_8, OnAcceptClicked)
ON_CONTROL_RANGE(EN_CHANGE, IDC_VALUE_1, IDC_LABEL_8, OnValueChanged)
ON_BN_CLICKED(IDC_REJECT_ALL, OnRejectAll)
ON_BN_CLICKED(IDC_COMMENTS, OnComments)
ON_BN_CLICKED(IDC_HELP_BUTTON, OnHelp)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CAuthorizationDialog::CAuthorizationDialog()
    : CDialog(IDD_AUTHORIZATION), m_ready(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

CAuthorizationDialog::~CAuthorizationDialog() {
    if (m_waiting.GetSafeHwnd())
        m_waiting.DestroyWindow();
    if (GetSafeHwnd())
        DestroyWindow();
    if (m_ready)
        CloseHandle(m_ready);
}

BOOL CAuthorizationDialog::Create() {
    return CDialog::Create(IDD_AUTHORIZATION, nullptr);
}

// Runs inside Create, so the texts must be loaded before Create is called: the waiting message is
// set here and not again.
BOOL CAuthorizationDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_waiting.Create(IDD_WAITING, this)) {
        m_waiting.SetDlgItemText(IDC_MESSAGE, LanguageText(m_texts, "WorkingMessage").c_str());
        m_waiting.CenterWindow();
        m_waiting.ShowWindow(SW_SHOW);
    }
    return TRUE;
}

void CAuthorizationDialog::SetReady() {
    SetEvent(m_ready);
}

int CAuthorizationDialog::ShowRequest(CAuthorizationForm& form) {
    // The event is manual-reset and starts unset: the first showing blocks until SetReady, later
    // ones pass at once.
    WaitForSingleObject(m_ready, INFINITE);
    m_form = &form;
    m_rowCount = 0;

    SetDlgItemText(IDOK, LanguageText(m_texts, "OKButton").c_str());
    SetDlgItemText(IDCANCEL, LanguageText(m_texts, "CancelButton").c_str());
    SetDlgItemText(IDC_HELP_BUTTON, LanguageText(m_texts, "HelpButton").c_str());
    SetDlgItemText(IDC_COMMENTS, LanguageText(m_texts, "CommentsButton").c_str());
    SetDlgItemText(IDC_REJECT_ALL, LanguageText(m_texts, "RejectAllButton").c_str());
    SetDlgItemText(IDC_ACCEPT_HEADING, LanguageText(m_texts, "AcceptHeading").c_str());
    SetDlgItemText(IDC_PROPERTY_HEADING, LanguageText(m_texts, "PropertyHeading").c_str());
    SetDlgItemText(IDC_VALUE_HEADING, LanguageText(m_texts, "ValueHeading").c_str());
    for (int slot = 0; slot < kSlotCount; ++slot)
        form.SetRowLabel(slot, LanguageText(m_texts, SlotLabelKey(slot)));

    // The accept flags stay as an earlier showing left them.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const CAuthorizationForm::Slot& requested = form.GetSlot(slot);
        if (!requested.requested)
            continue;
        // Rows are packed without gaps in slot order: if slots 1 and 4 are requested they become
        // rows 0 and 1, and row.slot leads back to the slot. The value comes from the slot, so
        // another showing replaces text typed since the last OK.
        Row& row = m_rows[m_rowCount++];
        row.slot = slot;
        // Slots from kTextSlotCount on hold lists. Their row gets only the display text, which
        // OnOK does not copy back into the slot.
        row.value =
            slot >= kTextSlotCount ? ListValueDisplayText(requested.value) : requested.value;
        row.label = form.GetRowLabel(slot);
    }
    if (m_rowCount == 0) {
        AfxMessageBox("Could not locate any changes for this form.", MB_ICONSTOP);
        m_waiting.ShowWindow(SW_HIDE);
        return 0;
    }

    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    // With nPage set, the bar's last position is nMax - nPage + 1, the same as the limit in
    // Scroll: 12 rows give nMax 11 and a last position of 4, where rows 4 to 11 are in view.
    info.nMax = m_rowCount - 1;
    info.nPage = kVisibleRows;
    info.nPos = 0;
    if (auto* bar = static_cast<CScrollBar*>(GetDlgItem(IDC_SCROLL)))
        bar->SetScrollInfo(&info, TRUE);
    // One line up from position 0 is clamped back to 0, so this call just draws the first rows.
    Scroll(SB_LINEUP, 0);

    std::string caption = LanguageText(m_texts, "AuthorizationFormDisplay");
    std::size_t placeholder = caption.find("%s");
    if (placeholder != std::string::npos)
        caption.replace(placeholder, 2, form.RequesterCaptionName());
    SetWindowText(caption.c_str());

    CenterWindow();
    ShowWindow(SW_SHOW);
    m_waiting.ShowWindow(SW_HIDE);
    return 1;
}

int CAuthorizationDialog::ScrollPosition() {
    auto* bar = static_cast<CScrollBar*>(GetDlgItem(IDC_SCROLL));
    return bar ? bar->GetScrollPos() : 0;
}

// With the bar at 3, control row 1 is table row 4. A control row of -1, or one past the last table
// row, gives -1, so clearing an unused edit control in Scroll writes nothing into the table.
int CAuthorizationDialog::RowOfControl(int controlRow) {
    int index = ScrollPosition() + controlRow;
    return controlRow >= 0 && index < m_rowCount ? index : -1;
}

void CAuthorizationDialog::Scroll(UINT code, int position) {
    int p = ScrollPosition();
    int limit = std::max(0, m_rowCount - kVisibleRows);
    switch (code) {
        case SB_LINEUP:
            p -= 1;
            break;
        case SB_LINEDOWN:
            p += 1;
            break;
        case SB_PAGEUP:
            p -= kVisibleRows;
            break;
        case SB_PAGEDOWN:
            p += kVisibleRows;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            p = position;
            break;
        case SB_TOP:
            p = 0;
            break;
        case SB_BOTTOM:
            p = limit;
            break;
        default:
            return;
    }
    p = std::clamp(p, 0, limit);
    // The bar must move before the controls are filled: setting an edit's text calls
    // OnValueChanged, which finds its row through the bar's position. In the other order the new
    // text would land in rows of the old view.
    if (auto* bar = static_cast<CScrollBar*>(GetDlgItem(IDC_SCROLL)))
        bar->SetScrollPos(p, TRUE);

    for (int r = 0; r < kVisibleRows; ++r) {
        int t = p + r;
        CWnd* box = GetDlgItem(kAcceptIds[r]);
        CWnd* edit = GetDlgItem(kValueIds[r]);
        if (!box || !edit)
            continue;
        if (t < m_rowCount) {
            // Copied first: setting the edit's text writes it back into the row.
            Row row = m_rows[t];
            box->EnableWindow(TRUE);
            edit->EnableWindow(TRUE);
            SetDlgItemText(kValueIds[r], row.value.c_str());
            SetDlgItemText(kLabelIds[r], row.label.c_str());
            CheckDlgButton(kAcceptIds[r], row.accepted ? 1 : 0);
            edit->SendMessage(EM_SETREADONLY, row.slot >= kTextSlotCount ? TRUE : FALSE, 0);
        } else {
            box->EnableWindow(FALSE);
            edit->EnableWindow(FALSE);
            SetDlgItemText(kValueIds[r], "");
            SetDlgItemText(kLabelIds[r], "");
            CheckDlgButton(kAcceptIds[r], 0);
        }
    }
}

void CAuthorizationDialog::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
    Scroll(nSBCode, static_cast<int>(nPos));
}

void CAuthorizationDialog::OnAcceptClicked(UINT id) {
    int index = RowOfControl(ControlRowOf(kAcceptIds, id));
    if (index >= 0)
        m_rows[index].accepted = IsDlgButtonChecked(static_cast<int>(id)) != 0;
}

void CAuthorizationDialog::OnValueChanged(UINT id) {
    int index = RowOfControl(ControlRowOf(kValueIds, id));
    if (index < 0)
        return;
    CString text;
    GetDlgItemText(static_cast<int>(id), text);
    m_rows[index].value = text;
}

void CAuthorizationDialog::OnRejectAll() {
    for (int i = 0; i < m_rowCount; ++i)
        m_rows[i].accepted = false;
    Scroll(SB_LINEUP, 0);
}

void CAuthorizationDialog::OnComments() {
    if (!m_form)
        return;
    CCommentsDialog dialog(m_texts, m_form->GetComments(), this);
    if (dialog.DoModal() == IDOK)
        m_form->SetComments(dialog.GetComments());
}

void CAuthorizationDialog::OnHelp() {
    AfxGetApp()->WinHelp(0, HELP_CONTENTS);
}

// Only closing the window asks first; the Cancel button goes straight to OnCancel.
void CAuthorizationDialog::OnClose() {
    if (AfxMessageBox(kCloseQuestion, MB_YESNO | MB_ICONQUESTION) == IDYES)
        OnCancel();
}

// Until ShowRequest has set m_form there is no form to shut down, so only the modal loop is ended.
void CAuthorizationDialog::OnCancel() {
    if (m_form)
        m_form->ShutdownForm(0);
    else
        EndModalLoop(IDCANCEL);
}

void CAuthorizationDialog::OnOK() {
    if (!m_form)
        return;
    HRESULT hr = S_OK;
    {
        CWaitCursor wait;
        for (int i = 0; i < m_rowCount; ++i) {
            const Row& row = m_rows[i];
            CAuthorizationForm::Slot& slot = m_form->GetSlot(row.slot);
            slot.accepted = row.accepted;
            // Compared with the value as requested, so that a second OK after a failed answer
            // keeps the marks of the first.
            if (row.slot < kTextSlotCount) {
                // Text that was changed and then typed back to the original counts as unedited.
                slot.edited = row.value != slot.requestedValue;
                slot.value = row.value;
            } else {
                slot.edited = false;
            }
        }
        hr = m_form->SendReply();
    }
    // The dialog stays open with its rows as they are, so the user can press OK again.
    if (FAILED(hr))
        return;
    AfxMessageBox(LanguageText(m_texts, "FormSent").c_str(), MB_ICONINFORMATION);
    m_form->ShutdownForm(0);
}

}  // namespace vl::forms
