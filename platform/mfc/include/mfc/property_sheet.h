// Property sheets and their pages, as tabbed dialogs (OK, Cancel, Apply) or as wizards (Back,
// Next, Finish, Cancel). Pages are dialogs from templates made when first shown.
//
// Apply (and OK) first asks the current page to let go (OnKillActive, which reads and
// validates its data), then applies every page that has been shown (OnApply) and clears the
// changed state, so the Apply button is enabled again only by a page's SetModified(TRUE).
// In a wizard, Next and Back ask the current page (OnWizardNext, OnWizardBack): 0 goes to the
// next or previous page, -1 stays, any other value is the template id of the page to show.
#pragma once

#include "mfc/dialog.h"

#include <string>
#include <vector>

class CTabCtrl;

inline constexpr UINT PSN_FIRST = static_cast<UINT>(-200);
inline constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
inline constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
inline constexpr UINT PSN_APPLY = PSN_FIRST - 2;
inline constexpr UINT PSN_RESET = PSN_FIRST - 3;
inline constexpr UINT PSN_HELP = PSN_FIRST - 5;
inline constexpr UINT PSN_WIZBACK = PSN_FIRST - 6;
inline constexpr UINT PSN_WIZNEXT = PSN_FIRST - 7;
inline constexpr UINT PSN_WIZFINISH = PSN_FIRST - 8;
inline constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9;
inline constexpr LRESULT PSNRET_NOERROR = 0;
inline constexpr LRESULT PSNRET_INVALID = 1;
inline constexpr LRESULT PSNRET_INVALID_NOCHANGEPAGE = 2;

inline constexpr UINT PSM_SETCURSEL = WM_USER + 101;
inline constexpr UINT PSM_CHANGED = WM_USER + 104;
inline constexpr UINT PSM_UNCHANGED = WM_USER + 109;
inline constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;
inline constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;
inline constexpr UINT PSM_GETTABCONTROL = WM_USER + 116;
inline constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;

inline constexpr DWORD PSWIZB_BACK = 0x00000001;
inline constexpr DWORD PSWIZB_NEXT = 0x00000002;
inline constexpr DWORD PSWIZB_FINISH = 0x00000004;
inline constexpr DWORD PSWIZB_DISABLEDFINISH = 0x00000008;

inline constexpr int PSBTN_BACK = 0;
inline constexpr int PSBTN_NEXT = 1;
inline constexpr int PSBTN_FINISH = 2;
inline constexpr int PSBTN_OK = 3;
inline constexpr int PSBTN_APPLYNOW = 4;
inline constexpr int PSBTN_CANCEL = 5;
inline constexpr int PSBTN_HELP = 6;

inline constexpr DWORD PSH_WIZARD = 0x00000020;
inline constexpr DWORD PSH_NOAPPLYNOW = 0x00000080;
inline constexpr DWORD PSH_HASHELP = 0x00000200;
inline constexpr DWORD PSP_HASHELP = 0x00000020;

// The sheet's own controls.
inline constexpr int ID_APPLY_NOW = 0x3021;
inline constexpr int ID_WIZBACK = 0x3023;
inline constexpr int ID_WIZNEXT = 0x3024;
inline constexpr int ID_WIZFINISH = 0x3025;
inline constexpr int AFX_IDC_TAB_CONTROL = 0x3020;

// The parts of the platform's sheet and page headers that programs set.
struct PROPSHEETHEADER {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    LPCSTR pszCaption;
    UINT nStartPage;
};
struct PROPSHEETPAGE {
    DWORD dwSize;
    DWORD dwFlags;
    LPCSTR pszTitle;
};

class CPropertySheet;

class CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
public:
    CPropertyPage();
    // A caption id of 0 takes the template's caption as the tab's text.
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
    explicit CPropertyPage(LPCSTR lpszTemplateName, UINT nIDCaption = 0);
    void Construct(UINT nIDTemplate, UINT nIDCaption = 0);

    // The changed state: TRUE enables the sheet's Apply button.
    void SetModified(BOOL bChanged = TRUE);
    BOOL IsModified() const { return m_bModified; }
    CPropertySheet* GetSheet() const;

    // The first activation initialises the page (OnInitDialog); later ones move the data to
    // the controls again. FALSE refuses the activation.
    virtual BOOL OnSetActive();
    // Reads and validates the data; FALSE keeps the page.
    virtual BOOL OnKillActive();
    // OnOK; TRUE when applied.
    virtual BOOL OnApply();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnReset();
    virtual BOOL OnQueryCancel();
    virtual LRESULT OnWizardBack();
    virtual LRESULT OnWizardNext();
    // TRUE lets the wizard end.
    virtual BOOL OnWizardFinish();

    // The page's own notifications (PSN_*) come here from the sheet.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    PROPSHEETPAGE m_psp{};
    UINT m_nIDCaption = 0;

protected:
    // Pages are child windows of the sheet: they end through the sheet, not by themselves.
    void EndDialog(int nResult);

private:
    friend class CPropertySheet;
    friend struct PropertySheetAccess;
    BOOL m_bFirstSetActive = TRUE;
    BOOL m_bModified = FALSE;
    std::string m_caption;
};

class CPropertySheet : public CWnd {
    DECLARE_DYNAMIC(CPropertySheet)
public:
    CPropertySheet();
    explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    explicit CPropertySheet(LPCSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* pPage);
    void RemovePage(CPropertyPage* pPage);
    int GetPageCount() const;
    CPropertyPage* GetPage(int nPage) const;
    int GetPageIndex(CPropertyPage* pPage) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    BOOL SetActivePage(int nPage);
    BOOL SetActivePage(CPropertyPage* pPage);
    void SetTitle(LPCSTR lpszText, UINT nStyle = 0);
    CTabCtrl* GetTabControl() const;

    void SetWizardMode();
    // PSWIZB_ flags: which of Back, Next and Finish show enabled.
    void SetWizardButtons(DWORD dwFlags);
    void PressButton(int nButton);
    void EndDialog(int nEndID);

    // IDOK, IDCANCEL, or ID_WIZFINISH when a wizard ends with Finish; -1 without pages.
    virtual INT_PTR DoModal();
    // Makes and activates the start page.
    virtual BOOL OnInitDialog();

    PROPSHEETHEADER m_psh{};

protected:
    DECLARE_MESSAGE_MAP()

private:
    friend struct PropertySheetAccess;
    std::vector<CPropertyPage*> m_pages;
    std::string m_caption;
    CWnd* m_pParentWnd = nullptr;
    int m_activePage = -1;
    DWORD m_wizardButtons = PSWIZB_BACK | PSWIZB_NEXT;
    int m_pageWidth = 0;
    int m_pageHeight = 0;
};
