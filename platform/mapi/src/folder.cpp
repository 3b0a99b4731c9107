// IMAPIFolder with its contents and hierarchy tables.
#include "com/ref_counted.h"
#include "fault_rules.h"
#include "mapi/entry_access.h"
#include "mapi/entry_id.h"
#include "mapi/table_source.h"
#include "prop_answers.h"
#include "read_only_prop.h"
#include "store_entry_id.h"
#include "store_objects.h"

namespace vl::mapi {

namespace {

// Implements a store folder and the two tables it opens. For a table, Folder checks the flags, the
// session and the fault rules, then wraps a row source; ContentsSource keys its rows by message id
// and HierarchySource by sub-folder id, so a key stays with its row when others come or go.
// Versions, keys and values are read in separate transactions, so a source must cope with a row
// deleted in between. Wanted picks out the requested properties by id and ignores the type in the
// tag.
bool Wanted(std::span<const ULONG> tags, ULONG tag) {
    for (ULONG wanted : tags)
        if (PROP_ID(wanted) == PROP_ID(tag))
            return true;
    return false;
}

// Name and parent come from the record passed in, while the counts and the sub-folder flag are
// queried on each call, so an old record gives an old name beside current counts.
std::vector<Property> FolderProperties(world::Db& db, const store::StoreRecord& store,
                                       const store::FolderRecord& folder) {
    std::vector<Property> properties;
    // A folder without a parent names itself: with id 5 and no parentId, the parent identifier is
    // that of folder 5.
    properties.push_back(Property::Binary(
        PR_PARENT_ENTRYID,
        StoreEntryId({store.uid, StoreObject::Folder, folder.parentId.value_or(folder.id)})));
    properties.push_back(
        Property::Binary(PR_ENTRYID, StoreEntryId({store.uid, StoreObject::Folder, folder.id})));
    properties.push_back(Property::String(PR_DISPLAY_NAME, folder.name));
    // The last argument chooses what is counted: false takes all messages, true only the unread
    // ones.
    properties.push_back(
        Property::Long(PR_CONTENT_COUNT, store::CountMessages(db, folder.id, false)));
    properties.push_back(
        Property::Long(PR_CONTENT_UNREAD, store::CountMessages(db, folder.id, true)));
    properties.push_back(
        Property::Bool(PR_SUBFOLDERS, !store::ChildFolders(db, folder.id).empty()));
    return properties;
}

class ContentsSource : public TableSource {
public:
    ContentsSource(StoreRef store, std::int64_t folderId)
        : m_store(std::move(store)), m_folderId(folderId) {}

    std::uint64_t Version() override {
        return static_cast<std::uint64_t>(m_store->World().Read(
            [&](world::Db& db) { return store::FolderVersion(db, m_folderId); }));
    }
    std::vector<std::int64_t> RowKeys() override {
        return m_store->World().Read(
            [&](world::Db& db) { return store::MessageIds(db, m_folderId); });
    }
    std::vector<Property> RowValues(std::int64_t key, std::span<const ULONG> tags) override {
        return RowsValues(std::span<const std::int64_t>(&key, 1), tags).front();
    }
    std::vector<std::vector<Property>> RowsValues(std::span<const std::int64_t> keys,
                                                  std::span<const ULONG> tags) override {
        // One transaction covers the whole batch, so all its rows show the same state of the
        // store.
        return m_store->World().Read([&](world::Db& db) {
            std::vector<std::vector<Property>> rows;
            for (std::int64_t key : keys) {
                // Added before the lookup, so that a deleted message still takes its place and the
                // rows stay in step with the keys.
                std::vector<Property>& row = rows.emplace_back();
                auto record = store::FindMessage(db, key);
                if (!record)
                    continue;  // deleted since the keys were read: a row of errors
                // These values are worked out from the message record and the store's identifier
                // instead of being loaded with the stored properties.
                for (Property& computed : ComputedMessageProperties(
                         m_store->record.uid, record->id, record->folderId, record->flags))
                    if (Wanted(tags, computed.tag))
                        row.push_back(std::move(computed));
                // Computed properties are left out of the load, since the loop above has already
                // answered them and a row should not hold two values for one tag.
                std::vector<ULONG> stored;
                for (ULONG tag : tags)
                    if (!IsComputedMessageProperty(PROP_ID(tag)))
                        stored.push_back(tag);
                // Stored values follow the computed ones, so the order within a row is not the
                // order of tags.
                for (Property& property : store::LoadSomeProperties(db, key, stored))
                    row.push_back(std::move(property));
            }
            return rows;
        });
    }
    std::vector<ULONG> DefaultColumns() override {
        return {PR_ENTRYID,     PR_MESSAGE_CLASS,         PR_SUBJECT,
                PR_SENDER_NAME, PR_MESSAGE_DELIVERY_TIME, PR_MESSAGE_FLAGS};
    }

private:
    StoreRef m_store;
    // Only the id is kept, so each call sees the messages that the folder has at that moment.
    std::int64_t m_folderId;
};

class HierarchySource : public TableSource {
public:
    HierarchySource(StoreRef store, std::int64_t folderId)
        : m_store(std::move(store)), m_folderId(folderId) {}

