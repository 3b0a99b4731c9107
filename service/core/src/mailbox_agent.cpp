// The mailbox agent's session: logon through a temporary profile, its folders and
// notifications, the Inbox walk and the mail it sends.
#include "service/mailbox_agent.h"

#include <edk/agent_profile.h>
#include <edk/config_notification.h>
#include <edk/store_lookup.h>
#include <library/error_text.h>
#include <library/registry_key.h>
#include <mfc/cstring.h>
#include <win32/registry.h>

#include <memory>

namespace vl::service {

namespace {

// Logon appends the two profile lists and the profile name to this key when it clears away
// leftovers.
constexpr const char* kMessagingSubsystemKey =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem";

struct FreeWithMapi {
    void operator()(void* buffer) const { MAPIFreeBuffer(buffer); }
};
// Owner for a buffer MAPI has allocated. The MAPI calls write to a plain pointer first, which is
// then wrapped before the result is checked, so a failing path frees it too.
template <typename T>
using MapiBuffer = std::unique_ptr<T, FreeWithMapi>;

// A row set needs FreeProws because each row has a property array of its own; MAPIFreeBuffer on
// the set alone would leave those behind.
struct FreeRows {
    void operator()(SRowSet* rows) const { FreeProws(rows); }
};

// Frees the property array of each recipient along with the list, which is why ComposeMessage
// gives that array no owner of its own.
struct FreeAddressList {
    void operator()(ADRLIST* list) const { FreePadrlist(list); }
};

// OpenEntry hands out the entry's own interface as an IUnknown.
template <typename Interface>
LPUNKNOWN* AsUnknownOut(com::Ptr<Interface>& pointer) {
    return reinterpret_cast<LPUNKNOWN*>(pointer.Out());
}

// Keeps a pointer to the characters, not a copy, so the string has to live and stay unchanged for
// as long as the value is used. A temporary string must not be passed.
SPropValue TextValue(ULONG tag, const std::string& text) {
    SPropValue value{};
    value.ulPropTag = tag;
    value.Value.lpszA = const_cast<LPSTR>(text.c_str());
    return value;
}

SPropValue LongValue(ULONG tag, LONG number) {
    SPropValue value{};
    value.ulPropTag = tag;
    value.Value.l = number;
    return value;
}

}  // namespace

// Any derived part is already destroyed here, so handlers called during this logoff are this
// class's own. An owner that wants its overrides to see the logoff has to call Logoff earlier.
CMailboxAgent::~CMailboxAgent() {
    Logoff();
}

// ---- error texts -------------------------------------------------------------------------

std::string CMailboxAgent::GetErrorText() const {
    // Errors are kept per thread, so a notification handled on another thread does not replace the
    // text a caller is about to read. The result is a copy because the lock ends with the method.
    std::lock_guard lock(m_errorMutex);
    auto found = m_errorTexts.find(std::this_thread::get_id());
    return found == m_errorTexts.end() ? std::string() : found->second;
}

void CMailboxAgent::SetErrorText(std::string text) {
    std::lock_guard lock(m_errorMutex);
    // Replaces the thread's previous text; its entry stays in the map, empty or not.
    m_errorTexts[std::this_thread::get_id()] = std::move(text);
}

// For calls made with missing arguments or in the wrong state, where there is no result code to
// explain. The support contact text is added instead.
bool CMailboxAgent::Misuse(std::string attempt, const char* missing) {
    SetErrorText(attempt + missing + library::SupportContactText());
    return false;
}

bool CMailboxAgent::Failure(std::string text, HRESULT result) {
    // A call can succeed and still deliver no object, and some failures are this class's own
    // decision. The result is then a success code, and adding its text would mislead.
    if (FAILED(result))
        library::AppendMapiErrorText(text, result);
    SetErrorText(std::move(text));
    return false;
}

// Marks a finished step for the owner, if it asked for progress. The handler runs on the calling
// thread, between two steps.
void CMailboxAgent::Checkpoint() {
    if (m_progress)
        OnCheckpoint();
}

// ---- the owner's operations ----------------------------------------------------------------

void CMailboxAgent::OnNewMail() {
    // By default a notification starts a full pass over the Inbox; which message arrived is not
    // passed on.
    ProcessInbox();
}

// Leaves the second argument as ProcessInbox set it, which is true. Without an override, each
// message that is opened is therefore deleted from the Inbox.
bool CMailboxAgent::OnMessage(LPMESSAGE, bool&) {
    return true;
}

void CMailboxAgent::OnMessageError() {}

// The handler receives ownership of the array. An override has to free it with MAPIFreeBuffer, as
// done here.
void CMailboxAgent::OnConfigurationChanged(ULONG, LPSPropValue values) {
    MAPIFreeBuffer(values);
}

void CMailboxAgent::OnCheckpoint() {}

void CMailboxAgent::OnFatalError(const std::string&) {}

// MAPI takes a plain function with a context pointer. The context is the agent that AdviseNewMail
// passed in, so the agent must outlive the subscription.
LONG CMailboxAgent::NewMailCallback(LPVOID context, ULONG, LPNOTIFICATION) {
    if (!context)
        return E_FAIL;
    static_cast<CMailboxAgent*>(context)->OnNewMail();
    return S_OK;
}

// Hands the array on to OnConfigurationChanged, which frees it; nothing here may use the values
// after that call.
HRESULT CMailboxAgent::ConfigurationCallback(LPVOID context, LPCWSTR, ULONG valueCount,
                                             LPSPropValue values) {
    if (!context) {
        // Nobody else will free the array.
        MAPIFreeBuffer(values);
        return E_FAIL;
    }
    static_cast<CMailboxAgent*>(context)->OnConfigurationChanged(valueCount, values);
    return S_OK;
}

// ---- logon and logoff ----------------------------------------------------------------------

bool CMailboxAgent::Logon(const std::string& serviceName, const std::string& profileName) {
    // The steps are: remove leftovers, create the profile, log on through it, delete it. A failed
    // logon deletes it as well, so no later step depends on the profile.
    const char* attempt = "An attempt was made to log on to a mailbox agent ";
    if (serviceName.empty())
        return Misuse(attempt, "without a valid service name.\n\n");
    if (profileName.empty())
        return Misuse(attempt, "without a valid profile name.\n\n");

    // A profile left behind by an earlier run would collide with the new one.
    for (const char* list : {"\\Deleted Profiles\\", "\\Profiles\\"}) {
        // For a profile P the first pass deletes the key "...\Deleted Profiles\P" and the second
        // "...\Profiles\P". If either deletion fails, the logon ends before a new profile is made.
        library::CRegistryKey key;
        if (!key.DeleteKeyTree(kMessagingSubsystemKey + std::string(list) + profileName,
                               HKEY_CURRENT_USER)) {
            SetErrorText(key.GetErrorText());
            return false;
        }
    }
    Checkpoint();

    HRESULT hr = edk::CreateAgentProfile(serviceName.c_str(), profileName.c_str());
    if (FAILED(hr))
        return Failure("Could not create the temporary profile: " + profileName +
                           " for the service: " + serviceName,
                       hr);
    Checkpoint();

    // MAPI declares these arguments as writable text, so it gets local copies and the caller's
    // const string stays untouched.
    std::string profile = profileName;
    std::string password;
    // MAPI_NEW_SESSION keeps the agent from sharing a session already open in the process, which
    // matters because Logoff ends the session it holds. MAPI_NT_SERVICE is required of a caller
    // that runs as a Windows service.
    hr = MAPILogonEx(0, profile.data(), password.data(),
                     MAPI_NEW_SESSION | MAPI_EXTENDED | MAPI_NO_MAIL | MAPI_NT_SERVICE,
                     m_session.Out());
    // A success code without a session is treated as a failure too, because the later steps use
    // the pointer unchecked.
    if (FAILED(hr) || !m_session) {
        m_session.Reset();
        // The profile is only needed while logging on.
        DeleteTemporaryProfile(profileName);
        return Failure("Could not logon to the temporary profile: " + profileName, hr);
    }
    Checkpoint();

    DeleteTemporaryProfile(profileName);
    Checkpoint();
    return true;
}

// A session keeps working on a deleted profile, so the profile goes as soon as the logon is
// made; failures leave it for the next logon's clean-up.
void CMailboxAgent::DeleteTemporaryProfile(const std::string& profileName) {
    // Nothing is reported from here: the logon has already succeeded or failed, and its own error
    // is the one the caller needs.
    com::Ptr<IProfAdmin> admin;
    if (FAILED(MAPIAdminProfiles(0, admin.Out())) || !admin)
        return;
    std::string profile = profileName;
    admin->DeleteProfile(profile.data(), 0);
}

// The configuration notification goes before the folder objects. Only the handlers of the two
// checkpoints run the owner's code here, and they may change the thread's error text; OpenFolders
// allows for that.
void CMailboxAgent::ReleaseFolders() {
    Checkpoint();
    EndConfigurationNotification();
    ReleaseFolderObjects();
    Checkpoint();
}

// Does nothing without a subscription, so it can be called repeatedly. It unregisters under
// m_sectionName, so that name must still be the one used for registering.
void CMailboxAgent::EndConfigurationNotification() {
    if (!m_configNotification)
        return;
    edk::UnregisterSectionCallback(m_configNotification, m_sectionName.c_str());
    edk::DestroyConfigNotification(m_configNotification);
    m_configNotification = nullptr;
}

// Tables and folders go before the store they came from. No checkpoint is raised and no error text
// is touched, so OpenFolders can call this after a failure and keep the text.
void CMailboxAgent::ReleaseFolderObjects() {
    m_inboxTable.Reset();
    m_inbox.Reset();
    m_hierarchyTable.Reset();
    m_ipmSubtree.Reset();
    m_rootFolder.Reset();
    m_outbox.Reset();
    // The new-mail notification ends with the store; no callback runs after its release.
    m_store.Reset();
    // The sink outlives the store, so the store does not hold a subscription to an object this
    // agent has already given up.
    m_newMailSink.Reset();
    m_newMailConnection = 0;
    m_publicFolders.Reset();
    m_publicStore.Reset();
}

// Folders and stores belong to the session and go before it. A second call finds nothing left to
// release and makes no logoff call.
void CMailboxAgent::Logoff() {
    ReleaseFolders();
    if (m_session) {
        m_session->Logoff(0, 0, 0);
        m_session.Reset();
        Checkpoint();
    }
    // The next logon may be for another mailbox, so the cached address must not outlast the
    // session.
    std::lock_guard lock(m_ownAddressMutex);
    m_ownAddress.reset();
}

// ---- folders and notifications -------------------------------------------------------------

bool CMailboxAgent::OpenFolders() {
    if (!m_session) {
        SetErrorText("An attempt was made to initialize the inbox without logging onto a profile.");
        return false;
    }
    // Receives a copy of the Inbox identifier, because the MAPI buffer it comes from is freed when
    // OpenFolderObjects returns.
    std::vector<BYTE> inboxId;
    if (!OpenFolderObjects(inboxId)) {
        ReleaseFolderObjects();
        return false;
    }
    // Comes last because a notification can arrive as soon as the advise is set, and ProcessInbox
    // needs the Inbox and its table by then.
    if (!AdviseNewMail(static_cast<ULONG>(inboxId.size()),
                       reinterpret_cast<LPENTRYID>(inboxId.data()))) {
        // Saved before the clean-up, since the checkpoint handlers in ReleaseFolders may set
        // another text on this thread.
        std::string text = GetErrorText();
        ReleaseFolders();
        SetErrorText(std::move(text));
        return false;
    }
    Checkpoint();
    return true;
}

// Opens the objects in the order they depend on each other: session, stores, root folder, subtree,
// then Inbox and Outbox. What is open at a failure stays in the members, and OpenFolders releases
// it.
bool CMailboxAgent::OpenFolderObjects(std::vector<BYTE>& inboxId) {
    IMAPISession* session = m_session.Get();
    // With deferred errors an open may report success although the object is not usable; the error
    // then comes from a later call on it. This saves round trips to the server, and each later
    // result is checked as well.
    constexpr ULONG kOpenFlags = MAPI_MODIFY | MAPI_DEFERRED_ERRORS;

    HRESULT hr = edk::OpenPublicStore(session, m_publicStore.Out());
    if (FAILED(hr) || !m_publicStore)
        return Failure("Could not open the Exchange public store MDB.", hr, session);
    Checkpoint();

    hr = edk::OpenPublicFolders(m_publicStore.Get(), m_publicFolders.Out());
    if (FAILED(hr) || !m_publicFolders)
        return Failure("Could not open the Exchange public folders.", hr, m_publicStore.Get());
    Checkpoint();

    ULONG size = 0;
    LPENTRYID raw = nullptr;
    // The identifier gets its owner before the result is checked. It has to live until
    // OpenMsgStore below has used it.
    hr = edk::FindDefaultStore(session, &size, &raw);
    MapiBuffer<ENTRYID> storeId(raw);
    if (FAILED(hr) || !storeId)
        return Failure("Could not locate the entry ID of the message store.", hr, session);
    Checkpoint();

    hr = session->OpenMsgStore(0, size, storeId.get(), nullptr, MDB_NO_DIALOG | MDB_WRITE,
                               m_store.Out());
    if (FAILED(hr) || !m_store)
        return Failure("Could not open the message store.", hr, session);
    Checkpoint();

    ULONG type = 0;
    // An identifier of size 0 asks the store for its root folder.
    hr = m_store->OpenEntry(0, nullptr, nullptr, kOpenFlags, &type, AsUnknownOut(m_rootFolder));
    if (FAILED(hr) || !m_rootFolder)
        return Failure("Could not open the root folder of the default message store.", hr,
                       m_store.Get());
    Checkpoint();

    // The pointer still holds the store's identifier, which storeId owns. If the next call failed
    // without setting it, a second owner would take the same buffer and it would be freed twice.
    raw = nullptr;
    hr = edk::FindIpmSubtree(m_store.Get(), &size, &raw);
    MapiBuffer<ENTRYID> subtreeId(raw);
    if (FAILED(hr) || !subtreeId)
        return Failure("Could not find the message store's folder subtree.", hr, m_store.Get());
    // Modify access is requested here and for the Inbox and Outbox, where messages are deleted and
    // created.
    hr = m_rootFolder->OpenEntry(size, subtreeId.get(), nullptr, kOpenFlags, &type,
                                 AsUnknownOut(m_ipmSubtree));
    if (FAILED(hr) || !m_ipmSubtree)
        return Failure("Could not open the message store's folder subtree.", hr,
                       m_rootFolder.Get());
    Checkpoint();

    hr = m_ipmSubtree->GetHierarchyTable(MAPI_DEFERRED_ERRORS, m_hierarchyTable.Out());
    if (FAILED(hr) || !m_hierarchyTable)
        return Failure(
            "Could not open the heirarchy table for the root folder of the message store.", hr,
            m_ipmSubtree.Get());
    Checkpoint();

    // Cleared for the same reason as above; subtreeId owns the old buffer.
    raw = nullptr;
    hr = edk::FindInbox(m_store.Get(), &size, &raw);
    MapiBuffer<ENTRYID> inboxEntry(raw);
    if (FAILED(hr) || !inboxEntry)
        return Failure("Could not find the inbox folder.", hr, m_store.Get());
    // The bytes are copied because the advise needs this identifier after the buffer is gone.
    const BYTE* inboxBytes = reinterpret_cast<const BYTE*>(inboxEntry.get());
    inboxId.assign(inboxBytes, inboxBytes + size);
    hr = m_ipmSubtree->OpenEntry(size, inboxEntry.get(), nullptr, kOpenFlags, &type,
                                 AsUnknownOut(m_inbox));
    if (FAILED(hr) || !m_inbox)
        return Failure("Could not open the inbox folder.", hr, m_ipmSubtree.Get());
    Checkpoint();

    raw = nullptr;
    hr = edk::FindOutbox(m_store.Get(), &size, &raw);
    MapiBuffer<ENTRYID> outboxId(raw);
    if (FAILED(hr) || !outboxId)
        return Failure("Could not find the outbox folder.", hr, m_store.Get());
    hr = m_ipmSubtree->OpenEntry(size, outboxId.get(), nullptr, kOpenFlags, &type,
                                 AsUnknownOut(m_outbox));
    if (FAILED(hr) || !m_outbox)
        return Failure("Could not open the outbox folder.", hr, m_ipmSubtree.Get());
    Checkpoint();

    // The table stays open between passes, so ProcessInbox rewinds it instead of opening it again.
    hr = m_inbox->GetContentsTable(MAPI_DEFERRED_ERRORS, m_inboxTable.Out());
    if (FAILED(hr) || !m_inboxTable)
        return Failure("Could not open the Inbox contents table.", hr, m_inbox.Get());
    Checkpoint();
    return true;
}

// Asks the store to report new mail for one folder. The sink and connection number are kept on
// success and cleared on failure, so the members do not describe a subscription that was not made.
bool CMailboxAgent::AdviseNewMail(ULONG entryIdSize, LPENTRYID entryId) {
    if (!entryId || entryIdSize == 0)
        return Misuse(
            "An attempt was made to intialize an Inbox notification without a valid "
            "Inbox Entry ID.\n\n",
            "");
    if (!m_store)
        return Failure("Could not set an advise for incoming messages.", MAPI_E_NOT_INITIALIZED);
    // Passes this agent as the context that NewMailCallback turns back into an object.
    HRESULT hr = HrAllocAdviseSink(NewMailCallback, this, m_newMailSink.Out());
    if (FAILED(hr) || !m_newMailSink) {
        m_newMailSink.Reset();
        return Failure("Could not allocate a notification handler for incoming messages.", hr);
    }
    hr = m_store->Advise(entryIdSize, entryId, fnevNewMail, m_newMailSink.Get(),
                         &m_newMailConnection);
    if (FAILED(hr)) {
        m_newMailSink.Reset();
        m_newMailConnection = 0;
        return Failure("Could not set an advise for incoming messages.", hr, m_store.Get());
    }
    return true;
}

// The checks come before the old subscription is ended, so a call with a missing name or session
// leaves the current one running.
bool CMailboxAgent::AdviseConfiguration(const std::string& sectionName, DWORD pollIntervalMs) {
    const char* attempt = "An attempt was made to initialize a configuration notification ";
    if (sectionName.empty())
        return Misuse(attempt, "without a valid configuration data name.\n\n");
    if (!m_session) {
        SetErrorText(std::string(attempt) + "without a valid MAPI session.");
        return false;
    }
    // A second subscription replaces the first rather than leaving its poll thread behind.
    EndConfigurationNotification();
    // Stored after the old subscription has been ended, because ending it still needs the old
    // name. The member also keeps the text alive for as long as it is registered.
    m_sectionName = sectionName;
    HRESULT hr =
        edk::CreateConfigNotification(m_session.Get(), pollIntervalMs, &m_configNotification);
    if (FAILED(hr) || !m_configNotification) {
        m_configNotification = nullptr;
        return Failure("Could not create an advise object for extension data.", hr);
    }
    Checkpoint();
    hr = edk::RegisterSectionCallback(m_configNotification, m_sectionName.c_str(),
                                      ConfigurationCallback, this);
    // Nothing is registered at this point, so the notification is destroyed directly;
    // EndConfigurationNotification would try to unregister first.
    if (FAILED(hr)) {
        edk::DestroyConfigNotification(m_configNotification);
        m_configNotification = nullptr;
        return Failure("Could not initialize an advise object for extension data.", hr);
    }
    Checkpoint();
    return true;
}

// ---- the Inbox -----------------------------------------------------------------------------

bool CMailboxAgent::ProcessInbox() {
    // Trouble with a single message is reported through OnMessageError and the pass goes on. False
    // means the pass could not start or the Inbox could not be listed.
    const char* attempt = "An attempt was made to process the inbox ";
    if (!m_inboxTable || !m_inbox) {
        Misuse(attempt, !m_inboxTable ? "without a valid Inbox table.\n\n"
                                      : "without a valid Inbox folder.\n\n");
        OnMessageError();
        return false;
    }
    SetErrorText("");
    // The handler takes no arguments and has to fetch the text with GetErrorText while it runs.
    // For a single message the text is cleared right afterwards, so one message's error does not
    // appear to belong to the next.
    auto report = [&](const char* text, HRESULT hr) {
        SetErrorText(text + library::MapiErrorText(hr));
        OnMessageError();
    };

    // The previous pass left the position at the end of the table; without rewinding, the query
    // would return no rows.
    HRESULT hr = m_inboxTable->SeekRow(BOOKMARK_BEGINNING, 0, nullptr);
    if (FAILED(hr)) {
        report("Could not retrieve the Inbox table.\n", hr);
        return false;
    }
    // The pass works on this snapshot; mail that arrives meanwhile waits for the next pass.
    LPSRowSet raw = nullptr;
    hr = HrQueryAllRows(m_inboxTable.Get(), nullptr, nullptr, nullptr, 0, &raw);
    std::unique_ptr<SRowSet, FreeRows> rows(raw);
    if (FAILED(hr) || !rows) {
        report("Could not query the Inbox.\n", hr);
        return false;
    }

    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SRow& row = rows->aRow[i];
        // The first column of the default column set is the entry identifier.
        if (row.cValues == 0 || PROP_TYPE(row.lpProps[0].ulPropTag) != PT_BINARY) {
            report("Could not open a message in the inbox.\n", MAPI_E_INVALID_ENTRYID);
            SetErrorText("");
            continue;
        }
        // A shallow copy that points into the row, so it stays valid as long as the row set does.
        // It is used again for the deletion.
        SBinary entryId = row.lpProps[0].Value.bin;
        ULONG type = 0;
        com::Ptr<IUnknown> object;
        hr = m_inbox->OpenEntry(entryId.cb, reinterpret_cast<LPENTRYID>(entryId.lpb), nullptr,
                                MAPI_MODIFY | MAPI_DEFERRED_ERRORS, &type, object.Out());
        if (FAILED(hr) || !object) {
            report("Could not open a message in the inbox.\n", hr);
            SetErrorText("");
            continue;
        }
        // The interface obtained here has its own reference, so object and message are released
        // independently at the end of each turn.
        com::Ptr<IMessage> message;
        if (type != MAPI_MESSAGE ||
            FAILED(object->QueryInterface(IID_IMessage, reinterpret_cast<void**>(message.Out()))))
            continue;  // not a message: it stays in the Inbox

        // The message is deleted unless the handler sets this to false. A false return alone
        // reports an error and does not keep the message.
        bool deleteMessage = true;
        if (!OnMessage(message.Get(), deleteMessage))
            OnMessageError();
        // Sends a read receipt when the sender asked for one; the read state stays.
        message->SetReadFlag(GENERATE_RECEIPT_ONLY);
        // One attempt: a message that cannot be deleted is met again on the next pass.
        if (deleteMessage) {
            // A list of one, so a failed deletion concerns this message alone. The array and the
            // identifier are read during the call and need no allocation.
            ENTRYLIST list{1, &entryId};
            hr = m_inbox->DeleteMessages(&list, 0, nullptr, 0);
            if (FAILED(hr)) {
                report("Could not delete a message in the inbox.\n", hr);
                SetErrorText("");
            }
        }
    }
    return true;
}

