// Mailboxes as the directory knows them.
#include "mailbox_directory.h"

#include "directory/object_classes.h"
#include "directory/recipients.h"

namespace vl::mapi {

std::optional<MailboxEntry> FindMailbox(world::Db& db, std::string_view dn) {
    auto recipient = directory::FindRecipient(db, dn);
    // Distribution lists and other recipients without one of these two classes get the same answer
    // as an unknown DN.
    if (!recipient || (recipient->objectClass != directory::kClassMailbox &&
                       recipient->objectClass != directory::kClassMailboxAgent))
        return std::nullopt;
    // The alias stands in for an empty display name, so callers need no fallback of their own.
    std::string name = recipient->displayName.empty() ? recipient->alias : recipient->displayName;
    return MailboxEntry{recipient->dn, name};
}

bool MayOpenMailbox(world::Db& db, std::string_view dn, std::string_view account) {
    return directory::MayOpenMailbox(db, dn, account);
}

}  // namespace vl::mapi
