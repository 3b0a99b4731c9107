// The address book's live tables of recipients: the global address list's contents, and a
// mail user's manager and direct reports.
#pragma once

#include "address_book_context.h"
#include "mapi/table_source.h"
#include "world/database.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vl::mapi {

// The distinguished names of the rows, in table order, read inside a transaction.
using RecipientList = std::function<std::vector<std::string>(world::Db& db)>;

// Rows of recipients: every recipient of the directory by display name when list is empty.
// A PR_ANR restriction is looked up on the directory's indexes, as is a PR_DISPLAY_TYPE
// restriction of the global address list.
std::shared_ptr<TableSource> RecipientRows(AddressBookRef book, RecipientList list = {});

}  // namespace vl::mapi
