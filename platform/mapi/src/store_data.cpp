// The stores' tables. Messages are found by folder through an index, so that delivery and
// listing do not slow down as a folder grows; identifiers are never reused, so an old entry
// identifier never opens another object.
#include "store_data.h"

#include "directory/directory_store.h"
#include "directory/distinguished_name.h"
#include "mapi/error_info.h"
#include "mapi/message.h"
#include "property_codec.h"
#include "world/schema.h"

#include <random>

namespace vl::mapi::store {

namespace {

// Maps stores, folders, messages and new-mail events to SQL rows, with property values encoded as
// bytes. Stores are created on first lookup together with their fixed folders, and messages then
// hang from a folder. Changes to a message's place or flags raise the version of the folders
// concerned, which lets a reader notice them cheaply by comparing numbers. Properties and
// recipients are separate rows without foreign keys, so the functions here insert and delete them
// along with the message. No function opens a transaction itself, and steps that belong together
// rely on the caller's.
const world::Schema kSchema("mapi", {R"(
CREATE TABLE mapi_stores (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uid BLOB NOT NULL UNIQUE,
    is_public INTEGER NOT NULL,
    mailbox_key TEXT UNIQUE,
    mailbox_dn TEXT NOT NULL,
    display_name TEXT NOT NULL
);
CREATE TABLE mapi_folders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    store_id INTEGER NOT NULL REFERENCES mapi_stores(id),
    parent_id INTEGER REFERENCES mapi_folders(id),
    role INTEGER NOT NULL,
    name TEXT NOT NULL,
    version INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX mapi_folders_by_parent ON mapi_folders(parent_id);
CREATE INDEX mapi_folders_by_role ON mapi_folders(store_id, role);
CREATE TABLE mapi_messages (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    store_id INTEGER NOT NULL REFERENCES mapi_stores(id),
    folder_id INTEGER NOT NULL REFERENCES mapi_folders(id),
    flags INTEGER NOT NULL,
    receipt_pending INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX mapi_messages_by_folder ON mapi_messages(folder_id, id);
CREATE TABLE mapi_properties (
    message_id INTEGER NOT NULL,
    prop_id INTEGER NOT NULL,
    tag INTEGER NOT NULL,
    value BLOB NOT NULL,
    PRIMARY KEY (message_id, prop_id)
) WITHOUT ROWID;
CREATE TABLE mapi_recipients (
    message_id INTEGER NOT NULL,
    position INTEGER NOT NULL,
    properties BLOB NOT NULL,
    PRIMARY KEY (message_id, position)
) WITHOUT ROWID;
CREATE TABLE mapi_new_mail (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    store_id INTEGER NOT NULL,
    folder_id INTEGER NOT NULL,
    message_id INTEGER NOT NULL,
    message_class TEXT NOT NULL,
    message_flags INTEGER NOT NULL
);
)"});

// Notifiers look a few seconds back at most; older events only take room.
constexpr std::int64_t kKeptNewMailEvents = 1000;

// Builds a 16-byte identifier, one random draw per byte with only its low 8 bits kept. Each thread
// has its own device, so no lock is needed.
Blob NewUid() {
    static thread_local std::random_device device;
    Blob uid(16);
    for (auto& byte : uid)
        byte = static_cast<BYTE>(device());
    return uid;
}

// Reads by position, so the numbers here must follow the order of kStoreColumns.
StoreRecord ReadStore(world::Statement& row) {
    StoreRecord store;
    store.id = row.Int(0);
    store.uid = row.Bytes(1);
    store.isPublic = row.Int(2) != 0;
    store.mailboxDn = row.Text(3);
    store.displayName = row.Text(4);
    return store;
}

// Shared by every store query. A column added or moved here needs the same change in ReadStore.
constexpr const char* kStoreColumns = "id, uid, is_public, mailbox_dn, display_name";

// The condition is pasted into the SQL text, so pass only fixed text there and give values as
// arguments for its question marks. Only the first matching row is read.
std::optional<StoreRecord> QueryStore(Db& db, const std::string& where, const auto&... arguments) {
    auto row = db.Query(std::string("SELECT ") + kStoreColumns + " FROM mapi_stores WHERE " + where,
                        arguments...);
    if (!row.Step())
        return std::nullopt;
    return ReadStore(row);
}

std::int64_t AddFolder(Db& db, std::int64_t storeId, std::optional<std::int64_t> parent,
                       FolderRole role, std::string_view name) {
    // The role is stored as the enumerator's number, so reordering FolderRole would change the
    // meaning of rows already written. A nullopt parent marks the top of a store's tree.
    db.Run("INSERT INTO mapi_folders (store_id, parent_id, role, name) VALUES (?, ?, ?, ?)",
           storeId, parent, static_cast<int>(role), name);
    return db.LastInsertId();
}

// Creates the store row and its whole folder tree. A public store is a root with one Public
// folder; a private one is a root, the IPM subtree under it, and the four mail folders under that.
// The public store has no mailbox key.
StoreRecord AddStore(Db& db, bool isPublic, std::optional<std::string> mailboxKey,
                     std::string_view mailboxDn, std::string_view displayName) {
    Blob uid = NewUid();
    db.Run(
        "INSERT INTO mapi_stores (uid, is_public, mailbox_key, mailbox_dn, display_name)"
        " VALUES (?, ?, ?, ?, ?)",
        uid, isPublic, mailboxKey, mailboxDn, displayName);
    // The store's id has to be read before the first AddFolder, whose insert changes LastInsertId.
    StoreRecord store{db.LastInsertId(), uid, isPublic, std::string(mailboxDn),
                      std::string(displayName)};
    std::int64_t root = AddFolder(db, store.id, std::nullopt, FolderRole::Root, "");
    if (isPublic) {
        AddFolder(db, store.id, root, FolderRole::Public, "Public Folders");
        return store;
    }
    std::int64_t ipm =
        AddFolder(db, store.id, root, FolderRole::IpmSubtree, "Top of Information Store");
    AddFolder(db, store.id, ipm, FolderRole::Inbox, "Inbox");
    AddFolder(db, store.id, ipm, FolderRole::Outbox, "Outbox");
    AddFolder(db, store.id, ipm, FolderRole::SentItems, "Sent Items");
    AddFolder(db, store.id, ipm, FolderRole::DeletedItems, "Deleted Items");
    return store;
}

FolderRecord ReadFolder(world::Statement& row) {
    FolderRecord folder;
    folder.id = row.Int(0);
    folder.storeId = row.Int(1);
    // A root has a NULL parent, which stays nullopt so that it cannot be mistaken for an id of 0.
    if (!row.IsNull(2))
        folder.parentId = row.Int(2);
    folder.role = static_cast<FolderRole>(row.Int(3));
    folder.name = row.Text(4);
    return folder;
}

constexpr const char* kFolderColumns = "id, store_id, parent_id, role, name";

// Only inserts, so the message must have no content rows yet; otherwise the primary keys collide.
// The map key becomes prop_id, and it has to equal PROP_ID of the property's tag, because
// LoadProperties rebuilds the key from the tag.
void SaveContent(Db& db, std::int64_t messageId, const MessageContent& content) {
    for (const auto& [id, property] : content.properties)
        db.Run("INSERT INTO mapi_properties (message_id, prop_id, tag, value) VALUES (?, ?, ?, ?)",
               messageId, id, property.tag, EncodeValue(property));
    // Numbered from 0 in list order; LoadRecipients sorts by this number to give the same order
    // back.
    int position = 0;
    for (const auto& recipient : content.recipients)
        db.Run("INSERT INTO mapi_recipients (message_id, position, properties) VALUES (?, ?, ?)",
               messageId, position++, EncodeProperties(recipient));
}

// Needed because deleting a message row does not cascade to these two tables.
void ClearContent(Db& db, std::int64_t messageId) {
    db.Run("DELETE FROM mapi_properties WHERE message_id = ?", messageId);
    db.Run("DELETE FROM mapi_recipients WHERE message_id = ?", messageId);
}

// Gives 0 for an unknown message. Generated ids start at 1, so a TouchFolder with that result
// changes no row.
std::int64_t FolderOfMessage(Db& db, std::int64_t messageId) {
    return db.QueryInt("SELECT folder_id FROM mapi_messages WHERE id = ?", messageId).value_or(0);
}

}  // namespace

const world::Schema& MapiSchema() {
    return kSchema;
}

void EnsureSchemas() {
    EnsureSchemas(world::World::Current());
}

// Takes the world as an argument so that a session can prepare its own world, which need not be
// the current one.
void EnsureSchemas(world::World& world) {
    world::CoreSchema().Ensure(world);
    directory::DirectorySchema().Ensure(world);
    kSchema.Ensure(world);
}

// Needs a write transaction, since it may insert. The display name counts only at creation: a
// later call with another name returns the store with its first one.
StoreRecord PrivateStore(Db& db, std::string_view mailboxDn, std::string_view displayName) {
    if (auto store = FindPrivateStore(db, mailboxDn))
        return *store;
    return AddStore(db, false, directory::DnKey(mailboxDn), mailboxDn,
                    "Mailbox - " + std::string(displayName));
}

// Looks up by DnKey and not by the text as given, so it must use the same function as PrivateStore
// does when it stores the key.
std::optional<StoreRecord> FindPrivateStore(Db& db, std::string_view mailboxDn) {
    return QueryStore(db, "mailbox_key = ?", directory::DnKey(mailboxDn));
}

// Finds the public store by its flag alone, or creates it with an empty mailbox name. Like
// PrivateStore, it needs a write transaction.
StoreRecord PublicStore(Db& db) {
    if (auto store = QueryStore(db, "is_public = 1"))
        return *store;
    return AddStore(db, true, std::nullopt, "", "Public Folders");
}

std::optional<StoreRecord> FindStore(Db& db, std::span<const BYTE> uid) {
    return QueryStore(db, "uid = ?", uid);
}

std::optional<StoreRecord> FindStoreById(Db& db, std::int64_t id) {
    return QueryStore(db, "id = ?", id);
}

std::optional<FolderRecord> FindFolder(Db& db, std::int64_t id) {
    auto row =
        db.Query(std::string("SELECT ") + kFolderColumns + " FROM mapi_folders WHERE id = ?", id);
    if (!row.Step())
        return std::nullopt;
    return ReadFolder(row);
}

// Throws where the other lookups return nullopt, so callers can use the result directly. Asking a
// public store for its Inbox fails this way, because AddStore gives it only Root and Public.
FolderRecord FolderOfRole(Db& db, std::int64_t storeId, FolderRole role) {
    auto row = db.Query(std::string("SELECT ") + kFolderColumns +
                            " FROM mapi_folders WHERE store_id = ? AND role = ?",
                        storeId, static_cast<int>(role));
    if (!row.Step())
        throw MapiFailure(MAPI_E_NOT_FOUND, "The message store has no such folder.");
    return ReadFolder(row);
}

// Direct children only, not the whole subtree, in the order they were created.
std::vector<FolderRecord> ChildFolders(Db& db, std::int64_t folderId) {
    std::vector<FolderRecord> folders;
    auto row = db.Query(std::string("SELECT ") + kFolderColumns +
                            " FROM mapi_folders WHERE parent_id = ? ORDER BY id",
                        folderId);
    while (row.Step())
        folders.push_back(ReadFolder(row));
    return folders;
}

// A missing folder gives -1, which no existing folder can have because versions start at 0 and
// only grow. A reader that remembers a version thus also notices that the folder is gone.
std::int64_t FolderVersion(Db& db, std::int64_t folderId) {
    return db.QueryInt("SELECT version FROM mapi_folders WHERE id = ?", folderId).value_or(-1);
}

// The addition happens inside the database, so no earlier read is needed. An unknown folder id
// changes nothing.
void TouchFolder(Db& db, std::int64_t folderId) {
    db.Run("UPDATE mapi_folders SET version = version + 1 WHERE id = ?", folderId);
}

// Unread means that the MSGFLAG_READ bit, 1, is clear, whatever else is set: flags 8 (unsent)
// count as unread, flags 9 do not.
int CountMessages(Db& db, std::int64_t folderId, bool unreadOnly) {
    auto count = unreadOnly ? db.QueryInt(
                                  "SELECT COUNT(*) FROM mapi_messages WHERE folder_id = ?"
                                  " AND (flags & ?) = 0",
                                  folderId, MSGFLAG_READ)
                            : db.QueryInt("SELECT COUNT(*) FROM mapi_messages WHERE folder_id = ?",
                                          folderId);
    return static_cast<int>(count.value_or(0));
}

// Sorted by id, which is creation order. A message moved in from another folder keeps its id and
// so may appear before ones that were already there.
std::vector<std::int64_t> MessageIds(Db& db, std::int64_t folderId) {
    std::vector<std::int64_t> ids;
    auto row = db.Query("SELECT id FROM mapi_messages WHERE folder_id = ? ORDER BY id", folderId);
    while (row.Step())
        ids.push_back(row.Int(0));
    return ids;
}

std::optional<MessageRecord> FindMessage(Db& db, std::int64_t id) {
    auto row = db.Query(
        "SELECT id, store_id, folder_id, flags, receipt_pending FROM mapi_messages WHERE id = ?",
        id);
    if (!row.Step())
        return std::nullopt;
    return MessageRecord{row.Int(0), row.Int(1), row.Int(2), static_cast<ULONG>(row.Int(3)),
                         row.Int(4) != 0};
}

// Each value is decoded by the tag stored beside it. An unknown message gives an empty map, not an
// error, so use FindMessage to test for existence.
PropertyMap LoadProperties(Db& db, std::int64_t messageId) {
    PropertyMap properties;
    auto row = db.Query("SELECT tag, value FROM mapi_properties WHERE message_id = ?", messageId);
    while (row.Step()) {
        ULONG tag = static_cast<ULONG>(row.Int(0));
        properties.emplace(PROP_ID(tag), DecodeValue(tag, row.Bytes(1)));
    }
    return properties;
}

// Avoids decoding a message's other, possibly large, values. The result follows the order of the
// tags but leaves out what is not stored, so it can be shorter and must not be matched to them by
// index.
std::vector<Property> LoadSomeProperties(Db& db, std::int64_t messageId,
                                         std::span<const ULONG> tags) {
    std::vector<Property> properties;
    for (ULONG tag : tags) {
        // Only the identifier part is compared. A request for 0x0037001F finds a value stored as
        // 0x0037001E and returns it under that stored tag, so the caller has to look at the type
        // it gets.
        auto row =
            db.Query("SELECT tag, value FROM mapi_properties WHERE message_id = ? AND prop_id = ?",
                     messageId, PROP_ID(tag));
        if (row.Step()) {
            ULONG stored = static_cast<ULONG>(row.Int(0));
            properties.push_back(DecodeValue(stored, row.Bytes(1)));
        }
    }
    return properties;
}

std::vector<std::vector<Property>> LoadRecipients(Db& db, std::int64_t messageId) {
    std::vector<std::vector<Property>> recipients;
    auto row = db.Query(
        "SELECT properties FROM mapi_recipients WHERE message_id = ? ORDER BY position", messageId);
    while (row.Step())
        recipients.push_back(DecodeProperties(row.Bytes(0)));
    return recipients;
}

std::int64_t InsertMessage(Db& db, std::int64_t folderId, ULONG flags,
                           const MessageContent& content, bool receiptPending) {
    // The store is taken from the folder and not from the caller, so the two cannot disagree. It
    // also detects a folder deleted in the meantime before anything is written.
    auto storeId = db.QueryInt("SELECT store_id FROM mapi_folders WHERE id = ?", folderId);
    if (!storeId)
        throw MapiFailure(MAPI_E_OBJECT_DELETED, "The folder no longer exists.");
    db.Run(
        "INSERT INTO mapi_messages (store_id, folder_id, flags, receipt_pending)"
        " VALUES (?, ?, ?, ?)",
        *storeId, folderId, flags, receiptPending);
    // The content rows need this id, so the message row has to be inserted first.
    std::int64_t id = db.LastInsertId();
    SaveContent(db, id, content);
    TouchFolder(db, folderId);
    return id;
}

// Leaves the flags and the folder's version alone; a caller whose listing should refresh must call
// TouchFolder as well.
void ReplaceContent(Db& db, std::int64_t messageId, const MessageContent& content) {
    ClearContent(db, messageId);
    SaveContent(db, messageId, content);
}

// Replaces the whole flag word. To change one bit, read the current flags and combine them first,
// or the others are lost.
void SetMessageFlags(Db& db, std::int64_t messageId, ULONG flags) {
    db.Run("UPDATE mapi_messages SET flags = ? WHERE id = ?", flags, messageId);
    TouchFolder(db, FolderOfMessage(db, messageId));
}

// Does not raise the folder's version.
void SetReceiptPending(Db& db, std::int64_t messageId, bool pending) {
    db.Run("UPDATE mapi_messages SET receipt_pending = ? WHERE id = ?", pending, messageId);
}

void MoveMessage(Db& db, std::int64_t messageId, std::int64_t folderId) {
    // Must precede the update, since afterwards FolderOfMessage would name the target and the old
    // folder's readers would not see the message leave.
    TouchFolder(db, FolderOfMessage(db, messageId));
    // Only the folder changes and store_id stays, so the target has to be a folder of the same
    // store.
    db.Run("UPDATE mapi_messages SET folder_id = ? WHERE id = ?", folderId, messageId);
    TouchFolder(db, folderId);
}

void RemoveMessage(Db& db, std::int64_t messageId) {
    // Read before the delete, because the message row is the only link to its folder.
    std::int64_t folderId = FolderOfMessage(db, messageId);
    ClearContent(db, messageId);
    db.Run("DELETE FROM mapi_messages WHERE id = ?", messageId);
    TouchFolder(db, folderId);
}

// The event's own id is ignored; the table assigns the next one.
void RecordNewMail(Db& db, const NewMailEvent& event) {
    db.Run(
        "INSERT INTO mapi_new_mail (store_id, folder_id, message_id, message_class,"
        " message_flags) VALUES (?, ?, ?, ?, ?)",
        event.storeId, event.folderId, event.messageId, event.messageClass, event.messageFlags);
    // Trims by id and not by count: after event 1500 is added, ids up to 500 go and 501 to 1500
    // stay. Up to event 1000 the bound is 0 or less and nothing is deleted.
    db.Run("DELETE FROM mapi_new_mail WHERE id <= ?", db.LastInsertId() - kKeptNewMailEvents);
}

// A starting point for watching: pass it to NewMailSince to get only later events. With no events
// it is 0, which lies below every id.
std::int64_t LastNewMailEvent(Db& db) {
    return db.QueryInt("SELECT MAX(id) FROM mapi_new_mail").value_or(0);
}

// The bound is exclusive: with events 7, 8 and 9 stored, 7 returns 8 and 9. Continue from the id
// of the last event returned. A caller that falls more than 1000 events behind misses the ones
// already trimmed.
std::vector<NewMailEvent> NewMailSince(Db& db, std::int64_t after) {
    std::vector<NewMailEvent> events;
    auto row = db.Query(
        "SELECT id, store_id, folder_id, message_id, message_class, message_flags"
        " FROM mapi_new_mail WHERE id > ? ORDER BY id",
        after);
    while (row.Step())
        events.push_back({row.Int(0), row.Int(1), row.Int(2), row.Int(3), row.Text(4),
                          static_cast<ULONG>(row.Int(5))});
    return events;
}

}  // namespace vl::mapi::store
