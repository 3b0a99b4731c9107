// IMsgStore, and the opening of a store's entries.
#include "com/ref_counted.h"
#include "fault_rules.h"
#include "mapi/entry_access.h"
#include "mapi/entry_id.h"
#include "mapi/memory.h"
#include "notifier.h"
#include "prop_answers.h"
#include "read_only_prop.h"
#include "store_entry_id.h"
#include "store_objects.h"

#include <cstring>
#include <mutex>

namespace vl::mapi {

namespace {

Blob FolderId(const store::StoreRecord& store, std::int64_t folderId) {
    return StoreEntryId({store.uid, StoreObject::Folder, folderId});
}

// Remembers the connections made through it, so that Unadvise refuses any others and the
// destructor can end those left over.
class MsgStore : public ReadOnlyProp<IMsgStore> {
public:
    explicit MsgStore(StoreRef store)
        : ReadOnlyProp({kStoreComponent, "The store's properties do not open as objects.",
                        "The store's properties cannot be changed."}),
          m_store(std::move(store)) {}
    // Ends what the client did not unadvise; otherwise the notifier would go on holding and
    // calling sinks after the store object is gone. A callback running on the notification thread
    // is waited for, unless this runs on that thread itself.
    ~MsgStore() override {
        for (ULONG_PTR connection : m_connections)
            RemoveNewMailAdvise(connection);
    }

    HRESULT Advise(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulEventMask,
                   LPMAPIADVISESINK lpAdviseSink, ULONG_PTR* lpulConnection) override {
        return m_error.Guard([&] {
            if (!lpAdviseSink || !lpulConnection || ulEventMask == 0)
                throw MapiFailure(MAPI_E_INVALID_PARAMETER, "Advise needs a sink and events.");
            if (ulEventMask & ~fnevNewMail)
                throw MapiFailure(MAPI_E_NO_SUPPORT, "Only new-mail notifications are offered.");
            world::World& world = m_store->World();
            AdviseTarget target{&world, m_store->record.id, m_store->record.uid, std::nullopt};
            world.Write([&](world::Db& db) {
                CheckFaultRules(db, "Advise", m_store->record.mailboxDn);
                auto bytes = EntryIdBytes(cbEntryID, lpEntryID);
                // An empty entry id asks for the whole store: the lambda ends early and folderId
                // stays nullopt.
                if (bytes.empty())
                    return;
                auto entry = ParseStoreEntryId(bytes);
                // Besides being well formed, the id must name a folder and carry this store's uid,
                // so message ids and other stores' ids are refused.
                if (!entry || entry->kind != StoreObject::Folder ||
                    entry->storeUid != m_store->record.uid)
                    throw MapiFailure(MAPI_E_INVALID_ENTRYID,
                                      "The entry is no folder of this store.");
                auto folder = store::FindFolder(db, entry->id);
                if (!folder)
                    throw MapiFailure(MAPI_E_NOT_FOUND, "The folder does not exist.");
                target.folderId = folder->id;
            });
            // Called once the transaction has ended, because it reads the world's last event in a
            // transaction of its own.
            ULONG_PTR connection = AddNewMailAdvise(target, lpAdviseSink);
            std::lock_guard lock(m_mutex);
            m_connections.push_back(connection);
            *lpulConnection = connection;
            return S_OK;
        });
    }

    HRESULT Unadvise(ULONG_PTR ulConnection) override {
        {
            std::lock_guard lock(m_mutex);
            auto found = std::find(m_connections.begin(), m_connections.end(), ulConnection);
            if (found == m_connections.end())
                return m_error.Fail(MAPI_E_NOT_FOUND, "There is no such notification.");
            // Taking the number out under the lock claims it: of two calls with the same
            // connection, the second finds nothing and fails, and the destructor will not end it
            // again.
            m_connections.erase(found);
        }
        // Not under the lock: a callback that is running may still call the store.
        RemoveNewMailAdvise(ulConnection);
        return S_OK;
    }

    HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulFlags,
                      ULONG* lpulObjType, LPUNKNOWN* lppUnk) override {
        return m_error.Guard([&] {
            return OpenStoreEntry(m_store, EntryIdBytes(cbEntryID, lpEntryID), lpInterface,
                                  lpulObjType, lppUnk);
        });
    }

    HRESULT GetReceiveFolder(LPSTR lpszMessageClass, ULONG ulFlags, ULONG* lpcbEntryID,
                             LPENTRYID* lppEntryID, LPSTR* lppszExplicitClass) override {
        return m_error.Guard([&]() -> HRESULT {
            if (!lpcbEntryID || !lppEntryID)
                throw MapiFailure(MAPI_E_INVALID_PARAMETER, "No place for the entry was given.");
            if (m_store->record.isPublic)
                throw MapiFailure(MAPI_E_NO_SUPPORT, "The public store receives no mail.");
            auto inbox = m_store->World().Read([&](world::Db& db) {
                return store::FolderOfRole(db, m_store->record.id, store::FolderRole::Inbox);
            });
            if (SCODE sc =
                    CopyEntryId(FolderId(m_store->record, inbox.id), lpcbEntryID, lppEntryID);
                sc != S_OK)
                return sc;
            if (lppszExplicitClass) {
                void* text = nullptr;
                if (MAPIAllocateBuffer(1, &text) != S_OK) {
                    // The entry id was already handed out above. It is taken back so that a client
                    // that sees the failure is left with no buffer to free.
                    MAPIFreeBuffer(*lppEntryID);
                    *lppEntryID = nullptr;
                    return MAPI_E_NOT_ENOUGH_MEMORY;
                }
                *lppszExplicitClass = static_cast<LPSTR>(text);
            }
            return S_OK;
        });
    }

private:
    std::vector<Property> Properties() override {
        const store::StoreRecord& record = m_store->record;
        std::vector<Property> properties;
        // The store's own entry id carries 0 as its number. It identifies the store, but
        // OpenStoreEntry refuses it, as that opens folders and messages.
        properties.push_back(
            Property::Binary(PR_ENTRYID, StoreEntryId({record.uid, StoreObject::Store, 0})));
        properties.push_back(Property::String(PR_DISPLAY_NAME, record.displayName));
        // This value lets a client tell a public store from a user's mailbox. The 16 bytes are
        // copied as they lie in the MAPIUID.
        const MAPIUID& provider =
            record.isPublic ? pbExchangeProviderPublicGuid : pbExchangeProviderPrimaryUserGuid;
        properties.push_back(
            Property::Binary(PR_MDB_PROVIDER, Blob(provider.ab, provider.ab + 16)));
        // One read transaction covers the lookups, so the folder ids come from a single state of
        // the world.
        m_store->World().Read([&](world::Db& db) {
            auto folder = [&](ULONG tag, store::FolderRole role) {
                auto found = store::FolderOfRole(db, record.id, role);
                properties.push_back(Property::Binary(tag, FolderId(record, found.id)));
            };
            if (record.isPublic) {
                folder(PR_IPM_PUBLIC_FOLDERS_ENTRYID, store::FolderRole::Public);
                // Leaves just the lambda, so the sort below still runs. A public store offers its
                // folder tree and none of the mailbox folders that follow.
                return;
            }
            folder(PR_IPM_SUBTREE_ENTRYID, store::FolderRole::IpmSubtree);
            folder(PR_IPM_OUTBOX_ENTRYID, store::FolderRole::Outbox);
            folder(PR_IPM_WASTEBASKET_ENTRYID, store::FolderRole::DeletedItems);
            folder(PR_IPM_SENTMAIL_ENTRYID, store::FolderRole::SentItems);
        });
        std::sort(properties.begin(), properties.end(),
                  [](const Property& a, const Property& b) { return a.Id() < b.Id(); });
        return properties;
    }

    StoreRef m_store;
    std::mutex m_mutex;
    std::vector<ULONG_PTR> m_connections;
};

}  // namespace

