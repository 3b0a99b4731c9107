// IMAPISession and the shared session of the process.
#include "session_object.h"

#include "com/ref_counted.h"
#include "fault_rules.h"
#include "mailbox_directory.h"
#include "mapi/entry_access.h"
#include "mapi/entry_id.h"
#include "mapi/table_source.h"
#include "profile_registry.h"
#include "store_entry_id.h"
#include "store_objects.h"

#include <mutex>
#include <utility>

namespace vl::mapi {

namespace {

// Implements the session object behind IMAPISession and the one slot through which logons in a
// process can share it. The identity, world and ended flag sit in a SessionState that opened
// stores also hold, so ending the session reaches them through the same flag. Calls that open
// something check that flag first, then read the world inside a Write callback or hand over to the
// address book functions. Logons are counted separately from COM references: the last Logoff, or
// destruction, runs End, which closes the profile and empties the shared slot.
constexpr ULONG kOpenStoreFlags =
    MDB_NO_DIALOG | MDB_WRITE | MDB_NO_MAIL | MAPI_BEST_ACCESS | MAPI_DEFERRED_ERRORS;

class Session;

// Guards g_shared. AcquireSharedSession takes this mutex and then a session's m_mutex, so code
// holding m_mutex must not ask for this one, or two threads could deadlock.
std::mutex g_sharedMutex;
Session* g_shared = nullptr;  // holds a reference of its own while it is registered

class Session : public com::RefCounted<IMAPISession> {
public:
    explicit Session(SessionRef state) : m_state(std::move(state)) {}
    // Covers a session released without its Logoff calls. After a normal logoff the ended flag is
    // already set and End returns at once.
    ~Session() override { End(); }

    const SessionRef& State() const { return m_state; }

    // Another logon shares this session.
    void AddLogon() {
        // A separate lock from the shared slot's, because Logoff changes the same count without
        // holding g_sharedMutex.
        std::lock_guard lock(m_mutex);
        ++m_logons;
    }

    // The session ends with its last logon; its objects fail from then on.
    void End() {
        // The exchange lets exactly one caller past, even when Logoff and the destructor both get
        // here, so ProfileClosed balances the single ProfileOpened of NewSession.
        if (m_state->ended.exchange(true))
            return;
        ProfileClosed(m_state->identity.profile);
        // The slot is emptied under the lock but its reference is given up after it. Release may
        // run other code, including a destructor, and that must not happen while g_sharedMutex is
        // held.
        Session* registered = nullptr;
        {
            std::lock_guard lock(g_sharedMutex);
            if (g_shared == this) {
                registered = g_shared;
                g_shared = nullptr;
            }
        }
        if (registered)
            registered->Release();
    }

    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        return m_error.Get(hResult, ulFlags, lppMAPIError);
    }

    HRESULT GetMsgStoresTable(ULONG ulFlags, LPMAPITABLE* lppTable) override {
        return m_error.Guard([&] {
            // Called for its effects: it fails an ended session and creates missing tables before
            // the Write below starts its transaction.
            World();
            const SessionIdentity& identity = m_state->identity;
            std::vector<std::vector<Property>> rows;
            // The callback needs write access even though the caller only lists stores, since
            // PrivateStore and PublicStore add a store that does not exist yet. The private store
            // comes first and is the only row marked as default.
            m_state->world->Write([&](world::Db& db) {
                auto add = [&](const store::StoreRecord& record, bool isDefault) {
                    const MAPIUID& provider = record.isPublic ? pbExchangeProviderPublicGuid
                                                              : pbExchangeProviderPrimaryUserGuid;
                    rows.push_back(
                        {Property::Binary(PR_ENTRYID,
                                          StoreEntryId({record.uid, StoreObject::Store, 0})),
                         Property::String(PR_DISPLAY_NAME, record.displayName),
                         Property::Bool(PR_DEFAULT_STORE, isDefault),
                         Property::Binary(PR_MDB_PROVIDER, Blob(provider.ab, provider.ab + 16))});
                };
                add(store::PrivateStore(db, identity.mailboxDn, identity.displayName), true);
                add(store::PublicStore(db), false);
            });
            return CreateTable(FixedRows(std::move(rows), {PR_ENTRYID, PR_DISPLAY_NAME,
                                                           PR_DEFAULT_STORE, PR_MDB_PROVIDER}),
                               kSessionComponent, lppTable, identity.mailboxDn);
        });
    }

