// Recipient lookups for the address book and the message stores: by DN, by display-name
// prefix and by NT account, all on indexes so that large directories stay fast.
#pragma once

#include <world/database.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::directory {

using vl::world::Db;

struct Recipient {
    std::string dn;
    std::string objectClass;
    std::string displayName;
    std::string alias;        // the relative name
    std::string addressType;  // "EX", or a custom recipient's own type ("SMTP")
    std::string address;      // the DN for "EX", else the custom recipient's address
};

std::optional<Recipient> FindRecipient(Db& db, std::string_view dn);
// Recipients whose display name begins with the prefix (without regard to case), ordered by
// display name; an empty prefix lists from the start. At most limit of them.
std::vector<Recipient> FindRecipientsByDisplayName(Db& db, std::string_view prefix,
                                                   std::size_t limit);
// Every recipient, ordered by display name.
std::vector<Recipient> ListRecipients(Db& db);
// Mailboxes whose associated NT account is the account ("DOMAIN\\name").
std::vector<std::string> MailboxesOfAccount(Db& db, std::string_view account);
// A mailbox (or mailbox agent) opens for its associated account and the accounts in
// "Obj-Users".
bool MayOpenMailbox(Db& db, std::string_view dn, std::string_view account);

}  // namespace vl::directory
