// The administration dialogs' gallery: opens each rule editor's dialog and progress dialog with
// sample data, and logs on so that the address book can be tried, so a person (or a
// VL_UI_SCRIPT demo) can see them.
#include "admin_gallery_resources.h"

#include <library/environment.h>
#include <library/mailbox.h>
#include <library/progress_dialog.h>
#include <mfc/cstring.h>
#include <mfc/dialog.h>
#include <mfc/message_box.h>
#include <mfc/win_app.h>
#include <rules/advanced_rule_dialogs.h>
#include <rules/item_dialogs.h>
#include <win32/time.h>

#include <string>

namespace {

using namespace vl;

// The gallery's window, one button per dialog. OnLogon opens the session in m_mailbox, which the
// address book and the dialogs opened by Show then use; the mask, list, new item and progress
// samples work without it.
class CAdminGalleryMain : public CDialog {
public:
    CAdminGalleryMain() : CDialog(IDD_ADMIN_GALLERY) {}

protected:
    afx_msg void OnLogon() {
        bool cancelled = false;
        // The flag tells a user who backed out, and needs no message, from a logon that failed.
        if (!m_mailbox.Logon(GetSafeHwnd(), cancelled)) {
            if (!cancelled)
                AfxMessageBox(m_mailbox.GetErrorText().c_str(), MB_ICONSTOP);
            return;
        }
        SetDlgItemText(IDC_SESSION_TEXT, "Logged on.");
    }
    afx_msg void OnPickRecipient() {
        library::CAddressBook& book = m_mailbox.AddressBook();
        if (!book.Open(m_mailbox.GetSession())) {
            AfxMessageBox(book.GetErrorText().c_str(), MB_ICONSTOP);
            return;
        }
        std::string name, address, type;
        bool cancelled = false;
        if (book.PromptRecipient(GetSafeHwnd(), name, address, type, cancelled,
                                 "Select Authorizer") &&
            !name.empty())
            SetDlgItemText(IDC_SESSION_TEXT, (name + " (" + type + ")").c_str());
        else if (!cancelled)
            AfxMessageBox(book.GetErrorText().c_str(), MB_ICONSTOP);
        // Reached whether the prompt chose, failed or was cancelled; only a book that did not open
        // returns earlier.
        book.Close();
    }
    afx_msg void OnInputMask() {
        rules::CDlgInputMask dialog(this);
        // The ampersand is the mnemonic marker of a Windows label, so the sample shows how the
        // dialog treats a name that carries one.
        dialog.m_propertyName = "&Zip/Postal Code";
        dialog.m_captionSuffix = "ENGLISH";
        dialog.m_mask = "#####";
        dialog.DoModal();
    }
    afx_msg void OnItemList() {
        rules::CDlgItemList dialog(rules::kItemListDialog, this);
        dialog.m_propertyName = "&Department";
        dialog.m_captionSuffix = "ENGLISH";
        for (const char* item : {"Finance", "Sales", "Support"})
            dialog.m_items.AddTail(CString(item));
        dialog.DoModal();
    }
    afx_msg void OnNewItem() {
        rules::CDlgNewItem dialog(this);
        dialog.m_propertyName = "Phone";
        dialog.m_captionSuffix = "ENGLISH";
        dialog.m_mask = "###-####";
        dialog.DoModal();
    }
    afx_msg void OnPostal() { Show<rules::CDlgPostalAddressAdvanced>(); }
    afx_msg void OnCompany() { Show<rules::CDlgCompanyInfoAdvanced>(); }
    afx_msg void OnPhone() { Show<rules::CDlgPhoneNumbersAdvanced>(); }
    afx_msg void OnCustom() { Show<rules::CDlgCustomAdvanced>(); }
    afx_msg void OnOrganization() { Show<rules::CDlgOrganizationAdvanced>(); }
    afx_msg void OnProgress() {
        library::CDlgProgress dialog(this);
        // The two progress dialogs tick through different methods, so each handler wraps its own
        // in a callable that returns bool for Run.
        Run(dialog, [&] { return dialog.Step(1) != FALSE; });
    }
    afx_msg void OnRemoteProgress() {
        library::CDlgRemoteProgress dialog(this);
        Run(dialog, [&] { return dialog.StepIt() != FALSE; });
    }

