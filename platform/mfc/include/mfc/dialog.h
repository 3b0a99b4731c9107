// The class library's dialog: a window built from a dialog template of the resource module,
// its controls placed in dialog units converted with the dialog's font; modal (DoModal) or
// modeless (Create).
#pragma once

#include "mfc/wnd.h"

#include <rc/dialog_template.h>

#include <optional>

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    explicit CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Modeless: the window is made (hidden unless the template has WS_VISIBLE) and initialised.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    BOOL Create(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    // Sets the template of a dialog that is not in the resources (the library's own dialogs).
    void InitModalIndirect(const vl::rc::DialogTemplate& dialogTemplate,
                           CWnd* pParentWnd = nullptr);
    BOOL CreateIndirect(const vl::rc::DialogTemplate& dialogTemplate, CWnd* pParentWnd = nullptr);

    // Makes the dialog, runs its modal loop with the owner disabled, destroys it; the result
    // given to EndDialog, or -1 when the template is missing.
    virtual INT_PTR DoModal();
    // Data to the controls (UpdateData(FALSE)); TRUE gives the focus to the first control.
    virtual BOOL OnInitDialog();
    // Reads and validates the data (UpdateData(TRUE)) and ends with IDOK.
    virtual void OnOK();
    // Ends with IDCANCEL.
    virtual void OnCancel();
    void EndDialog(int nResult);

    void GotoDlgCtrl(CWnd* pWndCtrl);
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void SetDefID(UINT nID);
    DWORD GetDefID() const;
    void MapDialogRect(LPRECT lpRect) const;

    // The template: a resource id (m_nIDHelp) or name, or a template given directly.
    UINT m_nIDHelp = 0;
    LPCSTR m_lpszTemplateName = nullptr;
    CWnd* m_pParentWnd = nullptr;

protected:
    // Creates the window from the template, as a pop-up or as a child of the parent (property
    // pages).
    BOOL CreateFromTemplate(CWnd* pParentWnd, bool asChild = false);

    DECLARE_MESSAGE_MAP()

private:
    std::optional<vl::rc::DialogTemplate> m_indirect;
    std::string m_templateName;
};

// The dialog procedure of the class library's dialogs: WM_INITDIALOG calls the CDialog's
// OnInitDialog. A dialog made by CreateDialogParam whose procedure attaches a CDialog passes
// its messages on to this.
INT_PTR AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
