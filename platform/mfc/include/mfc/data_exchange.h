// Dialog data exchange: DoDataExchange moves member variables into the controls and, when
// saving, reads and validates them back. A value that does not validate shows the class
// library's message, puts the focus on the control and fails the exchange (UpdateData returns
// FALSE).
#pragma once

#include "mfc/cstring.h"
#include "mfc/exception.h"
#include "mfc/window_types.h"

class CWnd;

// Ends an operation after the user has been told why (the class library's own message).
class CUserException : public CException {
    DECLARE_DYNAMIC(CUserException)
public:
    explicit CUserException(BOOL bAutoDelete = FALSE) : CException(bAutoDelete) {}
};

[[noreturn]] void AfxThrowUserException();

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    // The control of the dialog for the next exchange; a missing control throws (it is a fault
    // of the program). Remembered so that Fail() can put the focus on it.
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // Focus to the last control (an edit with its text selected), then CUserException.
    [[noreturn]] void Fail();

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    HWND m_hWndLastControl = nullptr;
    BOOL m_bEditLastControl = FALSE;
};

// Text of a control. Setting leaves a control alone whose text is already the value (so it
// sends no EN_CHANGE). Numbers are written in decimal; reading one that is not a number shows
// "Please enter an integer." (or "... a positive integer." for the unsigned ones) and fails.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
// UINT is also DWORD.
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, long& value);
// The check state 0, 1 or 2 of a check box.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// The index of the checked button of the radio group that starts with nIDC (-1: none).
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
// A combo box's selection index.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
// A combo box's text: setting selects the first entry that begins with the value (case
// ignored), else sets the edit text; reading takes the edit's or the selected entry's text.
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
// Subclasses the control with the object on the first exchange.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

// Saving: a longer value shows "Please enter no more than %d characters." and fails. Setting:
// limits the last control's text to nChars.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);