LPMDB NewMsgStore(StoreRef store) {
    return new MsgStore(std::move(store));
}

// Consumes the reference the caller holds on obj: it is passed on through lppUnk or released here,
// on failure too, so the caller must not release obj afterwards. lppUnk must not be null.
HRESULT AsInterface(LPUNKNOWN obj, LPCIID lpInterface, LPUNKNOWN* lppUnk) {
    // Without an interface id the object goes out as it is, and the caller's reference becomes the
    // client's.
    if (!lpInterface) {
        *lppUnk = obj;
        return S_OK;
    }
    void* asked = nullptr;
    HRESULT hr = obj->QueryInterface(*lpInterface, &asked);
    // A successful query has added a reference, so for a newly made object the count goes from 1
    // to 2 and back to 1. After a failed query it goes from 1 to 0, and the object is gone before
    // the exception is thrown.
    obj->Release();
    if (hr != S_OK)
        throw MapiFailure(MAPI_E_INTERFACE_NOT_SUPPORTED,
                          "The entry does not offer the interface asked for.");
    *lppUnk = static_cast<LPUNKNOWN>(asked);
    return S_OK;
}

// Checks the id's form and store, reads the records in one transaction, then makes the object and
// asks it for the interface. When a step after the first null check fails, *lppUnk is left null.
HRESULT OpenStoreEntry(const StoreRef& store, std::span<const BYTE> entryId, LPCIID lpInterface,
                       ULONG* lpulObjType, LPUNKNOWN* lppUnk) {
    if (!lppUnk)
        throw MapiFailure(MAPI_E_INVALID_PARAMETER, "No place for the entry was given.");
    *lppUnk = nullptr;
    std::optional<StoreEntry> entry;
    // An empty id is no error: entry stays unset, which selects the store's root folder below.
    if (!entryId.empty()) {
        entry = ParseStoreEntryId(entryId);
        if (!entry || entry->storeUid != store->record.uid || entry->kind == StoreObject::Store)
            throw MapiFailure(MAPI_E_INVALID_ENTRYID,
                              "The entry belongs to no folder or "
                              "message of this store.");
    }
    // The records are read in the transaction; the objects are made after it has ended.
    std::optional<store::FolderRecord> folder;
    std::optional<store::MessageRecord> message;
    store::MessageContent content;
    ReadCheckingFaults(store->World(), "OpenEntry", store->record.mailboxDn, [&](world::Db& db) {
        if (!entry || entry->kind == StoreObject::Folder) {
            folder = entry ? store::FindFolder(db, entry->id)
                           : store::FolderOfRole(db, store->record.id, store::FolderRole::Root);
            // FindFolder is given the number alone, so a number that belongs to another store's
            // folder could be found although the uid in the entry id matched. The comparison
            // refuses it.
            if (!folder || folder->storeId != store->record.id)
                throw MapiFailure(MAPI_E_NOT_FOUND, "The folder does not exist.");
            return;
        }
        message = store::FindMessage(db, entry->id);
        if (!message || message->storeId != store->record.id)
            throw MapiFailure(MAPI_E_NOT_FOUND, "The message does not exist.");
        // Loaded in the same transaction as the record, so properties, recipients and flags belong
        // to one state of the message.
        content = {store::LoadProperties(db, message->id), store::LoadRecipients(db, message->id)};
    });
    LPUNKNOWN object =
        folder ? static_cast<LPUNKNOWN>(NewFolder(store, *folder))
               : static_cast<LPUNKNOWN>(OpenedMessage(store, *message, std::move(content)));
    ULONG type = folder ? MAPI_FOLDER : MAPI_MESSAGE;
    // Throws when the interface is not offered, in which case the object type below is not
    // reported.
    HRESULT hr = AsInterface(object, lpInterface, lppUnk);
    if (lpulObjType)
        *lpulObjType = type;
    return hr;
}

}  // namespace vl::mapi
