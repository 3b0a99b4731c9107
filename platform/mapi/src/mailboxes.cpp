// The mailboxes for the world tool and tests: straight reads of the stores, and plain mail sent
// through the transport as a session of the sender's mailbox would send it.
#include "mapi/mailboxes.h"

#include "directory/recipients.h"
#include "fault_rules.h"
#include "mailbox_directory.h"
#include "mapi/error_info.h"
#include "mapi/message.h"
#include "mapi/rows.h"
#include "store_data.h"
#include "store_objects.h"
#include "transport.h"
#include "world/machines.h"
#include "world/text.h"

#include <cstdio>
#include <ctime>

namespace vl::mapi {

namespace {

// The functions below reach the world through this one, so the store schemas are ensured before
// the first query runs.
world::World& TheWorld() {
    store::EnsureSchemas();
    return world::World::Current();
}

// Turns an unknown mailbox into MAPI_E_NOT_FOUND. Callers go on with the returned DN, not their
// argument, so that stores are looked up under the directory's spelling.
MailboxEntry RequireMailbox(world::Db& db, std::string_view dn) {
    auto mailbox = FindMailbox(db, dn);
    if (!mailbox)
        throw MapiFailure(MAPI_E_NOT_FOUND, "There is no mailbox " + std::string(dn) + ".");
    return *mailbox;
}

std::string TextOf(const std::vector<Property>& properties, ULONG tag) {
    for (const Property& property : properties)
        if (property.Id() == PROP_ID(tag) && property.IsString())
            return property.AsString();
    return {};
}

MessageSummary Summarize(world::Db& db, const store::MessageRecord& record,
                         const std::string& folder) {
    // Loading just these four keeps bodies and other large values out of a folder listing.
    const ULONG tags[] = {PR_MESSAGE_CLASS, PR_SUBJECT, PR_SENDER_NAME, PR_SENDER_EMAIL_ADDRESS};
    auto properties = store::LoadSomeProperties(db, record.id, tags);
    return {record.id,
            folder,
            TextOf(properties, PR_MESSAGE_CLASS),
            TextOf(properties, PR_SUBJECT),
            TextOf(properties, PR_SENDER_NAME),
            TextOf(properties, PR_SENDER_EMAIL_ADDRESS),
            (record.flags & MSGFLAG_READ) != 0};
}

struct TagName {
    ULONG tag;
    const char* name;
};

// Names for DescribeProperty, which compares the whole tag, type included. A property missing here
// is still printed, only without a name.
constexpr TagName kTagNames[] = {
    {PR_IMPORTANCE, "PR_IMPORTANCE"},
    {PR_MESSAGE_CLASS, "PR_MESSAGE_CLASS"},
    {PR_READ_RECEIPT_REQUESTED, "PR_READ_RECEIPT_REQUESTED"},
    {PR_SUBJECT, "PR_SUBJECT"},
    {PR_CLIENT_SUBMIT_TIME, "PR_CLIENT_SUBMIT_TIME"},
    {PR_SENT_REPRESENTING_ENTRYID, "PR_SENT_REPRESENTING_ENTRYID"},
    {PR_SENT_REPRESENTING_NAME, "PR_SENT_REPRESENTING_NAME"},
    {PR_SENT_REPRESENTING_ADDRTYPE, "PR_SENT_REPRESENTING_ADDRTYPE"},
    {PR_SENT_REPRESENTING_EMAIL_ADDRESS, "PR_SENT_REPRESENTING_EMAIL_ADDRESS"},
    {PR_SENDER_ENTRYID, "PR_SENDER_ENTRYID"},
    {PR_SENDER_NAME, "PR_SENDER_NAME"},
    {PR_SENDER_ADDRTYPE, "PR_SENDER_ADDRTYPE"},
    {PR_SENDER_EMAIL_ADDRESS, "PR_SENDER_EMAIL_ADDRESS"},
    {PR_DELETE_AFTER_SUBMIT, "PR_DELETE_AFTER_SUBMIT"},
    {PR_MESSAGE_DELIVERY_TIME, "PR_MESSAGE_DELIVERY_TIME"},
    {PR_MESSAGE_FLAGS, "PR_MESSAGE_FLAGS"},
    {PR_PARENT_ENTRYID, "PR_PARENT_ENTRYID"},
    {PR_BODY, "PR_BODY"},
    {PR_ENTRYID, "PR_ENTRYID"},
    {PR_RECIPIENT_TYPE, "PR_RECIPIENT_TYPE"},
    {PR_ROWID, "PR_ROWID"},
    {PR_DISPLAY_NAME, "PR_DISPLAY_NAME"},
    {PR_ADDRTYPE, "PR_ADDRTYPE"},
    {PR_EMAIL_ADDRESS, "PR_EMAIL_ADDRESS"},
};

std::string Hex(ULONG value) {
    // The text needs 11 bytes with its terminator: 26 becomes 0x0000001A.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string TimeText(ULONGLONG fileTime) {
    // A file time counts 100-nanosecond ticks from 1601, and time_t counts seconds from 1970.
    // Dividing by 10,000,000 gives whole seconds, and 11,644,473,600 seconds lie between the two
    // epochs. So 116444736000000000 ticks become 0, printed as 1970-01-01 00:00:00 UTC; fractions
    // of a second are dropped.
    std::time_t seconds = static_cast<std::time_t>(fileTime / 10000000ULL - 11644473600ULL);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

std::string BytesText(const Blob& bytes) {
    std::string text;
    char pair[4];
    for (BYTE byte : bytes) {
        // Two digits per byte, zero-padded, so that byte boundaries stay readable: the bytes 1 and
        // 255 give 01ff.
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

std::string ValueText(const Property& property) {
    switch (property.Type()) {
        case PT_BOOLEAN:
            return property.AsBool() ? "TRUE" : "FALSE";
        case PT_ERROR:
            // The code is read as a signed long and cast to unsigned, so that failure codes with
            // the top bit set print in their usual hexadecimal form.
            return "error " + Hex(static_cast<ULONG>(property.AsLong()));
        case PT_SYSTIME:
            return TimeText(property.AsTime());
        case PT_STRING8:
        case PT_UNICODE:
            return "\"" + property.AsString() + "\"";
        case PT_BINARY:
            return BytesText(property.AsBinary());
        case PT_MV_STRING8:
        case PT_MV_UNICODE: {
            std::string text;
            for (const auto& item : std::get<std::vector<std::string>>(property.value))
                text += (text.empty() ? "\"" : ", \"") + item + "\"";
            return "[" + text + "]";
        }
        case PT_MV_BINARY: {
            std::string text;
            for (const auto& item : std::get<std::vector<Blob>>(property.value))
                text += (text.empty() ? "" : ", ") + BytesText(item);
            return "[" + text + "]";
        }
        case PT_MV_LONG: {
            std::string text;
            for (LONG item : std::get<std::vector<LONG>>(property.value))
                text += (text.empty() ? "" : ", ") + std::to_string(item);
            return "[" + text + "]";
        }
        default:
            // Types without a case of their own are read as a long, so a type that cannot be read
            // that way needs its own case above.
            return std::to_string(property.AsLong());
    }
}

}  // namespace

// A leading slash marks a DN, which is checked and returned in the directory's spelling; anything
// else is looked up as an account name. If the account has several mailboxes, the first one the
// directory lists is taken.
std::string MailboxDnOf(std::string_view dnOrAccount) {
    return TheWorld().Read([&](world::Db& db) {
        if (dnOrAccount.starts_with("/"))
            return RequireMailbox(db, dnOrAccount).dn;
        std::string domain = world::GetMeta(db, "domain").value_or("");
        auto account = world::FindQualifiedAccount(db, dnOrAccount, domain);
        std::vector<std::string> mailboxes;
        if (account)
            mailboxes = directory::MailboxesOfAccount(db, account->Qualified());
        // An unknown account and a known one without a mailbox both end here with the same error.
        if (mailboxes.empty())
            throw MapiFailure(MAPI_E_NOT_FOUND,
                              "No mailbox belongs to " + std::string(dnOrAccount) + ".");
        return mailboxes.front();
    });
}

std::vector<FolderSummary> ListMailboxFolders(std::string_view mailboxDn) {
    // Shared by the read and write paths below, so both give the same listing: the direct children
    // of the IPM subtree, without deeper levels.
    auto list = [](world::Db& db, const store::StoreRecord& store) {
        auto ipm = store::FolderOfRole(db, store.id, store::FolderRole::IpmSubtree);
        std::vector<FolderSummary> folders;
        for (const auto& folder : store::ChildFolders(db, ipm.id))
            folders.push_back({folder.name, store::CountMessages(db, folder.id, false),
                               store::CountMessages(db, folder.id, true)});
        return folders;
    };
    // Watchers call this often: a store made already is listed without the write lock.
    auto listed = TheWorld().Read([&](world::Db& db) -> std::optional<std::vector<FolderSummary>> {
        MailboxEntry mailbox = RequireMailbox(db, mailboxDn);
        if (auto store = store::FindPrivateStore(db, mailbox.dn))
            return list(db, *store);
        // An empty result means only that the store does not exist yet; an unknown mailbox has
        // already thrown.
        return std::nullopt;
    });
    if (listed)
        return std::move(*listed);
    return TheWorld().Write([&](world::Db& db) {
        // The mailbox is looked up again because this is a separate transaction, and the directory
        // may have changed since the read ended.
        MailboxEntry mailbox = RequireMailbox(db, mailboxDn);
        return list(db, store::PrivateStore(db, mailbox.dn, mailbox.displayName));
    });
}

std::vector<MessageSummary> ListMailboxMessages(std::string_view mailboxDn,
                                                std::string_view folderName) {
    // A write transaction is used because PrivateStore may have to make the store on a mailbox's
    // first use.
    return TheWorld().Write([&](world::Db& db) {
        MailboxEntry mailbox = RequireMailbox(db, mailboxDn);
        auto store = store::PrivateStore(db, mailbox.dn, mailbox.displayName);
        auto ipm = store::FolderOfRole(db, store.id, store::FolderRole::IpmSubtree);
        for (const auto& folder : store::ChildFolders(db, ipm.id)) {
            // Folder names match without regard to case, and the first match decides. A matching
            // folder without messages returns an empty list, while a name that matches nothing
            // throws MAPI_E_NOT_FOUND.
            if (!world::EqualsNoCase(folder.name, folderName))
                continue;
            std::vector<MessageSummary> messages;
            // The ids are read in the same transaction as the records, so each lookup is expected
            // to find its message.
            for (std::int64_t id : store::MessageIds(db, folder.id))
                messages.push_back(Summarize(db, *store::FindMessage(db, id), folder.name));
            return messages;
        }
        throw MapiFailure(MAPI_E_NOT_FOUND,
                          "The mailbox has no folder " + std::string(folderName) + ".");
    });
}

// An unknown id gives nullopt and not an error. The stored properties are joined with those worked
// out from the record, such as its ids and flags, so the result shows both kinds.
std::optional<MessageDetail> ShowMessage(std::int64_t id) {
    return TheWorld().Read([&](world::Db& db) -> std::optional<MessageDetail> {
        auto record = store::FindMessage(db, id);
        if (!record)
            return std::nullopt;
        auto folder = store::FindFolder(db, record->folderId);
        auto store = store::FindStoreById(db, record->storeId);
        MessageDetail detail;
        // A message whose folder cannot be found is still shown, with an empty folder name.
        detail.summary = Summarize(db, *record, folder ? folder->name : "");
        for (auto& [propId, property] : store::LoadProperties(db, id))
            detail.properties.push_back(std::move(property));
        for (Property& computed :
             ComputedMessageProperties(store->uid, record->id, record->folderId, record->flags))
            detail.properties.push_back(std::move(computed));
        // Stored and computed properties were appended as two groups; sorting by id merges them
        // into one ordered list.
        std::sort(detail.properties.begin(), detail.properties.end(),
                  [](const Property& a, const Property& b) { return a.Id() < b.Id(); });
        detail.recipients = store::LoadRecipients(db, id);
        return detail;
    });
}

// Failures inside become the returned HRESULT through the guard. Store lookup, insertion and
// submission share one Write call, so no other writer comes between the outbox copy and its
// submission.
HRESULT SendPlainMail(const PlainMail& mail) {
    ErrorInfo error(kTransportComponent);
    return error.Guard([&] {
        TheWorld().Write([&](world::Db& db) {
            MailboxEntry sender = RequireMailbox(db, mail.senderDn);
            // Checked before the sender's store is fetched or a message inserted, so a rule that
            // throws stops the call before it touches the outbox.
            CheckFaultRules(db, "SubmitMessage", sender.dn);
            auto store = store::PrivateStore(db, sender.dn, sender.displayName);
            auto outbox = store::FolderOfRole(db, store.id, store::FolderRole::Outbox);
            store::MessageContent content;
            // The content map is keyed by property id, while each property carries its full tag.
            content.properties.emplace(PROP_ID(PR_MESSAGE_CLASS),
                                       Property::String(PR_MESSAGE_CLASS, "IPM.Note"));
            content.properties.emplace(PROP_ID(PR_SUBJECT),
                                       Property::String(PR_SUBJECT, mail.subject));
            content.properties.emplace(PROP_ID(PR_BODY), Property::String(PR_BODY, mail.body));
            // Row ids follow the order of the given DNs: three recipients get 0, 1 and 2.
            LONG row = 0;
            for (const std::string& dn : mail.recipientDns) {
                // A DN without a mailbox is not refused here. It stays in the list with the DN as
                // its display name, and dealing with it is left to the transport.
                auto recipient = FindMailbox(db, dn);
                content.recipients.push_back(
                    {Property::Long(PR_ROWID, row++),
                     Property::String(PR_DISPLAY_NAME, recipient ? recipient->displayName : dn),
                     Property::String(PR_ADDRTYPE, "EX"), Property::String(PR_EMAIL_ADDRESS, dn),
                     Property::Long(PR_RECIPIENT_TYPE, MAPI_TO)});
            }
            // The outbox copy counts as read, since its sender wrote it, and as unsent until the
            // transport takes it. Submit works from the returned id, so the insertion has to come
            // first.
            std::int64_t id =
                store::InsertMessage(db, outbox.id, MSGFLAG_READ | MSGFLAG_UNSENT, content, false);
            transport::Submit(db, {"", sender.dn, sender.displayName, "", ""}, id);
        });
        return S_OK;
    });
}

// Produces lines such as PR_IMPORTANCE (0x00170003) = 1. For a tag outside the table the line
// begins at the parenthesis.
std::string DescribeProperty(const Property& property) {
    std::string name;
    for (const TagName& known : kTagNames)
        if (known.tag == property.tag)
            name = std::string(known.name) + " ";
    return name + "(" + Hex(property.tag) + ") = " + ValueText(property);
}

}  // namespace vl::mapi