    // The folder's own version and its sub-folders': counts in the rows change with them.
    std::uint64_t Version() override {
        return m_store->World().Read([&](world::Db& db) {
            std::uint64_t version =
                static_cast<std::uint64_t>(store::FolderVersion(db, m_folderId));
            // Mixes the versions so that each child's place counts too. An own version of 2 with
            // children at 3 and 5 gives (2 * 31 + 3) * 31 + 5 = 2020, and with the children
            // swapped 2080. The result can fall, as when a child is removed, and can wrap around,
            // so it can only be compared for equality.
            for (const auto& child : store::ChildFolders(db, m_folderId))
                version =
                    version * 31 + static_cast<std::uint64_t>(store::FolderVersion(db, child.id));
            return version;
        });
    }
    std::vector<std::int64_t> RowKeys() override {
        return m_store->World().Read([&](world::Db& db) {
            std::vector<std::int64_t> keys;
            for (const auto& child : store::ChildFolders(db, m_folderId))
                keys.push_back(child.id);
            return keys;
        });
    }
    std::vector<Property> RowValues(std::int64_t key, std::span<const ULONG> tags) override {
        return m_store->World().Read([&](world::Db& db) {
            std::vector<Property> row;
            auto folder = store::FindFolder(db, key);
            // A folder deleted since the keys were read gives an empty row.
            if (!folder)
                return row;
            // Every property is computed before the filter, so the counts are queried even when no
            // column asks for them.
            for (Property& property : FolderProperties(db, m_store->record, *folder))
                if (Wanted(tags, property.tag))
                    row.push_back(std::move(property));
            return row;
        });
    }
    std::vector<ULONG> DefaultColumns() override {
        return {PR_ENTRYID, PR_DISPLAY_NAME, PR_CONTENT_COUNT, PR_CONTENT_UNREAD, PR_SUBFOLDERS};
    }

private:
    StoreRef m_store;
    std::int64_t m_folderId;
};

// The interface methods run their bodies inside m_error.Guard, so the code in them, and the
// helpers they call, report failures by throwing.
class Folder : public ReadOnlyProp<IMAPIFolder> {
public:
    Folder(StoreRef store, store::FolderRecord folder)
        : ReadOnlyProp({kStoreComponent, "The folder's properties do not open as objects.",
                        "The folder's properties cannot be changed."}),
          m_store(std::move(store)),
          m_folder(std::move(folder)) {}

    HRESULT GetContentsTable(ULONG ulFlags, LPMAPITABLE* lppTable) override {
        return m_error.Guard([&] {
            // The arguments and the session are checked before the fault rules, because a matching
            // rule counts the call and a call refused earlier should not be counted.
            CheckTableFlags(ulFlags);
            m_store->session->Check();
            // Runs in a transaction of its own, as making the source below only stores its
            // arguments and reads nothing.
            CheckFaultRules("GetContentsTable", m_store->record.mailboxDn);
            // The source gets the store and the folder's id and no pointer to this object, so the
            // table does not depend on the Folder staying alive.
            return CreateTable(std::make_shared<ContentsSource>(m_store, m_folder.id),
                               kStoreComponent, lppTable, m_store->record.mailboxDn);
        });
    }
    HRESULT GetHierarchyTable(ULONG ulFlags, LPMAPITABLE* lppTable) override {
        return m_error.Guard([&] {
            CheckTableFlags(ulFlags);
            m_store->session->Check();
            CheckFaultRules("GetHierarchyTable", m_store->record.mailboxDn);
            return CreateTable(std::make_shared<HierarchySource>(m_store, m_folder.id),
                               kStoreComponent, lppTable, m_store->record.mailboxDn);
        });
    }
    HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulFlags,
                      ULONG* lpulObjType, LPUNKNOWN* lppUnk) override {
        return m_error.Guard([&] {
            // The store is passed but not m_folder, so the entry is not looked up as a child of
            // this folder.
            return OpenStoreEntry(m_store, EntryIdBytes(cbEntryID, lpEntryID), lpInterface,
                                  lpulObjType, lppUnk);
        });
    }

