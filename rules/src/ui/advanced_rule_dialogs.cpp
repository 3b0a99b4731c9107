// The advanced rule dialogs: one design, rows told apart by their control ids.
#include "rules/advanced_rule_dialogs.h"

#include "rules/item_dialogs.h"

#include <library/caption_accelerator.h>
#include <library/text_helpers.h>
#include <mfc/cstring.h>
#include <mfc/data_exchange.h>
#include <mfc/list_controls.h>
#include <mfc/message_box.h>

#include <cstdio>

namespace vl::rules {

namespace {

// Offsets of a row's controls from its label's id.
constexpr int kModifiableBy = 20;
// Blocks of 20 ids leave room for 20 rows before one kind of control runs into the next. With base
// 1500, row 3 has its label at 1503, mode combo at 1523, user button at 1543, input combo at 1563
// and mask button at 1583.
constexpr int kUsers = 40;
constexpr int kInputType = 60;
constexpr int kMaskList = 80;

// The position in this list is the number stored in modifiableBy. OnModifiableByChange tests for 2
// and GetGroupCheckState for nonzero, so the order must stay.
const std::vector<const char*> kModes = {"None", "All users", "Selected users"};

}  // namespace

// Returns 0 when no mode is set, 1 when all are and 2 for a mixture: modes 0, 1, 2 give set = 2 of
// 3 and so 2. A null array or a count of zero reads as checked.
int GetGroupCheckState(const int* modes, int count) {
    if (count <= 0 || !modes)
        return 1;
    int set = 0;
    for (int i = 0; i < count; ++i)
        set += modes[i] != 0 ? 1 : 0;
    return set == count ? 1 : set == 0 ? 0 : 2;
}

CAdvancedRuleDialog::CAdvancedRuleDialog(UINT templateId, int base, int rows, CWnd* parent)
    : CDialog(templateId, parent), m_rows(static_cast<std::size_t>(rows)), m_base(base) {}

// Asked before a row's input type is exchanged, initialised or handled as a command, so an
// override that returns false keeps the row out of these steps.
bool CAdvancedRuleDialog::HasInputType(int) const {
    return true;
}

// The index is what lands in inputType. OnMaskList relies on 1 and 3 taking a mask and on 2 to 4
// taking an item list.
std::vector<const char*> CAdvancedRuleDialog::InputTypes() const {
    return {"Full edit", "Full edit with mask", "Edit selection", "Edit selection with mask",
            "Restricted selection"};
}

// A combo that the template lacks is skipped, and its row keeps the value it had.
void CAdvancedRuleDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
        AdvancedRuleRow& row = m_rows[static_cast<std::size_t>(i)];
        if (GetDlgItem(m_base + kModifiableBy + i))
            DDX_CBIndex(pDX, m_base + kModifiableBy + i, row.modifiableBy);
        if (HasInputType(i) && GetDlgItem(m_base + kInputType + i))
            DDX_CBIndex(pDX, m_base + kInputType + i, row.inputType);
    }
}

// With a null missingFormat an absent combo is passed over silently; otherwise the format must
// hold one %d, which receives the control id.
void CAdvancedRuleDialog::FillCombo(int id, const std::vector<const char*>& texts,
                                    const char* missingFormat) {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(id));
    if (!combo) {
        if (missingFormat) {
            char text[64];
            std::snprintf(text, sizeof text, missingFormat, id);
            AfxMessageBox(text);
        }
        return;
    }
    combo->ResetContent();
    for (const char* entry : texts)
        combo->AddString(entry);
}

void CAdvancedRuleDialog::SetBracketedTitle() {
    CString caption;
    GetWindowText(caption);
    SetWindowText(library::MakeBracketedCaption(std::string(caption), m_captionSuffix).c_str());
}

BOOL CAdvancedRuleDialog::OnInitDialog() {
    // The change handlers also run below to set the initial state. Unmuted, they would ask their
    // questions for rows that merely arrive with such a setting.
    m_promptsMuted = true;
    int rows = static_cast<int>(m_rows.size());
    // The combos are filled before CDialog::OnInitDialog, because its data exchange selects by
    // index. In an empty combo nothing would be selected, and the handlers below would then read
    // -1 back into the rows.
    for (int i = 0; i < rows; ++i)
        FillCombo(m_base + kModifiableBy + i, kModes, nullptr);
    for (int i = 0; i < rows; ++i)
        FillCombo(m_base + kInputType + i, InputTypes(), nullptr);
    CDialog::OnInitDialog();
    for (int i = 0; i < rows; ++i)
        OnModifiableByChange(i);
    for (int i = 0; i < rows; ++i)
        if (HasInputType(i))
            OnInputTypeChange(i);
    SetBracketedTitle();
    m_promptsMuted = false;
    return TRUE;
}

