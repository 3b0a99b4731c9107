// The input mask, item list and item dialogs of the rule editors.
#include "rules/item_dialogs.h"

#include <library/text_helpers.h>
#include <mfc/cstring.h>
#include <mfc/data_exchange.h>
#include <mfc/list_controls.h>
#include <mfc/message_box.h>

#include <algorithm>

namespace vl::rules {

namespace {

// Strips spaces and the characters from tab to carriage return at both ends and keeps those
// inside; text made up of blanks comes back empty.
std::string Trimmed(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Property names come from dialog labels, where an ampersand marks the accelerator key and would
// show up in a title. A doubled ampersand disappears as well.
std::string WithoutAmpersands(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    return text;
}

// The direction is set by pDX: on load the control gets the text, on save the text is replaced by
// the control's content.
void ExchangeText(CDataExchange* pDX, int id, std::string& text) {
    CString value(text.c_str());
    DDX_Text(pDX, id, value);
    text = std::string(value);
}

}  // namespace

CDlgInputMask::CDlgInputMask(CWnd* parent) : CDialog(kInputMaskDialog, parent) {}

void CDlgInputMask::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    ExchangeText(pDX, kInputMaskEdit, m_mask);
}

BOOL CDlgInputMask::OnInitDialog() {
    CDialog::OnInitDialog();
    m_propertyName = WithoutAmpersands(m_propertyName);
    SetWindowText(
        library::MakeBracketedCaption("Input mask for " + m_propertyName, m_captionSuffix).c_str());
    return TRUE;
}

// Accepts whatever was typed, including an empty mask, and copies it before the dialog closes.
// Cancel does not pass here, so m_mask then keeps its value.
void CDlgInputMask::OnOK() {
    CString text;
    GetDlgItemText(kInputMaskEdit, text);
    m_mask = std::string(text);
    EndDialog(IDOK);
}

CDlgNewItem::CDlgNewItem(CWnd* parent) : CDialog(kNewItemDialog, parent) {}

void CDlgNewItem::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    ExchangeText(pDX, kNewItemEdit, m_itemText);
}

// Text given by the caller decides between the add and the edit title. It is trimmed first, so a
// blank item counts as a new one.
BOOL CDlgNewItem::OnInitDialog() {
    CDialog::OnInitDialog();
    m_itemText = Trimmed(m_itemText);
    std::string title = (m_itemText.empty() ? "Add item for " : "Edit item for ") + m_propertyName;
    SetWindowText(library::MakeBracketedCaption(title, m_captionSuffix).c_str());
    // The edit is subclassed once at most. If that fails, m_masked stays false and the dialog goes
    // on with a plain edit. SetMask overwrites the control's text, so it has to come before the
    // item is set below.
    if (!m_mask.empty() && !m_masked) {
        m_masked = m_maskEdit.SubclassDlgItem(kNewItemEdit, this) != FALSE;
        if (m_masked)
            m_maskEdit.SetMask(m_mask.c_str());
    }
    // Again, so that the text is fitted to the mask.
    SetDlgItemText(kNewItemEdit, m_itemText.c_str());
    return TRUE;
}

// A masked edit reports unfilled positions as blanks. An untouched mask of ### therefore reads as
// three spaces, is trimmed to nothing and is refused, with the dialog left open.
void CDlgNewItem::OnOK() {
    CString text;
    GetDlgItemText(kNewItemEdit, text);
    m_itemText = Trimmed(std::string(text));
    if (m_itemText.empty()) {
        AfxMessageBox("Item text cannot be empty.", MB_OK);
        GotoDlgCtrl(GetDlgItem(kNewItemEdit));
        return;
    }
    EndDialog(IDOK);
}

BEGIN_MESSAGE_MAP(CDlgItemList, CDialog)
ON_BN_CLICKED(kItemAdd, OnAdd)
ON_BN_CLICKED(kItemEdit, OnEdit)
ON_BN_CLICKED(kItemRemove, OnRemove)
ON_BN_CLICKED(kItemUp, OnMoveUp)
ON_BN_CLICKED(kItemDown, OnMoveDown)
ON_LBN_SELCHANGE(kItemList, OnSelectionChange)
END_MESSAGE_MAP()

