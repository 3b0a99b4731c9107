// An administration program's logon to the messaging system: the profile the user picks, the
// session, the address book of that session, an inbox monitor and the watches of extension data
// made on the session. Window programs only.
#pragma once

#include "library/address_book.h"
#include "library/inbox_monitor.h"
#include "library/user_data.h"

#include <edk/config_notification.h>
#include <mapi/session.h>
#include <win32/types.h>

#include <string>
#include <vector>

namespace vl::library {

class CMailbox : public CUserData {
    DECLARE_SERIAL(CMailbox)
public:
    CMailbox();
    ~CMailbox() override;
    CMailbox(const CMailbox&) = delete;
    CMailbox& operator=(const CMailbox&) = delete;

    // The profile choice of the messaging system over parent; a session already shared by
    // another program may be given. cancelled is set only when the logon fails.
    [[nodiscard]] bool Logon(HWND parent, bool& cancelled);
    void Logoff();

    // Every message a pass hands here is deleted.
    virtual bool HandleMessage(IMessage* message, bool& deleteIt, const std::string& messageClass,
                               CPropertySet& properties);

    // The session: the caller's (held by reference) or the one Logon made. Null: none.
    IMAPISession* GetSession() const { return m_session; }
    void SetSession(IMAPISession* session);
    CAddressBook& AddressBook() { return m_addressBook; }
    CInboxMonitor& InboxMonitor() { return m_monitor; }

    // A section of extension data that a program watches through a configuration-advise object
    // of the kit made on this mailbox's session.
    struct AdviseRegistration {
        std::string name;
        vl::edk::ConfigNotification* advise = nullptr;
    };
    // A program adds the registrations it made; from then on the mailbox owns their objects:
    // logging off unregisters each name from its object, destroys the object and empties the
    // list.
    std::vector<AdviseRegistration>& AdviseRegistrations() { return m_adviseRegistrations; }

private:
    // Hands the monitor's messages to the mailbox.
    class Handler : public CInboxMonitor {
    public:
        explicit Handler(CMailbox& mailbox) : m_mailbox(mailbox) {}
        bool HandleMessage(IMessage* message, bool& deleteIt, const std::string& messageClass,
                           CPropertySet& properties) override {
            return m_mailbox.HandleMessage(message, deleteIt, messageClass, properties);
        }

    private:
        CMailbox& m_mailbox;
    };

    IMAPISession* m_session = nullptr;
    // A session the caller lent is released, never logged off: it is still the caller's.
    bool m_ownsSession = false;
    std::vector<AdviseRegistration> m_adviseRegistrations;
    CAddressBook m_addressBook;
    CInboxMonitor m_monitor;
    Handler m_handler{*this};
};

}  // namespace vl::library