// ---- outgoing mail -------------------------------------------------------------------------

bool CMailboxAgent::CreateMessage(const OutgoingMessage* outgoing, LPMESSAGE* message,
                                  bool deleteAfterSubmit, LONG importance) {
    // The caller's pointer is left unchanged when one of these checks fails. Once they pass it is
    // set to null, so a later failure cannot be mistaken for a message.
    const char* attempt = "An attempt was made to create a message in the outbox ";
    if (!outgoing)
        return Misuse(attempt, "without valid recipient and message information.\n\n");
    if (!message)
        return Misuse(attempt, "without a valid message pointer.\n\n");
    if (!m_session)
        return Misuse(attempt, "without a valid MAPI session.\n\n");
    if (!m_outbox)
        return Misuse(attempt, "without a valid Outbox folder.\n\n");
    if (outgoing->displayName.empty())
        return Misuse(attempt, "without a valid recipient display name.\n\n");
    if (outgoing->emailAddress.empty())
        return Misuse(attempt, "without a valid recipient e-mail address.\n\n");
    if (outgoing->addressType.empty())
        return Misuse(attempt, "without a valid recipient address type.\n\n");

    *message = nullptr;
    SetErrorText("");
    com::Ptr<IMessage> created;
    if (!ComposeMessage(*outgoing, created, deleteAfterSubmit, importance))
        return false;  // what was created is released with `created`
    *message = created.Detach();
    // The reference moves to the caller, who normally gives it to SubmitMessage, which releases
    // it.
    return true;
}