BOOL CAdvancedRuleDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = static_cast<int>(wParam & 0xFFFF);
    UINT code = static_cast<UINT>((wParam >> 16) & 0xFFFF);
    int rows = static_cast<int>(m_rows.size());
    // Turns the command's id into a row for one kind of control, or -1. With base 1800 and 5 rows,
    // id 1842 less 1800 and 40 is row 2, while 1845 gives 5 and is refused.
    auto rowOf = [&](int offset) {
        int row = id - m_base - offset;
        return row >= 0 && row < rows ? row : -1;
    };
    if (int row = rowOf(kModifiableBy); row >= 0 && code == CBN_SELCHANGE) {
        OnModifiableByChange(row);
        return TRUE;
    }
    if (int row = rowOf(kInputType); row >= 0 && code == CBN_SELCHANGE && HasInputType(row)) {
        OnInputTypeChange(row);
        return TRUE;
    }
    if (int row = rowOf(kUsers); row >= 0 && code == BN_CLICKED) {
        OnUsers(row);
        return TRUE;
    }
    if (int row = rowOf(kMaskList); row >= 0 && code == BN_CLICKED && HasInputType(row)) {
        OnMaskList(row);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Takes the combo's selection into the row and lets the user button follow it. Without a combo the
// stored mode decides.
void CAdvancedRuleDialog::OnModifiableByChange(int i) {
    AdvancedRuleRow& row = m_rows[static_cast<std::size_t>(i)];
    if (auto* combo = static_cast<CComboBox*>(GetDlgItem(m_base + kModifiableBy + i)))
        row.modifiableBy = combo->GetCurSel();
    if (CWnd* users = GetDlgItem(m_base + kUsers + i))
        users->EnableWindow(row.modifiableBy == 2);
    if (row.modifiableBy == 2 && !m_promptsMuted &&
        AfxMessageBox("Do you want to edit the user list now ?", MB_YESNO | MB_ICONQUESTION) ==
            IDYES)
        OnUsers(i);
}

// Index 0 has nothing further to edit, so it disables the button and asks nothing; other choices
// offer the editor at once unless prompts are muted.
void CAdvancedRuleDialog::OnInputTypeChange(int i) {
    AdvancedRuleRow& row = m_rows[static_cast<std::size_t>(i)];
    if (auto* combo = static_cast<CComboBox*>(GetDlgItem(m_base + kInputType + i)))
        row.inputType = combo->GetCurSel();
    if (CWnd* button = GetDlgItem(m_base + kMaskList + i))
        button->EnableWindow(row.inputType != 0);
    if (row.inputType != 0 && !m_promptsMuted &&
        AfxMessageBox(MaskListQuestion(), MB_YESNO | MB_ICONQUESTION) == IDYES)
        OnMaskList(i);
}

// Opens the address book for this one pick and closes it afterwards. The list is changed in place,
// so callers pass the row's own list.
void CAdvancedRuleDialog::PickRecipients(CStringList& list) {
    if (!m_mailbox.GetSession()) {
        AfxMessageBox("Invalid MAPI session.", MB_ICONSTOP);
        return;
    }
    library::CAddressBook& book = m_mailbox.AddressBook();
    if (!book.Open(m_mailbox.GetSession())) {
        AfxMessageBox("Could not open address book.", MB_ICONSTOP);
        return;
    }
    // Cancel or a failed pick leaves the list; the result is not otherwise shown.
    bool cancelled = false;
    (void)book.PromptRecipients(GetSafeHwnd(), cancelled, list);
    book.Close();
}

void CAdvancedRuleDialog::OnUsers(int i) {
    PickRecipients(m_rows[static_cast<std::size_t>(i)].userList);
}

// Type 1 opens the mask dialog, types 2 and 4 the item list, and type 3 both in turn. For type 3
// the list opens even if the mask dialog was cancelled, then with the mask the row already had.
void CAdvancedRuleDialog::OnMaskList(int i) {
    AdvancedRuleRow& row = m_rows[static_cast<std::size_t>(i)];
    CString label;
    GetDlgItemText(m_base + i, label);
    if (row.inputType == 1 || row.inputType == 3) {
        CDlgInputMask mask(this);
        mask.m_propertyName = std::string(label);
        mask.m_captionSuffix = m_captionSuffix;
        mask.m_mask = row.mask;
        if (mask.DoModal() == IDOK)
            row.mask = mask.m_mask;
    }
    if (row.inputType >= 2 && row.inputType <= 4) {
        CDlgItemList list(m_itemListTemplate, this);
        list.m_propertyName = std::string(label);
        // The dialog works on a copy of the items, so Cancel leaves the row's list as it was.
        list.m_items.AddTail(&row.items);
        list.m_captionSuffix = m_captionSuffix;
        // A row may still hold a mask from an earlier input type, so it is passed on only for the
        // type that combines list and mask.
        if (row.inputType == 3)
            list.m_mask = row.mask;
        if (list.DoModal() == IDOK) {
            row.items.RemoveAll();
            row.items.AddTail(&list.m_items);
        }
    }
}

CDlgPostalAddressAdvanced::CDlgPostalAddressAdvanced(CWnd* parent)
    : CAdvancedRuleDialog(kPostalAddressAdvancedDialog, 1800, 5, parent) {}

CDlgCompanyInfoAdvanced::CDlgCompanyInfoAdvanced(CWnd* parent)
    : CAdvancedRuleDialog(kCompanyInfoAdvancedDialog, 1600, 5, parent) {}

CDlgPhoneNumbersAdvanced::CDlgPhoneNumbersAdvanced(CWnd* parent)
    : CAdvancedRuleDialog(kPhoneNumbersAdvancedDialog, 1900, 8, parent) {}

CDlgCustomAdvanced::CDlgCustomAdvanced(CWnd* parent)
    : CAdvancedRuleDialog(kCustomAdvancedDialog, 1500, 10, parent) {}

// The labels travel with the data exchange too: on load they show the row's text, on save the row
// takes the control's text back.
void CDlgCustomAdvanced::DoDataExchange(CDataExchange* pDX) {
    CAdvancedRuleDialog::DoDataExchange(pDX);
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
        CString label(m_rows[static_cast<std::size_t>(i)].label.c_str());
        DDX_Text(pDX, m_base + i, label);
        m_rows[static_cast<std::size_t>(i)].label = std::string(label);
    }
}

