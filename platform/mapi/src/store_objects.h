// The objects of a message store: the store itself, its folders and messages, and the opening
// of any of them by entry identifier.
#pragma once

#include "mapi/folder.h"
#include "mapi/message.h"
#include "mapi/message_store.h"
#include "session_state.h"

#include <span>

namespace vl::mapi {

// Each returns a new object with one reference, the caller's.
LPMDB NewMsgStore(StoreRef store);
LPMAPIFOLDER NewFolder(StoreRef store, const store::FolderRecord& folder);
// A message not yet in the store; it is written there by SaveChanges or SubmitMessage.
LPMESSAGE NewMessage(StoreRef store, std::int64_t folderId);
LPMESSAGE OpenedMessage(StoreRef store, const store::MessageRecord& record,
                        store::MessageContent content);

// Opens a folder or message of the store (the root folder for an empty identifier) with the
// interface asked for, or its own. Throws MapiFailure.
HRESULT OpenStoreEntry(const StoreRef& store, std::span<const BYTE> entryId, LPCIID lpInterface,
                       ULONG* lpulObjType, LPUNKNOWN* lppUnk);

// Hands out obj as the interface asked for (its own when null), or fails with
// MAPI_E_INTERFACE_NOT_SUPPORTED; obj's reference is given up either way.
HRESULT AsInterface(LPUNKNOWN obj, LPCIID lpInterface, LPUNKNOWN* lppUnk);

}  // namespace vl::mapi

namespace vl::mapi {

// The properties a message has without storing them: its entry identifier, its folder's and
// PR_MESSAGE_FLAGS.
bool IsComputedMessageProperty(ULONG id);
std::vector<Property> ComputedMessageProperties(const Blob& storeUid, std::int64_t messageId,
                                                std::int64_t folderId, ULONG flags);

}  // namespace vl::mapi