    DECLARE_MESSAGE_MAP()

private:
    // Works for any dialog type with m_captionSuffix, m_mailbox and m_rows; they need no common
    // base for it.
    template <class Dialog>
    void Show() {
        Dialog dialog(this);
        dialog.m_captionSuffix = "ENGLISH";
        // The dialog has a mailbox of its own, so it must be given the session before DoModal.
        dialog.m_mailbox.SetSession(m_mailbox.GetSession());
        for (std::size_t i = 0; i < dialog.m_rows.size(); ++i) {
            // The remainders vary the rows: index 4 gets modifiableBy 1, inputType 0 and the label
            // "Custom attribute 5". The pairs repeat after six rows.
            dialog.m_rows[i].modifiableBy = static_cast<int>(i % 3);
            dialog.m_rows[i].inputType = static_cast<int>(i % 2);
            dialog.m_rows[i].label = "Custom attribute " + std::to_string(i + 1);
        }
        dialog.DoModal();
    }

    // Twenty steps of a quarter second each, as a run over servers would tick.
    template <class Step>
    void Run(library::CProgressDialogBase& dialog, Step step) {
        // The work holds the dialog and the step by reference, and both live in the callers'
        // frames, so it must not outlive this call.
        bool shown = library::RunBehindProgress(dialog, [&] {
            // Status and range go to the dialog's window, so the work waits for it and gives up if
            // it does not appear.
            if (!dialog.WaitUntilShown())
                return;
            dialog.SetStatus("Installing on EXSRV1...");
            // Must equal the loop's count, or the bar ends short or fills early. Twenty waits of
            // 250 ms make about five seconds.
            dialog.SetRange(20);
            for (int i = 0; i < 20; ++i) {
                Sleep(250);
                // A false tick ends the run at once. It is asked for only after the sleep, so a
                // stop can take up to 250 ms to be noticed.
                if (!step())
                    return;
            }
        });
        if (!shown)
            AfxMessageBox("The progress dialog could not be shown.", MB_ICONSTOP);
    }

    // Lives as long as the window, so one logon serves every dialog opened afterwards.
    library::CMailbox m_mailbox;
};

// A handler runs only if its button is mapped here; a new button needs both the method and an
// entry.
BEGIN_MESSAGE_MAP(CAdminGalleryMain, CDialog)
ON_BN_CLICKED(IDC_LOGON, OnLogon)
ON_BN_CLICKED(IDC_PICK_RECIPIENT, OnPickRecipient)
ON_BN_CLICKED(IDC_SHOW_INPUT_MASK, OnInputMask)
ON_BN_CLICKED(IDC_SHOW_ITEM_LIST, OnItemList)
ON_BN_CLICKED(IDC_SHOW_NEW_ITEM, OnNewItem)
ON_BN_CLICKED(IDC_SHOW_POSTAL, OnPostal)
ON_BN_CLICKED(IDC_SHOW_COMPANY, OnCompany)
ON_BN_CLICKED(IDC_SHOW_PHONE, OnPhone)
ON_BN_CLICKED(IDC_SHOW_CUSTOM, OnCustom)
ON_BN_CLICKED(IDC_SHOW_ORGANIZATION, OnOrganization)
ON_BN_CLICKED(IDC_SHOW_PROGRESS, OnProgress)
ON_BN_CLICKED(IDC_SHOW_REMOTE_PROGRESS, OnRemoteProgress)
END_MESSAGE_MAP()

class CAdminGalleryApp : public CWinApp {
public:
    CAdminGalleryApp() : CWinApp("Administration Dialogs") {}

    // As the administration programs start: MAPI through the environment, whose failure is
    // shown. The rule dialogs need no messaging, so the gallery opens all the same and only
    // the logon fails.
    BOOL InitInstance() override {
        // Declared before the window so that it is destroyed after it: the window's mailbox goes
        // away while the environment still exists.
        library::CEnvironment environment;
        if (!environment.InitializeMapi(false))
            AfxMessageBox(environment.GetErrorText().c_str(), MB_ICONSTOP);
        CAdminGalleryMain main;
        // Points at a local, so it is cleared again before the window goes out of scope.
        m_pMainWnd = &main;
        main.DoModal();
        m_pMainWnd = nullptr;
        // The modal loop was the whole program; FALSE keeps MFC from starting the application's
        // message loop.
        return FALSE;
    }
};

// Constructing the object registers it with MFC, which finds it by that and not by name, so the
// unnamed namespace does no harm.
CAdminGalleryApp theApp;

}  // namespace