// Marks the labels before CDialog::OnInitDialog, whose data exchange puts them on screen. Unlike
// the base version, it reports missing combos by id.
BOOL CDlgCustomAdvanced::OnInitDialog() {
    m_promptsMuted = true;
    // Names are the caller's, so the accelerators are found only now; without a reference
    // control the labels are marked, not fitted.
    library::CCaptionAccelerator accelerator;
    for (AdvancedRuleRow& row : m_rows) {
        CString label(row.label.c_str());
        accelerator.AssignAccelerator(label);
        row.label = std::string(label);
    }
    int rows = static_cast<int>(m_rows.size());
    for (int i = 0; i < rows; ++i)
        FillCombo(m_base + kModifiableBy + i, kModes, "modify pCB failed on %d");
    for (int i = 0; i < rows; ++i)
        FillCombo(m_base + kInputType + i, InputTypes(), "input pCB failed on %d");
    CDialog::OnInitDialog();
    for (int i = 0; i < rows; ++i)
        OnModifiableByChange(i);
    for (int i = 0; i < rows; ++i)
        OnInputTypeChange(i);
    SetBracketedTitle();
    m_promptsMuted = false;
    return TRUE;
}

CDlgOrganizationAdvanced::CDlgOrganizationAdvanced(CWnd* parent)
    : CAdvancedRuleDialog(kOrganizationAdvancedDialog, 1700, 2, parent) {}

// The base handlers still apply: index 0 disables the list button and index 1 enables it and
// offers the pick.
std::vector<const char*> CDlgOrganizationAdvanced::InputTypes() const {
    return {"Select from GAL", "Select from list"};
}

// Session and address book are checked before any control is filled. A failure ends the dialog
// with IDCANCEL, which EditRuleGroup treats like a cancel and so stores nothing.
BOOL CDlgOrganizationAdvanced::OnInitDialog() {
    m_promptsMuted = true;
    if (!m_mailbox.GetSession()) {
        AfxMessageBox("Invalid MAPI session", MB_ICONSTOP);
        EndDialog(IDCANCEL);
        return FALSE;
    }
    if (!m_mailbox.AddressBook().Open(m_mailbox.GetSession())) {
        AfxMessageBox(m_mailbox.AddressBook().GetErrorText().c_str(), MB_ICONSTOP);
        EndDialog(IDCANCEL);
        return FALSE;
    }
    FillCombo(m_base + kModifiableBy, kModes, nullptr);
    FillCombo(m_base + kModifiableBy + 1, kModes, nullptr);
    // Both rows have a mode, but just the first gets input types.
    FillCombo(m_base + kInputType, InputTypes(), nullptr);
    CDialog::OnInitDialog();
    OnModifiableByChange(0);
    OnModifiableByChange(1);
    OnInputTypeChange(0);
    SetBracketedTitle();
    m_promptsMuted = false;
    return TRUE;
}

// Replaces the mask and item dialogs of the base: the items here are recipients picked from the
// address book.
void CDlgOrganizationAdvanced::OnMaskList(int row) {
    PickRecipients(m_rows[static_cast<std::size_t>(row)].items);
}

}  // namespace vl::rules