    HRESULT OpenMsgStore(ULONG_PTR ulUIParam, ULONG cbEntryID, LPENTRYID lpEntryID,
                         LPCIID lpInterface, ULONG ulFlags, LPMDB* lppMDB) override {
        return m_error.Guard([&] {
            // Checked before anything else because the next step writes through the pointer. From
            // there on the result is null, so a failed call leaves no stale store pointer with the
            // caller.
            if (!lppMDB)
                throw MapiFailure(MAPI_E_INVALID_PARAMETER, "No place for the store was given.");
            *lppMDB = nullptr;
            // A single bit outside the accepted set rejects the call, even when it is combined
            // with accepted ones. The flags are only checked here; they are not passed on to the
            // store.
            if (ulFlags & ~kOpenStoreFlags)
                throw MapiFailure(MAPI_E_UNKNOWN_FLAGS, "OpenMsgStore takes no such flags.");
            if (lpInterface && !com::AnswersTo<IMsgStore>(*lpInterface))
                throw MapiFailure(MAPI_E_INTERFACE_NOT_SUPPORTED, "A store is an IMsgStore.");
            // A folder or message entry also parses, so the kind is tested too; those belong to
            // OpenEntry.
            auto entry = ParseStoreEntryId(EntryIdBytes(cbEntryID, lpEntryID));
            if (!entry || entry->kind != StoreObject::Store)
                throw MapiFailure(MAPI_E_INVALID_ENTRYID, "The entry identifies no store.");
            *lppMDB = NewMsgStore(OpenStore(entry->storeUid, "OpenMsgStore"));
            return S_OK;
        });
    }

    HRESULT OpenAddressBook(ULONG_PTR ulUIParam, LPCIID lpInterface, ULONG ulFlags,
                            LPADRBOOK* lppAdrBook) override {
        return m_error.Guard([&] {
            m_state->Check();
            HRESULT hr = OpenSessionAddressBook(this, ulUIParam, lpInterface, ulFlags, lppAdrBook);
            // The result comes back as a code and not as an exception, so the text for
            // GetLastError is recorded here and the original code is returned.
            if (FAILED(hr))
                m_error.Fail(hr, "The address book could not be opened.");
            return hr;
        });
    }

    HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulFlags,
                      ULONG* lpulObjType, LPUNKNOWN* lppUnk) override {
        return m_error.Guard([&] {
            m_state->Check();
            auto bytes = EntryIdBytes(cbEntryID, lpEntryID);
            // Any identifier that does not carry the store provider's mark goes to the address
            // book, which decides whether it is valid.
            if (!HasProvider(bytes, kStoreProvider)) {
                HRESULT hr = OpenAddressBookEntry(this, cbEntryID, lpEntryID, lpInterface, ulFlags,
                                                  lpulObjType, lppUnk);
                if (FAILED(hr))
                    m_error.Fail(hr, "The address book entry could not be opened.");
                return hr;
            }
            auto entry = ParseStoreEntryId(bytes);
            // The mirror of the test in OpenMsgStore: a whole store cannot be opened as an entry.
            if (!entry || entry->kind == StoreObject::Store)
                throw MapiFailure(MAPI_E_INVALID_ENTRYID,
                                  "The entry identifies no folder or "
                                  "message.");
            return OpenStoreEntry(OpenStore(entry->storeUid, "OpenEntry"), bytes, lpInterface,
                                  lpulObjType, lppUnk);
        });
    }

    HRESULT QueryIdentity(ULONG* lpcbEntryID, LPENTRYID* lppEntryID) override {
        return m_error.Guard([&] {
            m_state->Check();
            return CopyEntryId(DirectoryEntryId(m_state->identity.mailboxDn), lpcbEntryID,
                               lppEntryID);
        });
    }

