// The directory as the address book shows it: recipients found by ambiguous name resolution,
// their properties mapped from directory attributes, and a version that changes with the
// directory.
#pragma once

#include "directory/recipients.h"
#include "mapi/property.h"
#include "world/database.h"
#include "world/schema.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vl::mapi {

// The address book's tables in the world: the directory's change counter.
const world::Schema& AddressBookSchema();
// Changes with every change of the directory's objects or values.
std::int64_t DirectoryVersion(world::Db& db);

// The values of a resolved recipient: what ResolveName and the address dialog give an entry.
inline constexpr ULONG kResolvedTags[] = {PR_OBJECT_TYPE, PR_ENTRYID,       PR_DISPLAY_NAME,
                                          PR_ADDRTYPE,    PR_EMAIL_ADDRESS, PR_DISPLAY_TYPE};

ULONG ObjectTypeOf(const directory::Recipient& recipient);
ULONG DisplayTypeOf(const directory::Recipient& recipient);

// The recipients that a name stands for, ordered by display name, at most limit of them:
// "EX:" and a distinguished name is that recipient only; a distinguished name of a recipient
// is that one; otherwise those whose display name equals the name without regard to case, or,
// when none does, those whose display name begins with it.
std::vector<directory::Recipient> ResolveRecipients(world::Db& db, std::string_view name,
                                                    std::size_t limit);

// The recipient's properties among the tags (compared by identifier; all for none), in
// identifier order. Attributes are read only when a tag asks for more than the entry's names
// and address.
std::vector<Property> RecipientProperties(world::Db& db, const directory::Recipient& recipient,
                                          std::span<const ULONG> tags = {});

}  // namespace vl::mapi