// Fills a message in the caller's smart pointer. When a step fails after the message was created,
// the caller's pointer releases the unfinished message.
bool CMailboxAgent::ComposeMessage(const OutgoingMessage& outgoing, com::Ptr<IMessage>& message,
                                   bool deleteAfterSubmit, LONG importance) {
    std::string prefix = "Could not create a message to: " + outgoing.displayName + ". ";
    // Takes the object the failed call was made on, so that its own error detail can be added.
    // Where there is no such object, a typed null is passed because the template needs a pointer
    // type.
    auto failure = [&](const char* step, HRESULT hr, auto* object) {
        return Failure(prefix + step, hr, object);
    };

    com::Ptr<IAddrBook> addressBook;
    HRESULT hr = m_session->OpenAddressBook(0, nullptr, AB_NO_DIALOG, addressBook.Out());
    if (FAILED(hr) || !addressBook)
        return failure("Could not open the address book.", hr, m_session.Get());

    // A message to the agent's own mailbox would come back into the Inbox it processes, so it is
    // refused before anything is created.
    bool own = false;
    hr = IsOwnAddress(addressBook.Get(), outgoing, own);
    if (FAILED(hr))
        return failure("Could not find the address of the service's own mailbox.", hr,
                       addressBook.Get());
    // S_OK keeps an error code out of the text; no MAPI call has failed.
    if (own)
        return failure("The recipient is the service's own mailbox.", S_OK,
                       static_cast<IAddrBook*>(nullptr));

    // CreateOneOff is declared with writable strings, so it gets copies and the caller's message
    // stays const.
    std::string name = outgoing.displayName;
    std::string type = outgoing.addressType;
    std::string address = outgoing.emailAddress;
    ULONG oneOffSize = 0;
    LPENTRYID raw = nullptr;
    hr = addressBook->CreateOneOff(name.data(), type.data(), address.data(), 0, &oneOffSize, &raw);
    MapiBuffer<ENTRYID> oneOff(raw);
    if (FAILED(hr) || !oneOff)
        return failure("Could not create an address entry.", hr, addressBook.Get());

    hr = m_outbox->CreateMessage(nullptr, 0, message.Out());
    if (FAILED(hr) || !message)
        return failure("Could not create a message in the Outbox folder.", hr, m_outbox.Get());

    LPVOID listMemory = nullptr;
    LPVOID valueMemory = nullptr;
    // Room for a list of one recipient. If the allocation fails, the owner below holds null and
    // the lines that fill the list are skipped.
    SCODE sc = MAPIAllocateBuffer(CbNewADRLIST(1), &listMemory);
    std::unique_ptr<ADRLIST, FreeAddressList> recipients(static_cast<LPADRLIST>(listMemory));
    if (SUCCEEDED(sc)) {
        // Allocated separately and not linked to the list, because FreePadrlist frees each
        // recipient's array by itself.
        sc = MAPIAllocateBuffer(5 * sizeof(SPropValue), &valueMemory);
        // Set even if the second allocation failed. The check below then returns before the null
        // array is used, and freeing a null array does no harm.
        recipients->cEntries = 1;
        recipients->aEntries[0] = {0, 5, static_cast<LPSPropValue>(valueMemory)};
    }
    if (FAILED(sc) || !valueMemory)
        return failure("Could not allocate memory to address the message.", sc,
                       static_cast<IMessage*>(nullptr));
    // The values point into the caller's strings and into oneOff, all of which outlive
    // ModifyRecipients. Freeing the list frees this array but not the texts.
    LPSPropValue values = recipients->aEntries[0].rgPropVals;
    values[0] = TextValue(PR_DISPLAY_NAME, outgoing.displayName);
    values[1] = LongValue(PR_RECIPIENT_TYPE, MAPI_TO);
    values[2] = TextValue(PR_ADDRTYPE, outgoing.addressType);
    values[3] = TextValue(PR_EMAIL_ADDRESS, outgoing.emailAddress);
    // The entry identifier makes this a resolved recipient, so no name lookup is needed before
    // submission.
    values[4].ulPropTag = PR_ENTRYID;
    values[4].Value.bin = {oneOffSize, reinterpret_cast<LPBYTE>(oneOff.get())};
    hr = message->ModifyRecipients(MODRECIP_ADD, recipients.get());
    if (FAILED(hr))
        return failure("Could not add the email address to the list of recipients.", hr,
                       message.Get());

    SPropValue properties[4] = {TextValue(PR_SUBJECT, outgoing.subject),
                                TextValue(PR_BODY, outgoing.body),
                                {},
                                LongValue(PR_IMPORTANCE, importance)};
    // A boolean has no helper like the text and number values, so the third element starts out
    // zeroed and is filled in here. SetProps takes all four together.
    properties[2].ulPropTag = PR_DELETE_AFTER_SUBMIT;
    properties[2].Value.b = deleteAfterSubmit ? 1 : 0;
    hr = message->SetProps(4, properties, nullptr);
    if (FAILED(hr))
        return failure("Could not set the properties of a message.", hr, message.Get());
    // Not saved here: the submission saves it.
    return true;
}

