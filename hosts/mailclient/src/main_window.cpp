// The main window: folders, the live message list and its commands.
#include "main_window.h"

#include "mailclient_resources.h"
#include "new_form_dialog.h"
#include "read_window.h"

#include <mfc/list_controls.h>
#include <mfc/menu.h>
#include <mfc/message_box.h>
#include <mfc/toolbar.h>
#include <mfc/window_api.h>

#include <cstdio>

namespace vl::mailclient {

namespace {

// These classes go straight to the read window; others are tried in a form first. The search at
// position 0 tests for a prefix: "REPORT.IPM.Note.NDR" matches, while "IPM.Note.Order" does not
// and counts as custom.
bool IsPlainOrReport(const std::string& messageClass) {
    return messageClass.empty() || messageClass == "IPM.Note" || messageClass == "IPM" ||
           messageClass.rfind("REPORT.", 0) == 0;
}

std::string CodeText(HRESULT code) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(code));
    return text;
}

}  // namespace

// An unread message from Sales with subject "Hi" and class "IPM.Note.Order" reads "* Sales - Hi
// [IPM.Note.Order]"; once read, two blanks replace the star so that the lines stay aligned.
std::string MessageLine(const MessageRow& row) {
    std::string line = row.read ? "  " : "* ";
    line += (row.sender.empty() ? std::string("(unknown sender)") : row.sender) + " - " +
            (row.subject.empty() ? std::string("(no subject)") : row.subject);
    // Mail without a class is plain mail, as the read window treats it.
    if (!row.messageClass.empty() && row.messageClass != "IPM.Note")
        line += "  [" + row.messageClass + "]";
    return line;
}

BEGIN_MESSAGE_MAP(CMainWindow, CDialog)
ON_LBN_SELCHANGE(IDC_FOLDERS, OnFolderChanged)
ON_CONTROL(LBN_DBLCLK, IDC_MESSAGES, OnOpen)
ON_BN_CLICKED(IDC_OPEN, OnOpen)
ON_BN_CLICKED(IDC_NEW_FORM, OnNewForm)
ON_WM_TIMER()
END_MESSAGE_MAP()

CMainWindow::CMainWindow(MailStore& store, FormManagerOpener opener)
    : CDialog(IDD_MAIN),
      m_store(store),
      m_forms(
          store,
          [this] {
              // Posting lets the call from the form return before the list is read again. Without
              // a window there is nothing to refresh.
              if (m_hWnd)
                  PostMessage(WM_MAIL_CHANGED);
          },
          std::move(opener)),
      m_extensions(store, EECONTEXT_VIEWER, [this] {
          if (m_hWnd)
              PostMessage(WM_MAIL_CHANGED);
      }) {}

BOOL CMainWindow::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(("Mail - " + m_store.UserName()).c_str());
    // Positions in the folder list box are used as indexes into m_folders, so both must keep the
    // same order.
    m_folders = m_store.Folders();
    auto* folders = static_cast<CListBox*>(GetDlgItem(IDC_FOLDERS));
    // When no folder matches the inbox identifier, the first one is selected.
    int inbox = 0;
    for (std::size_t i = 0; i < m_folders.size(); ++i) {
        folders->AddString(m_folders[i].name.c_str());
        if (m_folders[i].entryId == m_store.InboxId())
            inbox = static_cast<int>(i);
    }
    folders->SetCurSel(inbox);
    ShowFolder(inbox);
    // The window may be gone when a notification is on its way: PostMessage then fails.
    HWND window = m_hWnd;
    // The function runs on the notification thread, so it captures only the window handle and
    // touches no member; the refresh itself happens on the window's thread.
    m_store.AdviseNewMail([window] { ::PostMessage(window, WM_MAIL_CHANGED, 0, 0); });
    AddMenuAndToolbar();
    // The extensions are handed the menu and the toolbar, so both must exist before they load.
    m_extensions.Load(m_hWnd, ::GetMenu(m_hWnd), m_toolbar);
    return TRUE;
}

void CMainWindow::AddMenuAndToolbar() {
    HMENU bar = CreateMenu();
    m_tools = CreatePopupMenu();
    // The client has no options of its own: the item marks where extensions add theirs.
    AppendMenu(m_tools, MF_STRING | MF_GRAYED, EECMDID_ToolsOptions, "&Options...");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(m_tools), "&Tools");
    ::SetMenu(m_hWnd, bar);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    m_toolbar = CreateWindowEx(0, TOOLBARCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0,
                               client.right - client.left, 24, m_hWnd,
                               reinterpret_cast<HMENU>(UINT_PTR{IDC_TOOLBAR}), nullptr, nullptr);
}

// Extensions see each command first; what they do not take goes on to the message map.
BOOL CMainWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (m_extensions.DoCommand(LOWORD(wParam)))
        return TRUE;
    return CDialog::OnCommand(wParam, lParam);
}

// The extensions go with the window.
void CMainWindow::EndWindow() {
    // The extensions are released while the window, its menu and its toolbar still exist; ending
    // the dialog comes after.
    m_extensions.Release();
    CDialog::OnCancel();
}

