// The transport: what happens to a submitted message inside the submitting transaction, so that
// delivery reaches every recipient or none.
#pragma once

#include "mapi/address_book_seam.h"
#include "store_data.h"

#include <cstdint>

namespace vl::mapi::transport {

// Stamps the sender from the identity (whatever the client set), delivers a copy into the Inbox
// of every mailbox among the recipients, reports the recipients it cannot reach to the sender,
// then deletes the submitted message (PR_DELETE_AFTER_SUBMIT) or moves it to Sent Items.
void Submit(world::Db& db, const SessionIdentity& sender, std::int64_t messageId);

// Whether a submission deletes the message afterwards (PR_DELETE_AFTER_SUBMIT).
bool DeletedAfterSubmit(const store::MessageContent& message);
// The submission of a message that was never saved and is deleted after submission: it is
// stamped and delivered as it stands, since it would leave its folder again at once.
void SubmitUnsaved(world::Db& db, const SessionIdentity& sender, store::MessageContent message);

// The read receipt of a delivered message, to its stamped sender, from the reader.
void SendReadReceipt(world::Db& db, const SessionIdentity& reader, std::int64_t messageId);

// The current time as a FILETIME.
ULONGLONG Now();

}  // namespace vl::mapi::transport
