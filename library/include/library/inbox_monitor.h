// One pass over an Inbox: each message is opened, read, handed to a handler, marked read and,
// unless the handler keeps it, deleted. Passes from several threads run one after another.
#pragma once

#include "library/property_set.h"

#include <mapi/folder.h>
#include <mapi/message.h>
#include <mapi/table.h>
#include <mfc/sync_objects.h>
#include <win32/types.h>

#include <string>

namespace vl::library {

class CInboxMonitor {
public:
    CInboxMonitor();
    virtual ~CInboxMonitor();
    CInboxMonitor(const CInboxMonitor&) = delete;
    CInboxMonitor& operator=(const CInboxMonitor&) = delete;

    [[nodiscard]] virtual bool ProcessInbox();
    // The default keeps the delete flag as it is.
    virtual bool HandleMessage(IMessage* message, bool& deleteIt, const std::string& messageClass,
                               CPropertySet& properties);
    // After each failure that does not end a pass, with its text in the monitor.
    virtual void OnError();

    [[nodiscard]] bool GetMessageProps(IMessage* message, CPropertySet& properties);
    [[nodiscard]] bool GetMessageClass(CPropertySet& properties, std::string& messageClass);

    // The folder and its contents table (first column PR_ENTRYID); the monitor holds a
    // reference to each. Either may be null.
    void SetInbox(IMAPIFolder* folder, IMAPITable* contents);
    // Releases the folder and the table.
    void ReleaseInbox();
    // Checked before each message; not owned.
    HANDLE m_stopEvent = nullptr;
    // Receives each message instead of the monitor's own HandleMessage; not owned.
    CInboxMonitor* m_handler = nullptr;

    const std::string& GetErrorText() const { return m_errorText; }

protected:
    std::string m_errorText;

private:
    void ProcessRow(const SRow& row);

    IMAPIFolder* m_folder = nullptr;
    IMAPITable* m_contents = nullptr;
    CMutex m_mutex;
};

}  // namespace vl::library
