// The mailboxes seen from outside a session: for the world tool and tests, which list what a
// mailbox holds, show a message and send plain mail as a mailbox.
#pragma once

#include "mapi/error_info.h"
#include "mapi/property.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::mapi {

// The DN of the mailbox named by a DN ("/o=...") or by an NT account ("ACME\\jdoe", or a
// bare name in the world's domain); throws MapiFailure(MAPI_E_NOT_FOUND) when there is none.
std::string MailboxDnOf(std::string_view dnOrAccount);

struct FolderSummary {
    std::string name;  // "Inbox", "Sent Items", ...
    int messages = 0;
    int unread = 0;
};

struct MessageSummary {
    std::int64_t id = 0;  // what ShowMessage takes
    std::string folder;
    std::string messageClass;
    std::string subject;
    std::string senderName;
    std::string senderAddress;
    bool read = false;
};

struct MessageDetail {
    MessageSummary summary;
    std::vector<Property> properties;  // in identifier order
    std::vector<std::vector<Property>> recipients;
};

// The folders of the mailbox's private store below its IPM subtree.
std::vector<FolderSummary> ListMailboxFolders(std::string_view mailboxDn);
// The messages of one of those folders (its name without regard to case), oldest first.
std::vector<MessageSummary> ListMailboxMessages(std::string_view mailboxDn,
                                                std::string_view folder);
std::optional<MessageDetail> ShowMessage(std::int64_t id);

struct PlainMail {
    std::string senderDn;
    std::vector<std::string> recipientDns;
    std::string subject;
    std::string body;
};
// Submits the mail from the sender mailbox's Outbox as the transport does for a session of
// that mailbox (sender stamped, copy to Sent Items); the result of the submission.
HRESULT SendPlainMail(const PlainMail& mail);

// One line for a property: its name when it has a published one, the tag and the value.
std::string DescribeProperty(const Property& property);

}  // namespace vl::mapi