// The agent's own address comes from the address book entry of the session's identity.
HRESULT CMailboxAgent::IsOwnAddress(IAddrBook* addressBook, const OutgoingMessage& outgoing,
                                    bool& own) {
    own = false;
    // Held during the lookup too, so two threads sending their first message do not both query the
    // directory. Later calls find the stored address and compare.
    std::lock_guard lock(m_ownAddressMutex);
    if (!m_ownAddress) {
        ULONG size = 0;
        LPENTRYID raw = nullptr;
        HRESULT hr = m_session->QueryIdentity(&size, &raw);
        MapiBuffer<ENTRYID> identity(raw);
        if (FAILED(hr))
            return hr;
        ULONG type = 0;
        com::Ptr<IMAPIProp> entry;
        // Opened through the address book because the identity gives just an identifier; type and
        // address are properties of its entry.
        hr = addressBook->OpenEntry(size, identity.get(), nullptr, 0, &type, AsUnknownOut(entry));
        if (FAILED(hr))
            return hr;
        SizedSPropTagArray(2, tags) = {2, {PR_ADDRTYPE, PR_EMAIL_ADDRESS}};
        ULONG count = 0;
        LPSPropValue rawValues = nullptr;
        hr = entry->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &rawValues);
        MapiBuffer<SPropValue> values(rawValues);
        if (FAILED(hr))
            return hr;
        // GetProps may succeed with a warning and put an error value in place of a missing
        // property. Its tag then differs from the one asked for, so comparing both tags keeps an
        // error code from being read as a text pointer.
        if (count != 2 || values.get()[0].ulPropTag != PR_ADDRTYPE ||
            values.get()[1].ulPropTag != PR_EMAIL_ADDRESS)
            return MAPI_E_NOT_FOUND;
        const char* ownType = values.get()[0].Value.lpszA;
        const char* ownAddress = values.get()[1].Value.lpszA;
        // Copied into strings because the values are freed at the end of this block. The address
        // is kept until Logoff.
        m_ownAddress.emplace(ownType ? ownType : "", ownAddress ? ownAddress : "");
    }
    // Directory names and address types are matched without regard to case, as the directory
    // matches them when it delivers.
    own = CString(outgoing.addressType).CompareNoCase(m_ownAddress->first.c_str()) == 0 &&
          CString(outgoing.emailAddress).CompareNoCase(m_ownAddress->second.c_str()) == 0;
    return S_OK;
}