    HRESULT Logoff(ULONG_PTR ulUIParam, ULONG ulFlags, ULONG ulReserved) override {
        {
            std::lock_guard lock(m_mutex);
            // With two logons the first Logoff goes from 2 to 1 and returns, the second reaches 0
            // and goes on to End, and a third finds 0 and does nothing. Testing for 0 first keeps
            // the count from going negative.
            if (m_logons == 0 || --m_logons > 0)
                return S_OK;
        }
        // Runs after m_mutex is released, because End takes g_sharedMutex.
        End();
        return S_OK;
    }

private:
    world::World& World() {
        m_state->Check();
        // Must come before the caller opens a transaction; every use of World() here therefore
        // precedes its Write.
        store::EnsureSchemas(*m_state->world);
        return *m_state->world;
    }

    // A store of the world that this session's account may open.
    StoreRef OpenStore(const Blob& uid, std::string_view operation) {
        auto context = std::make_shared<StoreContext>();
        context->session = m_state;
        // The order decides which error wins: an unknown store, then a configured fault for this
        // operation and mailbox, then missing access. The public store skips the mailbox and
        // account checks. The record is filled in only after all of them pass.
        World().Write([&](world::Db& db) {
            auto record = store::FindStore(db, uid);
            if (!record)
                throw MapiFailure(MAPI_E_NOT_FOUND, "The message store does not exist.");
            CheckFaultRules(db, operation, record->mailboxDn);
            if (!record->isPublic &&
                (!FindMailbox(db, record->mailboxDn) ||
                 !MayOpenMailbox(db, record->mailboxDn, m_state->identity.account)))
                throw MapiFailure(MAPI_E_LOGON_FAILED, "The account " + m_state->identity.account +
                                                           " may not open the mailbox " +
                                                           record->mailboxDn + ".");
            context->record = *record;
        });
        return context;
    }

    SessionRef m_state;
    ErrorInfo m_error{kSessionComponent};
    std::mutex m_mutex;
    // Starts at 1 for the logon that created the session; guarded by m_mutex.
    int m_logons = 1;
};

}  // namespace

LPMAPISESSION NewSession(SessionIdentity identity, bool shareable) {
    auto state = std::make_shared<SessionState>();
    state->identity = std::move(identity);
    state->world = &world::World::Current();
    ProfileOpened(state->identity.profile);
    auto* session = new Session(std::move(state));
    if (!shareable)
        return session;
    Session* stale = nullptr;
    {
        // A live shared session of the current world keeps its slot, and the new one is then
        // returned unregistered. Otherwise the new session is registered with an extra reference,
        // so it outlives the caller's Release until End clears the slot.
        std::lock_guard lock(g_sharedMutex);
        // One left behind in an earlier world (or ended) gives way.
        if (g_shared &&
            (g_shared->State()->ended || g_shared->State()->world != &world::World::Current()))
            stale = std::exchange(g_shared, nullptr);
        if (!g_shared) {
            session->AddRef();
            g_shared = session;
        }
    }
    // Outside the lock on purpose: if this was the last reference, the destructor calls End, which
    // may lock g_sharedMutex again, and std::mutex is not recursive.
    if (stale)
        stale->Release();
    return session;
}

LPMAPISESSION AcquireSharedSession() {
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared || g_shared->State()->ended ||
        g_shared->State()->world != &world::World::Current())
        return nullptr;
    // Taken while the lock is held, so End cannot clear the slot and drop its reference between
    // the test and this AddRef.
    g_shared->AddRef();
    g_shared->AddLogon();
    return g_shared;
}

std::optional<SessionIdentity> IdentityOf(LPMAPISESSION session) {
    // Gives null for a null pointer or for another implementation of the interface, and both lead
    // to nullopt.
    auto* ours = dynamic_cast<Session*>(session);
    if (!ours || ours->State()->ended)
        return std::nullopt;
    return ours->State()->identity;
}

}  // namespace vl::mapi
