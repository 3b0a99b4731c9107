// The control gallery program: a dialog that opens one dialog per kind of control, a property
// sheet, a wizard and a message box, so a person (or a VL_UI_SCRIPT demo) can see how the
// window library draws them.
#include "gallery_resources.h"
#include "mfc/common_controls.h"
#include "mfc/controls.h"
#include "mfc/dialog.h"
#include "mfc/list_controls.h"
#include "mfc/message_box.h"
#include "mfc/property_sheet.h"
#include "mfc/win_app.h"

namespace {

// A gallery dialog with its lists, ranges and tabs filled.
class CGalleryDialog : public CDialog {
public:
    // The template id is kept because OnInitDialog chooses what to fill by it.
    explicit CGalleryDialog(UINT id, CWnd* parent) : CDialog(id, parent), m_id(id) {}

    // Runs the base initialisation before looking up controls. Templates without a branch here,
    // such as the statics and buttons, are shown as they are.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        static const char* const kItems[] = {"Mercury", "Venus", "Earth", "Mars", "Jupiter"};
        // The templates share the IDC_FIRST series of ids, so m_id decides which control class is
        // behind an id. The casts are unchecked and rely on the template having that class.
        if (m_id == IDD_COMBOS || m_id == IDD_LISTS) {
            for (int id : {IDC_FIRST, IDC_SECOND, IDC_THIRD}) {
                for (const char* item : kItems) {
                    if (m_id == IDD_COMBOS)
                        static_cast<CComboBox*>(GetDlgItem(id))->AddString(item);
                    else
                        static_cast<CListBox*>(GetDlgItem(id))->AddString(item);
                }
            }
            // The index counts from 0 in the control's own order: 2 is Earth as added, but Mars if
            // the control sorts its entries.
            if (m_id == IDD_COMBOS)
                static_cast<CComboBox*>(GetDlgItem(IDC_FIRST))->SetCurSel(2);
            else
                static_cast<CListBox*>(GetDlgItem(IDC_FIRST))->SetCurSel(2);
        } else if (m_id == IDD_RANGES) {
            auto* bar = static_cast<CScrollBar*>(GetDlgItem(IDC_FIRST));
            // The range is 0 to 99 with a page of 10 and a position of 30. The page takes up part
            // of the range, so the thumb can reach 99 - 10 + 1 = 90 at most.
            SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 99, 10, 30, 0};
            bar->SetScrollInfo(&info);
            static_cast<CScrollBar*>(GetDlgItem(IDC_SECOND))->SetScrollRange(0, 20);
            auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_FOURTH));
            spin->SetRange(0, 365);
            spin->SetPos(30);
            auto* progress = static_cast<CProgressCtrl*>(GetDlgItem(IDC_FIFTH));
            progress->SetRange(0, 10);
            // 6 in a range of 0 to 10 draws the bar 60 percent full.
            progress->SetPos(6);
        } else if (m_id == IDD_TABS) {
            auto* tabs = static_cast<CTabCtrl*>(GetDlgItem(IDC_FIRST));
            for (const char* title : {"General", "Phone", "Custom", "Organization"}) {
                TCITEM item{};
                item.mask = TCIF_TEXT;
                // The structure also serves calls that write text back, so its pointer is not
                // const. Insertion only reads the title.
                item.pszText = const_cast<LPSTR>(title);
                // Using the current count as the index appends each tab, giving 0, 1, 2 and 3.
                tabs->InsertItem(tabs->GetItemCount(), &item);
            }
            // Puts the tab control behind its siblings so that it does not cover the controls
            // placed on it. The zeros are ignored because of the two flags.
            tabs->SetWindowPos(&wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        } else if (m_id == IDD_EDITS) {
            SetDlgItemText(IDC_FIRST, "Some text");
            SetDlgItemText(IDC_SECOND, "secret");
            SetDlgItemText(IDC_THIRD, "Cannot be changed");
            SetDlgItemText(IDC_FOURTH, "42");
            // A multiline edit control breaks lines at a carriage return and line feed pair.
            SetDlgItemText(IDC_FIFTH, "First line\r\nSecond line");
        }
        return TRUE;
    }

private:
    UINT m_id;
};

// The main dialog, whose buttons each open a modal window with this dialog as parent.
class CGalleryMain : public CDialog {
public:
    CGalleryMain() : CDialog(IDD_GALLERY) {}

protected:
    afx_msg void OnShow(UINT id) {
        static const UINT kDialogs[] = {IDD_STATICS, IDD_BUTTONS, IDD_EDITS, IDD_COMBOS,
                                        IDD_LISTS,   IDD_RANGES,  IDD_TABS};
        // The button's offset picks the template: IDC_SHOW_COMBOS gives 1104 - 1101 = 3, which is
        // IDD_COMBOS. The message map passes only ids from the seven-button range, which keeps the
        // index inside the table.
        CGalleryDialog dialog(kDialogs[id - IDC_SHOW_STATICS], this);
        dialog.DoModal();
    }
    afx_msg void OnSheet() { ShowSheet(false); }
    afx_msg void OnWizard() { ShowSheet(true); }
    afx_msg void OnMessage() {
        AfxMessageBox("A message box with a question?", MB_YESNO | MB_ICONQUESTION);
    }

    DECLARE_MESSAGE_MAP()

private:
    void ShowSheet(bool wizard) {
        // The sheet is given pointers to these pages. They are declared before it and so outlive
        // it.
        CPropertyPage one(IDD_PAGE_ONE);
        CPropertyPage two(IDD_PAGE_TWO);
        CPropertySheet sheet(wizard ? "Gallery Wizard" : "Gallery Properties", this);
        sheet.AddPage(&one);
        sheet.AddPage(&two);
        // The mode has to be chosen before DoModal creates the window.
        if (wizard)
            sheet.SetWizardMode();
        sheet.DoModal();
    }
};

BEGIN_MESSAGE_MAP(CGalleryMain, CDialog)
ON_COMMAND_RANGE(IDC_SHOW_STATICS, IDC_SHOW_TABS, OnShow)
ON_BN_CLICKED(IDC_SHOW_SHEET, OnSheet)
ON_BN_CLICKED(IDC_SHOW_WIZARD, OnWizard)
ON_BN_CLICKED(IDC_SHOW_MESSAGE, OnMessage)
END_MESSAGE_MAP()

class CGalleryApp : public CWinApp {
public:
    CGalleryApp() : CWinApp("Control Gallery") {}

    // The whole program runs inside the modal dialog. Returning FALSE then ends the application
    // without entering its main message loop, and m_pMainWnd is cleared because main is a local.
    BOOL InitInstance() override {
        CGalleryMain main;
        m_pMainWnd = &main;
        main.DoModal();
        m_pMainWnd = nullptr;
        return FALSE;
    }
};

// The framework finds the application through this global object, which must exist before the
// program's entry code runs.
CGalleryApp theApp;

}  // namespace
