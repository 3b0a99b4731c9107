// The message stores in the world: stores, folders, messages with their properties and
// recipients, and the new-mail events. Every function runs inside the caller's transaction.
#pragma once

#include "mapi/property.h"
#include "world/database.h"
#include "world/schema.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vl::mapi::store {

using world::Db;

const world::Schema& MapiSchema();
// The schemas a messaging operation reads: the world's, the directory's and the stores'.
// Called before a transaction starts, since a read transaction cannot make tables.
void EnsureSchemas(world::World& world);
void EnsureSchemas();

enum class FolderRole { None, Root, IpmSubtree, Inbox, Outbox, SentItems, DeletedItems, Public };

struct StoreRecord {
    std::int64_t id = 0;
    Blob uid;
    bool isPublic = false;
    std::string mailboxDn;  // empty for the public store
    std::string displayName;
};

struct FolderRecord {
    std::int64_t id = 0;
    std::int64_t storeId = 0;
    std::optional<std::int64_t> parentId;
    FolderRole role = FolderRole::None;
    std::string name;
};

struct MessageRecord {
    std::int64_t id = 0;
    std::int64_t storeId = 0;
    std::int64_t folderId = 0;
    ULONG flags = 0;  // MSGFLAG_READ, MSGFLAG_UNSENT, MSGFLAG_SUBMIT
    bool receiptPending = false;
};

// By property identifier, so that a property written again with another type replaces it.
using PropertyMap = std::map<ULONG, Property>;

struct MessageContent {
    PropertyMap properties;
    std::vector<std::vector<Property>> recipients;
};

// The mailbox's private store, made with its folders on first use.
StoreRecord PrivateStore(Db& db, std::string_view mailboxDn, std::string_view displayName);
// The same when it was made already; nullopt otherwise.
std::optional<StoreRecord> FindPrivateStore(Db& db, std::string_view mailboxDn);
StoreRecord PublicStore(Db& db);
std::optional<StoreRecord> FindStore(Db& db, std::span<const BYTE> uid);
std::optional<StoreRecord> FindStoreById(Db& db, std::int64_t id);

std::optional<FolderRecord> FindFolder(Db& db, std::int64_t id);
FolderRecord FolderOfRole(Db& db, std::int64_t storeId, FolderRole role);
std::vector<FolderRecord> ChildFolders(Db& db, std::int64_t folderId);
// Changes whenever a message or sub-folder comes or goes or a message's flags change.
std::int64_t FolderVersion(Db& db, std::int64_t folderId);
void TouchFolder(Db& db, std::int64_t folderId);
int CountMessages(Db& db, std::int64_t folderId, bool unreadOnly);
std::vector<std::int64_t> MessageIds(Db& db, std::int64_t folderId);

std::optional<MessageRecord> FindMessage(Db& db, std::int64_t id);
PropertyMap LoadProperties(Db& db, std::int64_t messageId);
// The stored properties with those identifiers.
std::vector<Property> LoadSomeProperties(Db& db, std::int64_t messageId,
                                         std::span<const ULONG> tags);
std::vector<std::vector<Property>> LoadRecipients(Db& db, std::int64_t messageId);
std::int64_t InsertMessage(Db& db, std::int64_t folderId, ULONG flags,
                           const MessageContent& content, bool receiptPending);
void ReplaceContent(Db& db, std::int64_t messageId, const MessageContent& content);
void SetMessageFlags(Db& db, std::int64_t messageId, ULONG flags);
void SetReceiptPending(Db& db, std::int64_t messageId, bool pending);
void MoveMessage(Db& db, std::int64_t messageId, std::int64_t folderId);
void RemoveMessage(Db& db, std::int64_t messageId);

struct NewMailEvent {
    std::int64_t id = 0;
    std::int64_t storeId = 0;
    std::int64_t folderId = 0;
    std::int64_t messageId = 0;
    std::string messageClass;
    ULONG messageFlags = 0;
};
void RecordNewMail(Db& db, const NewMailEvent& event);
std::int64_t LastNewMailEvent(Db& db);
std::vector<NewMailEvent> NewMailSince(Db& db, std::int64_t after);

}  // namespace vl::mapi::store
