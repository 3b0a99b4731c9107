// The class library's list boxes, check-list boxes and combo boxes: messages to the window.
#include "mfc/list_controls.h"

#include "list_items.h"

// These classes keep no entries or selection of their own: nearly every method packs its arguments
// into one message, sends it to the window and narrows the LRESULT to the declared type. Errors
// therefore come back as the window's negative codes, not as exceptions. Indexes are widened to
// WPARAM, and the list box procedure narrows them back, so -1 survives the trip. Check marks are
// the exception, going straight to the list box functions by handle. The CString getters take two
// steps, asking for the length before fetching the text.
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CCheckListBox, CListBox)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)

namespace {

// The platform's LBS_OWNERDRAWVARIABLE.
constexpr DWORD kOwnerDrawVariable = 0x0020;

// A null text is sent as an empty string, so the receiver always has a string to read. The pointer
// is the caller's own and is only lent for the call.
LPARAM TextParam(LPCSTR text) {
    return reinterpret_cast<LPARAM>(text ? text : "");
}

}  // namespace

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("LISTBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}

int CListBox::GetCount() const {
    return static_cast<int>(SendMessage(LB_GETCOUNT, 0, 0));
}

// LB_ERR (-1) when a single-selection list has nothing selected; a multiple-selection list gives
// its current row instead.
int CListBox::GetCurSel() const {
    return static_cast<int>(SendMessage(LB_GETCURSEL, 0, 0));
}

// -1 clears the selection but still returns LB_ERR. Lists with multiple selection refuse the call
// and need SetSel.
int CListBox::SetCurSel(int nSelect) {
    return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(nSelect), 0));
}

// 1 if selected, 0 if not, LB_ERR for a bad index, so a plain truth test would take the error for
// selected.
int CListBox::GetSel(int nIndex) const {
    return static_cast<int>(SendMessage(LB_GETSEL, 0, nIndex));
}

// Only for multiple selection; an index of -1 applies bSelect to all entries.
int CListBox::SetSel(int nIndex, BOOL bSelect) {
    return static_cast<int>(SendMessage(LB_SETSEL, static_cast<WPARAM>(bSelect), nIndex));
}

int CListBox::GetSelCount() const {
    return static_cast<int>(SendMessage(LB_GETSELCOUNT, 0, 0));
}

// rgIndex must have room for nMaxItems values. The result is the number stored, in ascending row
// order, or LB_ERR for a single-selection list.
int CListBox::GetSelItems(int nMaxItems, LPINT rgIndex) const {
    return static_cast<int>(SendMessage(LB_GETSELITEMS, static_cast<WPARAM>(nMaxItems),
                                        reinterpret_cast<LPARAM>(rgIndex)));
}

// The buffer needs GetTextLen(nIndex) + 1 bytes, as no size travels with the message.
int CListBox::GetText(int nIndex, LPSTR lpszBuffer) const {
    return static_cast<int>(
        SendMessage(LB_GETTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)));
}

void CListBox::GetText(int nIndex, CString& rString) const {
    int length = GetTextLen(nIndex);
    // A bad index gives a length of -1, which must not reach GetBufferSetLength; the string is
    // emptied instead.
    if (length < 0) {
        rString.Empty();
        return;
    }
    // For "Red" the length is 3 and the buffer has room for 4 bytes, terminator included.
    // ReleaseBuffer then sets the string's length from that terminator.
    GetText(nIndex, rString.GetBufferSetLength(length));
    rString.ReleaseBuffer();
}

int CListBox::GetTextLen(int nIndex) const {
    return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(nIndex), 0));
}

// A bad index gives LB_ERR converted to unsigned, all bits set, which looks the same as stored
// data of that value.
DWORD_PTR CListBox::GetItemData(int nIndex) const {
    return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(nIndex), 0));
}

int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return static_cast<int>(
        SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData)));
}

int CListBox::GetTopIndex() const {
    return static_cast<int>(SendMessage(LB_GETTOPINDEX, 0, 0));
}

int CListBox::SetTopIndex(int nIndex) {
    return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(nIndex), 0));
}

// Returns where the entry landed, which in a list with LBS_SORT need not be the end. Use this
// index for SetItemData.
int CListBox::AddString(LPCSTR lpszItem) {
    return static_cast<int>(SendMessage(LB_ADDSTRING, 0, TextParam(lpszItem)));
}

// -1 appends; sorting is not applied, whatever the style.
int CListBox::InsertString(int nIndex, LPCSTR lpszItem) {
    return static_cast<int>(
        SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(nIndex), TextParam(lpszItem)));
}

// Returns the number of entries left. Later entries move up by one, so a loop that deletes several
// should run from the last index down.
int CListBox::DeleteString(UINT nIndex) {
    return static_cast<int>(SendMessage(LB_DELETESTRING, nIndex, 0));
}

void CListBox::ResetContent() {
    SendMessage(LB_RESETCONTENT, 0, 0);
}

// Matches the beginning of an entry without regard to case, starting after nStartAfter and
// wrapping around. FindStringExact compares the whole text.
int CListBox::FindString(int nStartAfter, LPCSTR lpszItem) const {
    return static_cast<int>(
        SendMessage(LB_FINDSTRING, static_cast<WPARAM>(nStartAfter), TextParam(lpszItem)));
}