// Takes over the caller's reference: the message is released on success and on failure, so the
// caller must not use or release it afterwards.
bool CMailboxAgent::SubmitMessage(LPMESSAGE message) {
    if (!message)
        return Misuse("An attempt was made to submit a message ",
                      "without a valid message pointer.\n\n");
    com::Ptr<IMessage> owned(message);
    HRESULT hr = owned->SubmitMessage(0);
    if (FAILED(hr)) {
        std::string text = "Could not submit a message.\n" + library::MapiErrorText(hr);
        // The detail is read from the message object, so it has to be fetched while the reference
        // is still held.
        AppendMapiDetail(text, owned.Get(), hr);
        SetErrorText(std::move(text));
        return false;
    }
    return true;
}

// ---- reading messages ----------------------------------------------------------------------

bool CMailboxAgent::GetMessageProperties(LPMESSAGE message, FormProperty* entries, ULONG count) {
    const char* attempt = "An attempt was made to retrieve the properties of a message ";
    if (!message)
        return Misuse(attempt, "without a valid message pointer.\n\n");
    if (!entries || count == 0)
        return Misuse(attempt, "without a valid list of properties to retrieve.\n\n");
    // All entries are reset before anything is read, so a failure or a missing property cannot
    // leave a value from an earlier message marked as present.
    for (ULONG i = 0; i < count; ++i) {
        entries[i].present = false;
        entries[i].value.clear();
    }

    LPSPropTagArray rawTags = nullptr;
    // Asks the message which properties it has and then reads them all. The flag 0 asks for string
    // tags in their 8-bit form, the form accepted below.
    HRESULT hr = message->GetPropList(0, &rawTags);
    MapiBuffer<SPropTagArray> tags(rawTags);
    if (FAILED(hr) || !tags)
        return Failure("Could not retrieve the list of properties from a message.", hr, message);
    ULONG valueCount = 0;
    LPSPropValue rawValues = nullptr;
    hr = message->GetProps(tags.get(), 0, &valueCount, &rawValues);
    MapiBuffer<SPropValue> values(rawValues);
    if (FAILED(hr) || !values)
        return Failure("Could not retrieve the property values for a message.", hr, message);

    for (ULONG v = 0; v < valueCount; ++v) {
        const SPropValue& value = values.get()[v];
        // Only an 8-bit string of exactly the asked tag counts; a wide string or an error value
        // leaves the entry absent.
        if (PROP_TYPE(value.ulPropTag) != PT_STRING8 || !value.Value.lpszA)
            continue;
        // The search stops at the first entry with the tag. If a tag is listed twice, the second
        // entry stays absent.
        for (ULONG i = 0; i < count; ++i) {
            if (entries[i].tag == value.ulPropTag) {
                entries[i].value = value.Value.lpszA;
                entries[i].present = true;
                break;
            }
        }
    }
    // True means the message could be read, not that each entry was found; callers have to look at
    // the present flag.
    return true;
}

bool CMailboxAgent::GetMessageClass(LPMESSAGE message, std::string& messageClass) {
    if (!message)
        return Misuse(
            "An attempt was made to retrieve the class of a message without a valid "
            "message pointer.\n\n",
            "");
    // Reads the class through the general method with a list of one. The caller's string is
    // assigned at the end, so it keeps its content on failure.
    FormProperty entry{PR_MESSAGE_CLASS, {}, false};
    if (!GetMessageProperties(message, &entry, 1))
        return false;
    if (!entry.present) {
        SetErrorText("Could not locate the class of a message");
        return false;
    }
    messageClass = entry.value;
    return true;
}

}  // namespace vl::service