CDlgItemList::CDlgItemList(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

// Usable only while the window exists, since the control is looked up on each call and
// dereferenced unchecked.
CListBox& CDlgItemList::List() {
    return *static_cast<CListBox*>(GetDlgItem(kItemList));
}

// A missing property name is reported but does not stop the dialog.
BOOL CDlgItemList::OnInitDialog() {
    CDialog::OnInitDialog();
    m_propertyName = Trimmed(m_propertyName);
    if (m_propertyName.empty())
        AfxMessageBox("Property name not specified.", MB_OK);
    m_propertyName = WithoutAmpersands(m_propertyName);
    SetWindowText(library::MakeBracketedCaption(m_propertyName + " List", m_captionSuffix).c_str());
    CListBox& list = List();
    // The list box keeps the order of m_items only without the LBS_SORT style, because AddString
    // then appends.
    for (POSITION position = m_items.GetHeadPosition(); position;)
        list.AddString(m_items.GetNext(position));
    if (list.GetCount() > 0)
        list.SetCurSel(0);
    UpdateButtons();
    return TRUE;
}

// Must run after each change of content or selection. With three items and the first selected, Up
// is disabled and Down enabled; with no selection all four buttons are disabled.
void CDlgItemList::UpdateButtons() {
    CListBox& list = List();
    int count = list.GetCount();
    int selected = list.GetCurSel();
    bool any = selected >= 0 && selected < count;
    GetDlgItem(kItemEdit)->EnableWindow(any);
    GetDlgItem(kItemRemove)->EnableWindow(any);
    GetDlgItem(kItemUp)->EnableWindow(any && count >= 2 && selected > 0);
    GetDlgItem(kItemDown)->EnableWindow(any && count >= 2 && selected < count - 1);
}

// The text goes in as the starting value and comes back changed only on OK. Passing it empty asks
// for a new item.
bool CDlgItemList::AskItem(std::string& text) {
    CDlgNewItem item(this);
    item.m_propertyName = m_propertyName;
    item.m_mask = m_mask;
    item.m_captionSuffix = m_captionSuffix;
    item.m_itemText = text;
    if (item.DoModal() != IDOK)
        return false;
    text = item.m_itemText;
    return true;
}

void CDlgItemList::OnAdd() {
    std::string text;
    if (!AskItem(text))
        return;
    CListBox& list = List();
    // FindStringExact compares whole items without regard to case, so "sales" counts as a
    // duplicate of "Sales". The existing item is then selected instead.
    int found = list.FindStringExact(-1, text.c_str());
    if (found < 0) {
        found = list.AddString(text.c_str());
    } else {
        AfxMessageBox("Item already exists in the list.", MB_OK);
    }
    list.SetCurSel(found);
    UpdateButtons();
}

void CDlgItemList::OnEdit() {
    CListBox& list = List();
    int selected = list.GetCurSel();
    if (selected < 0)
        return;
    CString current;
    list.GetText(selected, current);
    std::string text(current);
    if (!AskItem(text))
        return;
    int found = list.FindStringExact(-1, text.c_str());
    // A match with the item being edited is allowed, so that a change of case alone gets through.
    if (found >= 0 && found != selected) {
        AfxMessageBox("Item already exists in the list.", MB_OK);
        return;
    }
    // A list box has no call to replace an item's text. Deleting and inserting at the same index
    // keeps the place but loses the selection, which is set again.
    list.DeleteString(static_cast<UINT>(selected));
    list.InsertString(selected, text.c_str());
    list.SetCurSel(selected);
    UpdateButtons();
}

void CDlgItemList::OnRemove() {
    CListBox& list = List();
    int selected = list.GetCurSel();
    if (selected < 0)
        return;
    if (AfxMessageBox("Remove selected item", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    list.DeleteString(static_cast<UINT>(selected));
    // The selection goes to the first remaining item, or to none when the list is now empty.
    list.SetCurSel(list.GetCount() > 0 ? 0 : -1);
    UpdateButtons();
}

void CDlgItemList::Move(int by) {
    CListBox& list = List();
    int selected = list.GetCurSel();
    int target = selected + by;
    // The buttons are disabled where a move would leave the list; a click that comes anyway
    // changes nothing.
    if (selected < 0 || target < 0 || target >= list.GetCount())
        return;
    CString text;
    list.GetText(selected, text);
    // The target index holds in both directions although the deletion shifts the later items.
    // Moving A down in A, B, C leaves B, C, and inserting at 1 gives B, A, C.
    list.DeleteString(static_cast<UINT>(selected));
    list.InsertString(target, text);
    list.SetCurSel(target);
    UpdateButtons();
}

void CDlgItemList::OnMoveUp() {
    Move(-1);
}

void CDlgItemList::OnMoveDown() {
    Move(1);
}

void CDlgItemList::OnSelectionChange() {
    UpdateButtons();
}

// m_items is rebuilt from the list box here alone, so Cancel discards the additions, edits,
// removals and moves.
void CDlgItemList::OnOK() {
    CListBox& list = List();
    m_items.RemoveAll();
    for (int i = 0; i < list.GetCount(); ++i) {
        CString text;
        list.GetText(i, text);
        m_items.AddTail(text);
    }
    EndDialog(IDOK);
}

}  // namespace vl::rules