int CListBox::FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    return static_cast<int>(
        SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(nIndexStart), TextParam(lpszFind)));
}

// Searches by beginning like FindString, and selects the match only in a single-selection list.
// The parent gets no notification.
int CListBox::SelectString(int nStartAfter, LPCSTR lpszItem) {
    return static_cast<int>(
        SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(nStartAfter), TextParam(lpszItem)));
}

BOOL CCheckListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    // Both an owner-draw style and LBS_HASSTRINGS are required; otherwise it fails before any
    // window is created.
    if (!(dwStyle & (LBS_OWNERDRAWFIXED | kOwnerDrawVariable)) || !(dwStyle & LBS_HASSTRINGS))
        return FALSE;
    if (!CListBox::Create(dwStyle, rect, pParentWnd, nID))
        return FALSE;
    // Needs the handle, so it can only follow a successful creation; entries added from now on
    // start unchecked.
    vl::mfc::detail::MakeListCheckable(m_hWnd);
    return TRUE;
}

void CCheckListBox::SetCheck(int nIndex, int nCheck) {
    vl::mfc::detail::SetListEntryCheck(m_hWnd, nIndex, nCheck);
}

// 0, 1 or 2 for unchecked, checked or undetermined; an index out of range also gives 0.
int CCheckListBox::GetCheck(int nIndex) {
    return vl::mfc::detail::ListEntryCheck(m_hWnd, nIndex);
}

// The combo box is a window class of its own, so its methods send CB_ messages where the list box
// sends LB_ ones.
BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("COMBOBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}

int CComboBox::GetCount() const {
    return static_cast<int>(SendMessage(CB_GETCOUNT, 0, 0));
}

int CComboBox::GetCurSel() const {
    return static_cast<int>(SendMessage(CB_GETCURSEL, 0, 0));
}

int CComboBox::SetCurSel(int nSelect) {
    return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(nSelect), 0));
}

// Both ends share one value: the start in the low 16 bits, the end in the high 16.
DWORD CComboBox::GetEditSel() const {
    return static_cast<DWORD>(SendMessage(CB_GETEDITSEL, 0, 0));
}

BOOL CComboBox::SetEditSel(int nStartChar, int nEndChar) {
    // Each position is cut to 16 bits: 2 and 5 travel as 0x00050002, and -1 becomes 0xFFFF.
    return static_cast<BOOL>(SendMessage(
        CB_SETEDITSEL, 0, MAKELPARAM(static_cast<WORD>(nStartChar), static_cast<WORD>(nEndChar))));
}

BOOL CComboBox::LimitText(int nMaxChars) {
    return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(nMaxChars), 0));
}

DWORD_PTR CComboBox::GetItemData(int nIndex) const {
    return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(nIndex), 0));
}

int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return static_cast<int>(
        SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData)));
}

// As with the list box, the caller sizes the buffer from GetLBTextLen plus one for the terminator.
int CComboBox::GetLBText(int nIndex, LPSTR lpszText) const {
    return static_cast<int>(
        SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszText)));
}

void CComboBox::GetLBText(int nIndex, CString& rString) const {
    int length = GetLBTextLen(nIndex);
    // The negative length of a failed query is caught before it can be used as a buffer size.
    if (length < 0) {
        rString.Empty();
        return;
    }
    GetLBText(nIndex, rString.GetBufferSetLength(length));
    rString.ReleaseBuffer();
}

int CComboBox::GetLBTextLen(int nIndex) const {
    return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(nIndex), 0));
}

void CComboBox::ShowDropDown(BOOL bShowIt) {
    SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(bShowIt), 0);
}

BOOL CComboBox::GetDroppedState() const {
    return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE, 0, 0));
}

int CComboBox::AddString(LPCSTR lpszString) {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, TextParam(lpszString)));
}

int CComboBox::DeleteString(UINT nIndex) {
    return static_cast<int>(SendMessage(CB_DELETESTRING, nIndex, 0));
}

int CComboBox::InsertString(int nIndex, LPCSTR lpszString) {
    return static_cast<int>(
        SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(nIndex), TextParam(lpszString)));
}

void CComboBox::ResetContent() {
    SendMessage(CB_RESETCONTENT, 0, 0);
}

int CComboBox::FindString(int nStartAfter, LPCSTR lpszString) const {
    return static_cast<int>(
        SendMessage(CB_FINDSTRING, static_cast<WPARAM>(nStartAfter), TextParam(lpszString)));
}

int CComboBox::FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    return static_cast<int>(
        SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(nIndexStart), TextParam(lpszFind)));
}

int CComboBox::SelectString(int nStartAfter, LPCSTR lpszString) {
    return static_cast<int>(
        SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(nStartAfter), TextParam(lpszString)));
}

// Clear, Copy, Cut and Paste send the general editing messages to the combo box's own window, not
// to a child edit control.
void CComboBox::Clear() {
    SendMessage(WM_CLEAR, 0, 0);
}

void CComboBox::Copy() {
    SendMessage(WM_COPY, 0, 0);
}

void CComboBox::Cut() {
    SendMessage(WM_CUT, 0, 0);
}

void CComboBox::Paste() {
    SendMessage(WM_PASTE, 0, 0);
}
