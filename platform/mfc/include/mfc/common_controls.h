// The common controls the programs use: up-down (spin) buttons, progress bars and tab controls.
#pragma once

#include "mfc/wnd.h"

class CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetRange(int nLower, int nUpper);
    void GetRange(int& lower, int& upper) const;
    // The position; with a buddy whose text is its number (UDS_SETBUDDYINT) that number, and a
    // non-zero high word when the buddy's text is no number.
    int GetPos() const;
    int SetPos(int nPos);
    CWnd* SetBuddy(CWnd* pWndBuddy);
    CWnd* GetBuddy() const;
};

class CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetRange(short nLower, short nUpper);
    int GetPos() const;
    int SetPos(int nPos);
    int OffsetPos(int nPos);
    int SetStep(int nStep);
    // Past the end of the range the position starts over from the beginning.
    int StepIt();
};

class CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // The index of the new tab, -1 on failure.
    int InsertItem(int nItem, TCITEM* pTabCtrlItem);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    BOOL GetItem(int nItem, TCITEM* pTabCtrlItem) const;
    BOOL SetItem(int nItem, TCITEM* pTabCtrlItem);
    int GetItemCount() const;
    int GetCurSel() const;
    // Selects without notifying the parent; the tab selected before.
    int SetCurSel(int nItem);
    BOOL GetItemRect(int nItem, LPRECT lpRect) const;
    // The display area of a window rectangle (bLarger FALSE) or the reverse.
    void AdjustRect(BOOL bLarger, LPRECT lpRect);
};