// New mail, the form host and the extensions all post this one message, so each of them ends in
// the same refresh.
LRESULT CMainWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MAIL_CHANGED) {
        RefreshMessages();
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

namespace {
constexpr UINT_PTR kFormsTimer = 1;
}

// While a form is open the window is only hidden, not ended: the store and the message loop must
// stay for the calls the form still makes. The timer then checks every 200 milliseconds whether
// the last form has gone.
void CMainWindow::OnCancel() {
    if (!m_forms.FormsOpen() && !m_extensions.FormsOpen()) {
        EndWindow();
        return;
    }
    ShowWindow(SW_HIDE);
    SetTimer(kFormsTimer, 200, nullptr);
}

void CMainWindow::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kFormsTimer) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    // Forms of the host and of the extensions both hold the program open; the window ends at the
    // first tick that finds neither.
    if (m_forms.FormsOpen() || m_extensions.FormsOpen())
        return;
    KillTimer(kFormsTimer);
    EndWindow();
}

void CMainWindow::OnFolderChanged() {
    int index = static_cast<CListBox*>(GetDlgItem(IDC_FOLDERS))->GetCurSel();
    if (index != m_folder)
        ShowFolder(index);
}

// The old folder and table are dropped first, so an index of -1 or a folder that fails to open
// shows an empty list, not the messages of the folder before.
void CMainWindow::ShowFolder(int index) {
    m_folder = index;
    m_open.Reset();
    m_list = MessageList();
    if (index >= 0 && index < static_cast<int>(m_folders.size()) &&
        SUCCEEDED(m_store.OpenFolder(m_folders[index].entryId, m_open)))
        m_list.Open(m_open.Get());
    RefreshMessages();
}

void CMainWindow::RefreshMessages() {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_MESSAGES));
    int selected = list->GetCurSel();
    // The selection is remembered by entry identifier, because new mail can move rows: a message
    // selected at 2 that is now at 3 stays selected. It must be copied before m_messages is
    // replaced. If the message is gone the first row is selected, and in an empty list none.
    Blob selectedId;
    if (selected >= 0 && selected < static_cast<int>(m_messages.size()))
        selectedId = m_messages[selected].entryId;
    m_messages = m_list.Rows();
    list->ResetContent();
    int keep = m_messages.empty() ? -1 : 0;
    int unread = 0;
    for (std::size_t i = 0; i < m_messages.size(); ++i) {
        list->AddString(MessageLine(m_messages[i]).c_str());
        if (!selectedId.empty() && m_messages[i].entryId == selectedId)
            keep = static_cast<int>(i);
        unread += m_messages[i].read ? 0 : 1;
    }
    list->SetCurSel(keep);
    std::string status =
        std::to_string(m_messages.size()) + " messages, " + std::to_string(unread) + " unread";
    SetDlgItemText(IDC_STATUS, status.c_str());
}

void CMainWindow::OnOpen() {
    int index = static_cast<CListBox*>(GetDlgItem(IDC_MESSAGES))->GetCurSel();
    if (!m_open || index < 0 || index >= static_cast<int>(m_messages.size()))
        return;
    // The row is copied because RefreshMessages replaces m_messages while this method still needs
    // the message class.
    const MessageRow row = m_messages[index];
    vl::com::Ptr<IMessage> message;
    HRESULT result = OpenMessage(m_open.Get(), row.entryId, message);
    if (FAILED(result)) {
        AfxMessageBox(("The message could not be opened (" + CodeText(result) + ").").c_str(),
                      MB_OK | MB_ICONSTOP);
        return;
    }
    message->SetReadFlag(0);
    if (!IsPlainOrReport(row.messageClass)) {
        bool refused = false;
        result =
            m_forms.OpenInForm(m_hWnd, m_open.Get(), message.Get(), row.messageClass, &refused);
        // The message was marked as read before the form was tried, so the list is refreshed
        // whether or not the form opened.
        RefreshMessages();
        // A form that refused its message said why itself.
        if (FAILED(result) && !refused)
            AfxMessageBox(("The form " + row.messageClass + " could not be opened (" +
                           CodeText(result) + ").")
                              .c_str(),
                          MB_OK | MB_ICONSTOP);
        // Only S_FALSE, meaning no form is published for the class, falls through to the read
        // window. Success and failure both end here.
        if (result != S_FALSE)
            return;
    }
    MessageContent content;
    if (FAILED(result = ReadMessage(message.Get(), content))) {
        AfxMessageBox(("The message could not be read (" + CodeText(result) + ").").c_str(),
                      MB_OK | MB_ICONSTOP);
        return;
    }
    // The refresh comes before the modal window, so the message already shows as read while the
    // user reads it.
    RefreshMessages();
    CReadWindow window(content, this);
    window.DoModal();
}

void CMainWindow::OnNewForm() {
    std::vector<PublishedForm> forms;
    // The forms library reports failure by an exception, unlike the messaging calls with their
    // result codes, so it is caught here and turned into a message.
    try {
        forms = PublishedForms();
    } catch (const std::exception& error) {
        AfxMessageBox(
            (std::string("The organization forms library could not be read: ") + error.what())
                .c_str(),
            MB_OK | MB_ICONSTOP);
        return;
    }
    CNewFormDialog dialog(std::move(forms), this);
    if (dialog.DoModal() != IDOK)
        return;
    HRESULT result = m_forms.ComposeInForm(m_hWnd, dialog.Chosen());
    if (FAILED(result))
        AfxMessageBox(
            ("The form " + dialog.Chosen() + " could not be opened (" + CodeText(result) + ").")
                .c_str(),
            MB_OK | MB_ICONSTOP);
}

}  // namespace vl::mailclient
