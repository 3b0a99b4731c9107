// Recipient lookups on the directory's indexes.
#include "directory/recipients.h"

#include "directory/attribute_schema.h"
#include "directory/distinguished_name.h"
#include "directory/object_classes.h"

#include <world/text.h>

#include <cstdint>
#include <limits>

namespace vl::directory {

namespace {

// Above every folded text that begins with the prefix: no UTF-8 sequence starts with 0xF4 0x90.
constexpr std::string_view kAfterEveryText = "\xF4\x90\x80\x80";

// The recipient columns: dn, class, display name, e-mail address.
constexpr std::string_view kRecipientColumns =
    "SELECT o.dn, o.class, v.text,"
    " (SELECT e.text FROM dir_values e"
    "  WHERE e.object = o.id AND e.attribute = 'E-mail address' AND e.position = 0)"
    " FROM dir_values v JOIN dir_objects o ON o.id = v.object"
    " WHERE v.attribute = 'Display Name' AND v.position = 0"
    " AND o.class IN ('Mailbox', 'Mailbox-Agent', 'Remote-Address', 'Distribution-List')";

// A custom recipient has the address from its e-mail value, while the others are addressed by
// their DN with type "EX". A custom recipient with no e-mail value at all also falls back to that.
Recipient MakeRecipient(std::string dn, std::string objectClass, std::string displayName,
                        const std::optional<std::string>& emailAddress) {
    Recipient recipient;
    recipient.alias = RelativeName(dn);
    recipient.objectClass = std::move(objectClass);
    recipient.displayName = std::move(displayName);
    if (vl::world::EqualsNoCase(recipient.objectClass, kClassCustomRecipient) && emailAddress) {
        // The split is at the first colon, so "X:a:b" gives type "X" and address "a:b". Without a
        // colon the type stays empty.
        std::size_t colon = emailAddress->find(':');
        if (colon != std::string::npos) {
            recipient.addressType = emailAddress->substr(0, colon);
            recipient.address = emailAddress->substr(colon + 1);
        } else {
            recipient.address = *emailAddress;
        }
    } else if (vl::world::EqualsNoCase(recipient.objectClass, kClassDistributionList) &&
               emailAddress && emailAddress->empty()) {
        // A list kept without an e-mail address has neither address nor type.
    } else {
        // A list lands here when its e-mail value is missing as well as when it holds text; an
        // empty value is what takes its address away.
        recipient.addressType = "EX";
        recipient.address = dn;
    }
    // The move comes last because the alias and the address are taken from dn above.
    recipient.dn = std::move(dn);
    return recipient;
}

// Expects the columns dn, class, display name and e-mail address in that order. OptText keeps a
// missing address apart from an empty one, a difference MakeRecipient depends on.
std::vector<Recipient> RecipientsFrom(vl::world::Statement row) {
    std::vector<Recipient> recipients;
    while (row.Step())
        recipients.push_back(MakeRecipient(row.Text(0), row.Text(1), row.Text(2), row.OptText(3)));
    return recipients;
}

// The prefix search is a half-open range over the folded names, from the prefix itself up to the
// prefix plus kAfterEveryText. It can use the index on text_key, and "%" or "_" in the prefix are
// ordinary characters, unlike with LIKE. Equal names are ordered by object id.
std::vector<Recipient> ByDisplayName(Db& db, std::string_view prefix, std::int64_t limit) {
    std::string low = vl::world::FoldCase(prefix);
    std::string high = low + std::string(kAfterEveryText);
    std::string sql = std::string(kRecipientColumns) +
                      " AND v.text_key >= ? AND v.text_key < ? ORDER BY v.text_key, v.object"
                      " LIMIT ?";
    return RecipientsFrom(db.Query(sql, low, high, limit));
}

}  // namespace

std::optional<Recipient> FindRecipient(Db& db, std::string_view dn) {
    // By DN a recipient is found also without a display name.
    auto recipients = RecipientsFrom(db.Query(
        "SELECT o.dn, o.class, coalesce(v.text, ''), e.text FROM dir_objects o"
        " LEFT JOIN dir_values v"
        "  ON v.object = o.id AND v.attribute = 'Display Name' AND v.position = 0"
        " LEFT JOIN dir_values e"
        "  ON e.object = o.id AND e.attribute = 'E-mail address' AND e.position = 0"
        " WHERE o.dn_key = ?"
        " AND o.class IN ('Mailbox', 'Mailbox-Agent', 'Remote-Address', 'Distribution-List')",
        DnKey(dn)));
    if (recipients.empty())
        return std::nullopt;
    // There is at most one row, as dn_key is unique and both joins fix the position.
    return std::move(recipients.front());
}

std::vector<Recipient> FindRecipientsByDisplayName(Db& db, std::string_view prefix,
                                                   std::size_t limit) {
    // Without the cap a huge size_t would turn into a negative number, which SQLite takes as no
    // limit. A limit of 0 gives no rows.
    auto capped = static_cast<std::int64_t>(
        std::min<std::size_t>(limit, std::numeric_limits<std::int64_t>::max()));
    return ByDisplayName(db, prefix, capped);
}

// The empty prefix spans the whole range and -1 lifts the limit. Recipients without a display name
// are not listed, though FindRecipient finds them by DN.
std::vector<Recipient> ListRecipients(Db& db) {
    return ByDisplayName(db, "", -1);
}

// The account is folded as InsertValue folded it when storing. More than one mailbox may name the
// same account; they come in order of id.
std::vector<std::string> MailboxesOfAccount(Db& db, std::string_view account) {
    std::vector<std::string> mailboxes;
    auto row = db.Query(
        "SELECT o.dn FROM dir_values v JOIN dir_objects o ON o.id = v.object"
        " WHERE v.attribute = ? AND v.text_key = ? ORDER BY o.id",
        kAttrNtAccount, vl::world::FoldCase(account));
    while (row.Step())
        mailboxes.push_back(row.Text(0));
    return mailboxes;
}

// An unknown DN and an object that is neither mailbox nor mailbox agent both answer false.
// Otherwise the account must be the mailbox's own account or one of its listed users.
bool MayOpenMailbox(Db& db, std::string_view dn, std::string_view account) {
    auto row = db.Query("SELECT id, class FROM dir_objects WHERE dn_key = ?", DnKey(dn));
    if (!row.Step())
        return false;
    std::string objectClass = row.Text(1);
    if (!vl::world::EqualsNoCase(objectClass, kClassMailbox) &&
        !vl::world::EqualsNoCase(objectClass, kClassMailboxAgent))
        return false;
    return db
        .QueryInt(
            "SELECT 1 FROM dir_values WHERE object = ? AND attribute IN (?, ?)"
            " AND text_key = ? LIMIT 1",
            row.Int(0), kAttrNtAccount, kAttrObjectUsers, vl::world::FoldCase(account))
        .has_value();
}

}  // namespace vl::directory
