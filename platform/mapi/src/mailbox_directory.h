// What the messaging system asks the directory: which recipients have a mailbox, and who may
// open it.
#pragma once

#include "world/database.h"

#include <optional>
#include <string>
#include <string_view>

namespace vl::mapi {

struct MailboxEntry {
    std::string dn;  // as the directory spells it
    std::string displayName;
};

// A mailbox or mailbox agent (the recipients that have a private store); nullopt for other
// recipients and for names the directory does not know.
std::optional<MailboxEntry> FindMailbox(world::Db& db, std::string_view dn);
// The mailbox's associated NT account and the accounts in its "Obj-Users" may open it.
bool MayOpenMailbox(world::Db& db, std::string_view dn, std::string_view account);

}  // namespace vl::mapi
