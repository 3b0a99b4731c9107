// The mail client's side of the messaging system: the logon to a profile, the default store's
// folders, the live contents table of one folder and the parts of a message the read window
// shows.
#pragma once

#include <com/ptr.h>
#include <mapi/folder.h>
#include <mapi/message.h>
#include <mapi/session.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vl::mailclient {

using Blob = std::vector<BYTE>;

struct FolderEntry {
    std::string name;
    Blob entryId;
};

struct MessageRow {
    Blob entryId;
    std::string sender;
    std::string subject;
    std::string messageClass;
    bool read = false;
};

struct MessageContent {
    std::string sender;
    std::string recipients;  // display names, separated by "; "
    std::string subject;
    std::string messageClass;
    std::string body;
};

class MailStore {
public:
    // Logs on to the named profile, or to the one the user picks when the name is empty.
    static HRESULT LogOn(HWND parent, const std::string& profile,
                         std::unique_ptr<MailStore>& store);
    // Ends the new-mail advice before the store and the session go.
    ~MailStore();
    MailStore(const MailStore&) = delete;
    MailStore& operator=(const MailStore&) = delete;

    IMAPISession* Session() const { return m_session.Get(); }
    IMsgStore* Store() const { return m_store.Get(); }
    const std::string& UserName() const { return m_userName; }

    // The folders below the top of the store's personal folders, in table order.
    std::vector<FolderEntry> Folders() const;
    const Blob& InboxId() const { return m_inboxId; }
    const Blob& OutboxId() const { return m_outboxId; }
    HRESULT OpenFolder(const Blob& entryId, vl::com::Ptr<IMAPIFolder>& folder) const;

    // Calls onNewMail on the messaging system's notification thread for each delivery into
    // the store, instead of the function given before; the advice ends with the store.
    HRESULT AdviseNewMail(std::function<void()> onNewMail);

private:
    MailStore() = default;
    HRESULT Open(HWND parent, const std::string& profile);

    vl::com::Ptr<IMAPISession> m_session;
    vl::com::Ptr<IMsgStore> m_store;
    std::string m_userName;
    Blob m_inboxId;
    Blob m_outboxId;
    ULONG_PTR m_connection = 0;
    std::unique_ptr<std::function<void()>> m_onNewMail;
};

// A folder's contents table, opened once and read again on each Rows: it sees mail that
// arrived since.
class MessageList {
public:
    HRESULT Open(IMAPIFolder* folder);
    std::vector<MessageRow> Rows() const;

private:
    vl::com::Ptr<IMAPITable> m_table;
};

HRESULT OpenMessage(IMAPIFolder* folder, const Blob& entryId, vl::com::Ptr<IMessage>& message);
HRESULT ReadMessage(IMessage* message, MessageContent& content);

}  // namespace vl::mailclient