    HRESULT CreateMessage(LPCIID lpInterface, ULONG ulFlags, LPMESSAGE* lppMessage) override {
        return m_error.Guard([&] {
            if (!lppMessage)
                throw MapiFailure(MAPI_E_INVALID_PARAMETER, "No place for the message.");
            *lppMessage = nullptr;
            if (ulFlags & ~MAPI_DEFERRED_ERRORS)
                throw MapiFailure(MAPI_E_UNKNOWN_FLAGS, "CreateMessage takes no such flags.");
            if (lpInterface && !com::AnswersTo<IMessage>(*lpInterface))
                throw MapiFailure(MAPI_E_INTERFACE_NOT_SUPPORTED, "A message is an IMessage.");
            // The rules and the folder's existence are checked in the same transaction, and the
            // message object is made only after both have passed.
            ReadCheckingFaults(
                m_store->World(), "CreateMessage", m_store->record.mailboxDn, [&](world::Db& db) {
                    // m_folder is a copy, which cannot show that the folder has been deleted
                    // since; only a new lookup can.
                    if (!store::FindFolder(db, m_folder.id))
                        throw MapiFailure(MAPI_E_OBJECT_DELETED, "The folder no longer exists.");
                });
            *lppMessage = NewMessage(m_store, m_folder.id);
            return S_OK;
        });
    }

    HRESULT DeleteMessages(LPENTRYLIST lpMsgList, ULONG_PTR ulUIParam, LPMAPIPROGRESS lpProgress,
                           ULONG ulFlags) override {
        return m_error.Guard([&] {
            // A count of zero with a null array is accepted: the loop then does nothing and the
            // call returns S_OK.
            if (!lpMsgList || (lpMsgList->cValues && !lpMsgList->lpbin))
                throw MapiFailure(MAPI_E_INVALID_PARAMETER, "No list of messages was given.");
            if (ulFlags)
                throw MapiFailure(MAPI_E_UNKNOWN_FLAGS, "DeleteMessages takes no flags.");
            int missing = 0;
            // The rules are checked first in the transaction that deletes, so a matching rule
            // stops the call before any message is removed.
            m_store->World().Write([&](world::Db& db) {
                CheckFaultRules(db, "DeleteMessages", m_store->record.mailboxDn);
                for (ULONG i = 0; i < lpMsgList->cValues; ++i) {
                    const SBinary& item = lpMsgList->lpbin[i];
                    auto entry = ParseStoreEntryId(std::span<const BYTE>(item.lpb, item.cb));
                    std::optional<store::MessageRecord> record;
                    // An identifier that does not parse, names another kind of object or belongs
                    // to another store leaves record empty. The store has to be compared because
                    // the lookup uses only the id, which could also exist in this store.
                    if (entry && entry->kind == StoreObject::Message &&
                        entry->storeUid == m_store->record.uid)
                        record = store::FindMessage(db, entry->id);
                    // Comparing the folder keeps a message of another folder from being deleted
                    // through this one. Such an item is counted and the loop goes on.
                    if (!record || record->folderId != m_folder.id) {
                        ++missing;
                        continue;
                    }
                    store::RemoveMessage(db, record->id);
                }
            });
            // Partial completion is a warning and the deletions stand: of three identifiers with
            // one in another folder, two messages are removed and missing is 1.
            return missing ? MAPI_W_PARTIAL_COMPLETION : S_OK;
        });
    }

private:
    // The two accepted flags change nothing here, as neither table method passes its flags on to
    // CreateTable.
    static void CheckTableFlags(ULONG flags) {
        if (flags & ~(MAPI_DEFERRED_ERRORS | MAPI_UNICODE))
            throw MapiFailure(MAPI_E_UNKNOWN_FLAGS, "The table takes no such flags.");
    }

    std::vector<Property> Properties() override {
        auto properties = m_store->World().Read(
            [&](world::Db& db) { return FolderProperties(db, m_store->record, m_folder); });
        // Sorting here keeps the result in ascending id order whatever order FolderProperties adds
        // them in, so a new property can be added there at any place.
        std::sort(properties.begin(), properties.end(),
                  [](const Property& a, const Property& b) { return a.Id() < b.Id(); });
        return properties;
    }

    StoreRef m_store;
    // The record as it was when the folder was opened; a later change of name or parent does not
    // reach it.
    store::FolderRecord m_folder;
};

}  // namespace

// The caller owns the returned object and gives it up with Release.
LPMAPIFOLDER NewFolder(StoreRef store, const store::FolderRecord& folder) {
    return new Folder(std::move(store), folder);
}

}  // namespace vl::mapi
