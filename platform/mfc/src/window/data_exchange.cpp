// Dialog data exchange and validation, with the class library's messages.
#include "mfc/data_exchange.h"

#include "mfc/message_box.h"
#include "mfc/wnd.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

// Moves values between a dialog's controls and its variables, in the direction m_bSaveAndValidate
// gives, and checks what the user typed. A DoDataExchange override passes one CDataExchange to the
// DDX functions; it remembers the control prepared last and whether that is an edit control. A
// failed check tells the user and calls Fail, which throws, and CWnd::UpdateData turns the
// exception into FALSE. A DDV check relies on the remembered control, so it has to follow the DDX
// call for its own control directly.
IMPLEMENT_DYNAMIC(CUserException, CException)

void AfxThrowUserException() {
    // Thrown as a pointer, so whoever catches it must call Delete() on it.
    throw new CUserException(TRUE);
}

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

HWND CDataExchange::PrepareCtrl(int nIDC) {
    HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
    // A missing control is a mistake in the program and not in the input, so it gets another
    // exception type and no message box.
    if (!control)
        throw std::logic_error("data exchange with control " + std::to_string(nIDC) +
                               ", which the dialog does not have");
    m_hWndLastControl = control;
    // Cleared for each control, so that Fail does not try to select text in a check box that
    // follows an edit control.
    m_bEditLastControl = FALSE;
    return control;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
    HWND control = PrepareCtrl(nIDC);
    // Set after PrepareCtrl, which clears the flag.
    m_bEditLastControl = TRUE;
    return control;
}

void CDataExchange::Fail() {
    // The focus moves only while saving, when there is input to correct. Selecting from 0 to -1
    // marks the whole text. The exception is thrown in both directions, so this method never
    // returns.
    if (m_bSaveAndValidate && m_hWndLastControl) {
        ::SetFocus(m_hWndLastControl);
        if (m_bEditLastControl)
            ::SendMessage(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

namespace {

// The class library's validation messages.
constexpr const char* kParseInt = "Please enter an integer.";
constexpr const char* kParseUInt = "Please enter a positive integer.";

CString ControlText(HWND control) {
    CString text;
    int length = ::GetWindowTextLength(control);
    ::GetWindowText(control, text.GetBufferSetLength(length), length + 1);
    text.ReleaseBuffer();
    return text;
}

// Leaves a control alone whose text is the value already.
void SetControlText(HWND control, const CString& value) {
    // Setting an equal text could still send change notifications and move the caret.
    if (ControlText(control) != value)
        ::SetWindowText(control, value);
}

// A number with blanks around it and nothing else.
template <typename Number>
bool ParseNumber(const CString& text, bool isSigned, Number& value) {
    const char* start = text.c_str();
    // Leading blanks are skipped here so that the test for a minus sign sees the first real
    // character.
    while (*start == ' ' || *start == '\t')
        ++start;
    // strtoull accepts "-1" and wraps it to a huge value, so the sign has to be refused
    // beforehand.
    if (!isSigned && *start == '-')
        return false;
    char* end = nullptr;
    // The conversion sets errno only on failure, so an old value must be cleared.
    errno = 0;
    long long parsed = isSigned ? std::strtoll(start, &end, 10)
                                : static_cast<long long>(std::strtoull(start, &end, 10));
    // An unmoved end pointer means there were no digits, as with an empty text.
    if (end == start || errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end)
        return false;
    value = static_cast<Number>(parsed);
    // Converting back catches values too large for the type: 3000000000 in a 32-bit int becomes
    // -1294967296, which differs, so the text is refused.
    return static_cast<long long>(value) == parsed;
}

template <typename Number>
void ExchangeNumber(CDataExchange* pDX, int nIDC, Number& value, bool isSigned) {
    HWND control = pDX->PrepareEditCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        std::string text = isSigned ? std::to_string(static_cast<long long>(value))
                                    : std::to_string(static_cast<unsigned long long>(value));
        SetControlText(control, CString(text));
        return;
    }
    // Parsed into a local, so the caller's variable keeps its value when Fail throws.
    Number parsed{};
    if (!ParseNumber(ControlText(control), isSigned, parsed)) {
        AfxMessageBox(isSigned ? kParseInt : kParseUInt, MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail();
    }
    value = parsed;
}

}  // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    HWND control = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = ControlText(control);
    else
        SetControlText(control, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
    ExchangeNumber(pDX, nIDC, value, true);
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
    ExchangeNumber(pDX, nIDC, value, false);
}

void DDX_Text(CDataExchange* pDX, int nIDC, long& value) {
    ExchangeNumber(pDX, nIDC, value, true);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    HWND control = pDX->PrepareCtrl(nIDC);
    // The variable holds the Win32 check state: 0 for unchecked, 1 for checked and 2 for
    // indeterminate.
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessage(control, BM_GETCHECK, 0, 0));
    else
        ::SendMessage(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
    HWND first = pDX->PrepareCtrl(nIDC);
    // Stays -1 when no button of the group is checked.
    if (pDX->m_bSaveAndValidate)
        value = -1;
    int index = 0;
    for (HWND button = first; button; button = ::GetWindow(button, GW_HWNDNEXT)) {
        // The group runs from the given button to the next sibling with WS_GROUP. The first button
        // usually has that style itself, so it is exempt.
        if (button != first && (::GetWindowLongPtr(button, GWL_STYLE) & WS_GROUP))
            break;
        char className[16];
        DWORD type = static_cast<DWORD>(::GetWindowLongPtr(button, GWL_STYLE)) & BS_TYPEMASK;
        // Other controls are skipped without being counted: for a radio button, a label and a
        // radio button, the indexes are 0 and 1. The class is tested too, because the type bits
        // mean something else for other classes.
        if (!::GetClassName(button, className, sizeof(className)) ||
            std::string_view(className) != "BUTTON" ||
            (type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON))
            continue;
        // Loading sets every button, so the old choice is cleared; -1 clears them all.
        if (pDX->m_bSaveAndValidate) {
            if (::SendMessage(button, BM_GETCHECK, 0, 0))
                value = index;
        } else {
            ::SendMessage(button, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
    }
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
    HWND control = pDX->PrepareCtrl(nIDC);
    // An index of -1 means no selection in both directions.
    if (pDX->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessage(control, CB_GETCURSEL, 0, 0));
    else
        ::SendMessage(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = ControlText(control);
        return;
    }
    // The -1 starts the search at the first entry.
    if (::SendMessage(control, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                      reinterpret_cast<LPARAM>(value.c_str())) == CB_ERR) {
        // A drop-down list ignores a text that is none of its entries.
        SetControlText(control, value);
    }
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    // The exchange runs again with each UpdateData, but a control is attached only once.
    if (rControl.m_hWnd)
        return;
    HWND control = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(control))
        throw std::logic_error("control " + std::to_string(nIDC) + " is taken by another object");
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
    if (pDX->m_bSaveAndValidate) {
        if (value.GetLength() <= nChars)
            return;
        CString message;
        message.Format("Please enter no more than %d characters.", nChars);
        AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail();
    }
    // While loading, the limit is given to the edit control prepared last, so the user cannot type
    // past it.
    if (pDX->m_hWndLastControl && pDX->m_bEditLastControl)
        ::SendMessage(pDX->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
}
