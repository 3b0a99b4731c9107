// Submission and delivery. Everything runs in the caller's write transaction: a failure part
// way (a fault rule on one delivery) rolls back every copy, the reports and the submission.
#include "transport.h"

#include "directory/distinguished_name.h"
#include "fault_rules.h"
#include "mailbox_directory.h"
#include "mapi/entry_id.h"
#include "mapi/error_info.h"
#include "mapi/message.h"
#include "mapi/rows.h"
#include "world/text.h"

#include <chrono>
#include <set>

namespace vl::mapi::transport {

namespace {

using store::MessageContent;
using store::PropertyMap;

constexpr const char* kDefaultClass = "IPM.Note";

// A missing property and one that is no string both give an empty text, so callers test for
// emptiness alone.
std::string Text(const PropertyMap& properties, ULONG tag) {
    auto found = properties.find(PROP_ID(tag));
    if (found == properties.end() || !found->second.IsString())
        return {};
    return found->second.AsString();
}

bool Flag(const PropertyMap& properties, ULONG tag) {
    auto found = properties.find(PROP_ID(tag));
    return found != properties.end() && found->second.Type() == PT_BOOLEAN &&
           found->second.AsBool();
}

void Put(PropertyMap& properties, Property property) {
    // The cast to an rvalue moves nothing by itself, so Id() still reads an intact property.
    properties.insert_or_assign(property.Id(), std::move(property));
}

std::string ClassOf(const PropertyMap& properties) {
    std::string messageClass = Text(properties, PR_MESSAGE_CLASS);
    return messageClass.empty() ? kDefaultClass : messageClass;
}

// The sender as the transport knows it; the client's own values are replaced.
void Stamp(PropertyMap& properties, const SessionIdentity& sender, ULONGLONG now) {
    // The represented sender gets the same identity as the sender. SendReadReceipt later addresses
    // its receipt from the sender's name, address type and address, so a delivered message has to
    // carry these three.
    Blob entryId = DirectoryEntryId(sender.mailboxDn);
    Put(properties, Property::String(PR_SENDER_NAME, sender.displayName));
    Put(properties, Property::String(PR_SENDER_EMAIL_ADDRESS, sender.mailboxDn));
    Put(properties, Property::String(PR_SENDER_ADDRTYPE, "EX"));
    Put(properties, Property::Binary(PR_SENDER_ENTRYID, entryId));
    Put(properties, Property::String(PR_SENT_REPRESENTING_NAME, sender.displayName));
    Put(properties, Property::String(PR_SENT_REPRESENTING_EMAIL_ADDRESS, sender.mailboxDn));
    Put(properties, Property::String(PR_SENT_REPRESENTING_ADDRTYPE, "EX"));
    Put(properties, Property::Binary(PR_SENT_REPRESENTING_ENTRYID, entryId));
    Put(properties, Property::Time(PR_CLIENT_SUBMIT_TIME, now));
}

struct Address {
    std::string displayName;
    std::string type;
    std::string address;
};

// A recipient's address from its own properties, else from its entry identifier.
Address AddressOf(const std::vector<Property>& recipient) {
    // Where a property occurs twice, the later one wins. The entry identifier is matched by its
    // whole tag, since AsBinary needs a binary value and an error value under the same id has to
    // be passed over.
    Address result;
    const Blob* entryId = nullptr;
    for (const Property& property : recipient) {
        if (property.Id() == PROP_ID(PR_DISPLAY_NAME) && property.IsString())
            result.displayName = property.AsString();
        else if (property.Id() == PROP_ID(PR_ADDRTYPE) && property.IsString())
            result.type = property.AsString();
        else if (property.Id() == PROP_ID(PR_EMAIL_ADDRESS) && property.IsString())
            result.address = property.AsString();
        else if (property.tag == PR_ENTRYID)
            entryId = &property.AsBinary();
    }
    // The identifier is used when the type or the address is missing, and then replaces both, so
    // that no pair is mixed from two sources. A name already found is kept. If the identifier is
    // of neither kind, the address stays incomplete and Route reports the recipient.
    if ((result.type.empty() || result.address.empty()) && entryId) {
        if (auto oneOff = ParseOneOffEntryId(*entryId)) {
            result.type = oneOff->addressType;
            result.address = oneOff->address;
            if (result.displayName.empty())
                result.displayName = oneOff->displayName;
        } else if (auto dn = DirectoryEntryDn(*entryId)) {
            result.type = "EX";
            result.address = *dn;
        }
    }
    return result;
}

struct Undeliverable {
    Address address;
    std::string reason;
};

void Deliver(world::Db& db, const MailboxEntry& mailbox, const MessageContent& message,
             ULONGLONG now) {
    store::StoreRecord target = store::PrivateStore(db, mailbox.dn, mailbox.displayName);
    store::FolderRecord inbox = store::FolderOfRole(db, target.id, store::FolderRole::Inbox);
    MessageContent copy = message;
    // Deletion after submission concerns the submitted message, so the recipient's copy does not
    // carry the wish on.
    copy.properties.erase(PROP_ID(PR_DELETE_AFTER_SUBMIT));
    Put(copy.properties, Property::Time(PR_MESSAGE_DELIVERY_TIME, now));
    // The reports and receipts built here are made without this property, so they ask for no read
    // receipt themselves.
    bool receipt = Flag(copy.properties, PR_READ_RECEIPT_REQUESTED);
    std::int64_t id = store::InsertMessage(db, inbox.id, 0, copy, receipt);
    store::RecordNewMail(db, {0, target.id, inbox.id, id, ClassOf(copy.properties), 0});
}

std::vector<Property> RecipientRow(const Address& address, LONG row) {
    return {Property::Long(PR_ROWID, row), Property::String(PR_DISPLAY_NAME, address.displayName),
            Property::String(PR_ADDRTYPE, address.type),
            Property::String(PR_EMAIL_ADDRESS, address.address),
            Property::Long(PR_RECIPIENT_TYPE, MAPI_TO)};
}

// The non-delivery report goes straight to the sender's Inbox (never through the recipients'
// routing again, so a report cannot bounce).
void ReportNonDelivery(world::Db& db, const SessionIdentity& sender, const PropertyMap& original,
                       const std::vector<Undeliverable>& failed, ULONGLONG now) {
    // A sender without a mailbox gets no report, and the submission still goes through.
    auto mailbox = FindMailbox(db, sender.mailboxDn);
    if (!mailbox)
        return;
    MessageContent report;
    std::string subject = Text(original, PR_SUBJECT);
    std::string body =
        "Your message did not reach some or all of the intended recipients.\n\n"
        "Subject: " +
        subject + "\n\nThe following recipients could not be reached:\n";
    LONG row = 0;
    for (const Undeliverable& recipient : failed) {
        body += "\n  " + recipient.address.displayName + " (" + recipient.address.type + ":" +
                recipient.address.address + "): " + recipient.reason + "\n";
        report.recipients.push_back(RecipientRow(recipient.address, row++));
    }
    // An original of class IPM.Note, or of none, gives REPORT.IPM.Note.NDR.
    Put(report.properties,
        Property::String(PR_MESSAGE_CLASS, "REPORT." + ClassOf(original) + ".NDR"));
    Put(report.properties, Property::String(PR_SUBJECT, "Undeliverable: " + subject));
    Put(report.properties, Property::String(PR_BODY, body));
    Put(report.properties, Property::String(PR_SENDER_NAME, "System Administrator"));
    Put(report.properties, Property::Time(PR_CLIENT_SUBMIT_TIME, now));
    // Calls Deliver directly, so the DeliverMessage fault rules that Route checks do not apply to
    // the report.
    Deliver(db, *mailbox, report, now);
}

// Delivers the stamped message to its recipients and reports the ones it cannot reach.
void Route(world::Db& db, const SessionIdentity& sender, const MessageContent& message,
           ULONGLONG now) {
    // Sorts the recipients into reachable mailboxes and failures before anything is delivered. An
    // unreachable recipient does not stop the others; it just ends up in the report.
    std::vector<MailboxEntry> targets;
    std::set<std::string> seen;
    std::vector<Undeliverable> failed;
    for (const auto& recipient : message.recipients) {
        Address address = AddressOf(recipient);
        if (!world::EqualsNoCase(address.type, "EX")) {
            failed.push_back({address, "The address type cannot be delivered to."});
            continue;
        }
        auto mailbox = FindMailbox(db, address.address);
        if (!mailbox) {
            failed.push_back({address, "The recipient is not known in the organization."});
            continue;
        }
        // Keyed by the normalized name, so a mailbox listed twice, say as To and as Cc, gets one
        // copy. The name comes from the mailbox found, not from what the client wrote.
        if (seen.insert(directory::DnKey(mailbox->dn)).second)
            targets.push_back(*mailbox);
    }
    for (const MailboxEntry& target : targets) {
        // Checked before each delivery, so a rule can strike after some copies were written; the
        // exception leaves Route and the caller's transaction takes them back.
        CheckFaultRules(db, "DeliverMessage", target.dn);
        Deliver(db, target, message, now);
    }
    if (!failed.empty())
        ReportNonDelivery(db, sender, message.properties, failed, now);
}

}  // namespace

ULONGLONG Now() {
    using namespace std::chrono;
    // FILETIME counts 100 ns intervals since 1601; the Unix epoch is 11644473600 s later.
    auto since1970 = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // Microseconds times ten are 100 ns units, and 11644473600 s are 116444736000000000 of them.
    // One second after the Unix epoch is thus 116444736010000000.
    return static_cast<ULONGLONG>(since1970) * 10 + 116444736000000000ULL;
}

bool DeletedAfterSubmit(const MessageContent& message) {
    return Flag(message.properties, PR_DELETE_AFTER_SUBMIT);
}

// The message is taken by value, so the stamping does not reach the caller's content. Nothing is
// stored for the sender, since no saved message exists to move or delete.
void SubmitUnsaved(world::Db& db, const SessionIdentity& sender, MessageContent message) {
    if (message.recipients.empty())
        throw MapiFailure(MAPI_E_NO_RECIPIENTS, "The message has no recipients.");
    // One time serves as submit time, delivery time and time of the report, so they agree exactly.
    ULONGLONG now = Now();
    Stamp(message.properties, sender, now);
    Route(db, sender, message, now);
}

void Submit(world::Db& db, const SessionIdentity& sender, std::int64_t messageId) {
    auto record = store::FindMessage(db, messageId);
    if (!record)
        throw MapiFailure(MAPI_E_OBJECT_DELETED, "The message no longer exists.");
    MessageContent message{store::LoadProperties(db, messageId),
                           store::LoadRecipients(db, messageId)};
    // Tested before the first write, so a message without recipients stays where it was.
    if (message.recipients.empty())
        throw MapiFailure(MAPI_E_NO_RECIPIENTS, "The message has no recipients.");
    ULONGLONG now = Now();
    Stamp(message.properties, sender, now);
    Route(db, sender, message, now);
    // Read after Stamp, which leaves this property alone. The message is removed only once Route
    // has delivered its copies.
    if (Flag(message.properties, PR_DELETE_AFTER_SUBMIT)) {
        store::RemoveMessage(db, messageId);
        return;
    }
    // Writes the stamped properties back, so the message in Sent Items shows the same sender and
    // submit time as the delivered copies.
    store::ReplaceContent(db, messageId, message);
    store::SetMessageFlags(db, messageId, MSGFLAG_READ);
    // Sent Items of the store that holds the message, which is looked up from its record and not
    // from the sender.
    store::FolderRecord sent =
        store::FolderOfRole(db, record->storeId, store::FolderRole::SentItems);
    store::MoveMessage(db, messageId, sent.id);
}

void SendReadReceipt(world::Db& db, const SessionIdentity& reader, std::int64_t messageId) {
    PropertyMap original = store::LoadProperties(db, messageId);
    Address sender{Text(original, PR_SENDER_NAME), Text(original, PR_SENDER_ADDRTYPE),
                   Text(original, PR_SENDER_EMAIL_ADDRESS)};
    // Without a stamped address there is nobody to tell. A non-delivery report is such a message:
    // it has a sender name but no sender address.
    if (sender.address.empty())
        return;
    MessageContent receipt;
    std::string subject = Text(original, PR_SUBJECT);
    Put(receipt.properties,
        Property::String(PR_MESSAGE_CLASS, "REPORT." + ClassOf(original) + ".IPNRN"));
    Put(receipt.properties, Property::String(PR_SUBJECT, "Read: " + subject));
    Put(receipt.properties,
        Property::String(PR_BODY, "Your message\n\n  Subject: " + subject + "\n\nwas read by " +
                                      reader.displayName + "."));
    receipt.recipients.push_back(RecipientRow(sender, 0));
    ULONGLONG now = Now();
    Stamp(receipt.properties, reader, now);
    // The reader acts as the sender here, so if the receipt cannot be delivered, the report about
    // it goes to the reader's mailbox.
    Route(db, reader, receipt, now);
}

}  // namespace vl::mapi::transport
