// The client's main window: the folders of the user's store, the live list of the chosen
// folder's messages (new mail shows at once), and the commands to open a message (in the read
// window or in its form) and to compose a new one in a form of the organization.
#pragma once

#include "extensions.h"
#include "form_host.h"
#include "mail_store.h"

#include <mfc/dialog.h>

#include <vector>

namespace vl::mailclient {

// Posted to the main window from other threads when its folder may have changed.
inline constexpr UINT WM_MAIL_CHANGED = WM_USER + 300;

class CMainWindow : public CDialog {
public:
    CMainWindow(MailStore& store, FormManagerOpener opener = MAPIOpenFormMgr);

    BOOL OnInitDialog() override;
    // With forms still open the window only hides: the forms call back into this program
    // until they close, and then the window ends.
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The extensions' commands go to them first.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The rows the message list shows now.
    const std::vector<MessageRow>& Messages() const { return m_messages; }
    // The menu bar's Tools menu and the standard toolbar the extensions add to.
    HMENU ToolsMenu() const { return m_tools; }
    HWND Toolbar() const { return m_toolbar; }
    WindowExtensions& Extensions() { return m_extensions; }

protected:
    afx_msg void OnFolderChanged();
    afx_msg void OnOpen();
    afx_msg void OnNewForm();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

private:
    void ShowFolder(int index);
    void RefreshMessages();
    void AddMenuAndToolbar();
    void EndWindow();

    MailStore& m_store;
    FormHost m_forms;
    std::vector<FolderEntry> m_folders;
    int m_folder = -1;
    vl::com::Ptr<IMAPIFolder> m_open;
    MessageList m_list;
    std::vector<MessageRow> m_messages;
    HMENU m_tools = nullptr;
    HWND m_toolbar = nullptr;
    WindowExtensions m_extensions;
};

// The line of the message list for a message: unread ones are marked, classes other than
// plain mail shown.
std::string MessageLine(const MessageRow& row);

}  // namespace vl::mailclient
