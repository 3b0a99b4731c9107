// The logon, the folders and messages of the user's store, and new-mail advice.
#include "mail_store.h"

#include <mapi/advise.h>
#include <mapi/entry_access.h>
#include <mapi/memory.h>
#include <mapi/property_tags.h>
#include <mapi/table.h>

#include <memory>

namespace vl::mailclient {

using vl::com::Ptr;

namespace {

struct FreeWithMapi {
    void operator()(void* buffer) const { MAPIFreeBuffer(buffer); }
};
template <typename T>
using Buffer = std::unique_ptr<T, FreeWithMapi>;
struct FreeRows {
    void operator()(LPSRowSet rows) const { FreeProws(rows); }
};
using Rows = std::unique_ptr<SRowSet, FreeRows>;

// MAPI takes entry identifiers through a non-const pointer. The result points into the blob, so it
// holds only while the blob lives and keeps its size.
LPENTRYID EntryId(const Blob& blob) {
    return reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(blob.data()));
}

// A property that is missing arrives with type PT_ERROR and gives an empty blob. The bytes are
// copied, so the blob outlives the MAPI buffer it came from.
Blob BlobOf(const SPropValue& value) {
    if (PROP_TYPE(value.ulPropTag) != PT_BINARY)
        return {};
    return Blob(value.Value.bin.lpb, value.Value.bin.lpb + value.Value.bin.cb);
}

std::string TextOf(const SPropValue& value) {
    return PROP_TYPE(value.ulPropTag) == PT_STRING8 && value.Value.lpszA ? value.Value.lpszA : "";
}

// The rows of a table with the given columns, all of them.
HRESULT AllRows(IMAPITable* table, std::vector<ULONG> columns, Rows& rows) {
    // A tag array is a count followed by the tags, which a vector of ULONG can lay out: two
    // columns become {2, tag, tag}. The values in each row come back in this column order, and the
    // callers index them by it.
    std::vector<ULONG> tags(columns.size() + 1);
    tags[0] = static_cast<ULONG>(columns.size());
    std::copy(columns.begin(), columns.end(), tags.begin() + 1);
    LPSRowSet raw = nullptr;
    HRESULT result = HrQueryAllRows(table, reinterpret_cast<LPSPropTagArray>(tags.data()), nullptr,
                                    nullptr, 0, &raw);
    rows.reset(raw);
    return result;
}

// Properties of an object by tag; values that are missing come back as PT_ERROR.
HRESULT Props(IMAPIProp* object, std::vector<ULONG> tags, Buffer<SPropValue>& values) {
    std::vector<ULONG> array(tags.size() + 1);
    array[0] = static_cast<ULONG>(tags.size());
    std::copy(tags.begin(), tags.end(), array.begin() + 1);
    ULONG count = 0;
    LPSPropValue raw = nullptr;
    HRESULT result =
        object->GetProps(reinterpret_cast<LPSPropTagArray>(array.data()), 0, &count, &raw);
    values.reset(raw);
    // The callers index the values by the position of the tag they asked for, so a count that
    // differs from the request is a failure.
    if (SUCCEEDED(result) && count != tags.size())
        return MAPI_E_CALL_FAILED;
    // GetProps answers with a warning code when some properties are missing. That still counts as
    // success here; BlobOf and TextOf turn such values into empty ones.
    return FAILED(result) ? result : S_OK;
}

LONG NewMailCallback(LPVOID context, ULONG count, LPNOTIFICATION notifications) {
    for (ULONG i = 0; i < count; ++i) {
        // The function runs at most once per batch: three new-mail notifications delivered
        // together lead to one call. The context is the function object that AdviseNewMail keeps
        // in m_onNewMail.
        if (notifications[i].ulEventType == fnevNewMail) {
            (*static_cast<std::function<void()>*>(context))();
            break;
        }
    }
    return S_OK;
}

}  // namespace

// The caller's store is set only when every required step of Open succeeded. Otherwise the
// half-opened object is destroyed here, and its destructor logs off a session that was already
// obtained.
HRESULT MailStore::LogOn(HWND parent, const std::string& profile,
                         std::unique_ptr<MailStore>& store) {
    std::unique_ptr<MailStore> opened(new MailStore);
    HRESULT result = opened->Open(parent, profile);
    if (SUCCEEDED(result))
        store = std::move(opened);
    return result;
}

HRESULT MailStore::Open(HWND parent, const std::string& profile) {
    std::string name = profile;
    // A session of its own is asked for, not one shared with other programs. The logon dialog is
    // allowed only without a profile name, so a named profile is used without asking the user to
    // pick one.
    ULONG flags = MAPI_EXTENDED | MAPI_NEW_SESSION | (name.empty() ? MAPI_LOGON_UI : 0);
    HRESULT result =
        MAPILogonEx(reinterpret_cast<ULONG_PTR>(parent), name.empty() ? nullptr : name.data(),
                    nullptr, flags, m_session.Out());
    if (FAILED(result))
        return result;

    Ptr<IMAPITable> stores;
    if (FAILED(result = m_session->GetMsgStoresTable(0, stores.Out())))
        return result;
    Rows rows;
    if (FAILED(result = AllRows(stores.Get(), {PR_ENTRYID, PR_DEFAULT_STORE}, rows)))
        return result;
    // The loop ends once a store is open, so only the first row marked as default is used.
    for (ULONG i = 0; i < rows->cRows && !m_store; ++i) {
        const SPropValue* values = rows->aRow[i].lpProps;
        // The tag is compared before the value is read, because a row without the property carries
        // an error value in that place, not a boolean.
        if (values[1].ulPropTag != PR_DEFAULT_STORE || !values[1].Value.b)
            continue;
        Blob id = BlobOf(values[0]);
        if (FAILED(result = m_session->OpenMsgStore(
                       reinterpret_cast<ULONG_PTR>(parent), static_cast<ULONG>(id.size()),
                       EntryId(id), nullptr, MDB_NO_DIALOG | MDB_WRITE, m_store.Out())))
            return result;
    }
    if (!m_store)
        return MAPI_E_NOT_FOUND;

    // The null message class asks for the default receive folder, which serves as the inbox. Its
    // identifier comes in a MAPI buffer, so it is copied into m_inboxId and the buffer is freed.
    ULONG size = 0;
    LPENTRYID inbox = nullptr;
    if (FAILED(result = m_store->GetReceiveFolder(nullptr, 0, &size, &inbox, nullptr)))
        return result;
    m_inboxId.assign(reinterpret_cast<BYTE*>(inbox), reinterpret_cast<BYTE*>(inbox) + size);
    MAPIFreeBuffer(inbox);
    Buffer<SPropValue> storeValues;
    if (FAILED(result = Props(m_store.Get(), {PR_IPM_OUTBOX_ENTRYID}, storeValues)))
        return result;
    m_outboxId = BlobOf(storeValues.get()[0]);

    // The display name is optional: when a step here fails, m_userName stays empty and the logon
    // still succeeds. The owning buffer frees the identity on each path.
    ULONG identitySize = 0;
    LPENTRYID identity = nullptr;
    if (SUCCEEDED(m_session->QueryIdentity(&identitySize, &identity))) {
        Buffer<ENTRYID> owned(identity);
        ULONG type = 0;
        Ptr<IMAPIProp> entry;
        Buffer<SPropValue> values;
        if (SUCCEEDED(m_session->OpenEntry(identitySize, identity, nullptr, 0, &type,
                                           reinterpret_cast<LPUNKNOWN*>(entry.Out()))) &&
            SUCCEEDED(Props(entry.Get(), {PR_DISPLAY_NAME}, values)))
            m_userName = TextOf(values.get()[0]);
    }
    return S_OK;
}

// The order matters: the advice ends while the store is still there and before m_onNewMail, which
// the sink points to, is destroyed. The store is released before the session logs off. After a
// failed logon either pointer may be null, and its step is skipped.
MailStore::~MailStore() {
    if (m_store && m_connection)
        m_store->Unadvise(m_connection);
    m_store.Reset();
    if (m_session)
        m_session->Logoff(0, 0, 0);
}

// A failure at any step gives an empty list, not an error code.
std::vector<FolderEntry> MailStore::Folders() const {
    std::vector<FolderEntry> folders;
    Buffer<SPropValue> values;
    if (FAILED(Props(m_store.Get(), {PR_IPM_SUBTREE_ENTRYID}, values)))
        return folders;
    Ptr<IMAPIFolder> top;
    if (FAILED(OpenFolder(BlobOf(values.get()[0]), top)))
        return folders;
    Ptr<IMAPITable> hierarchy;
    Rows rows;
    if (FAILED(top->GetHierarchyTable(0, hierarchy.Out())) ||
        FAILED(AllRows(hierarchy.Get(), {PR_ENTRYID, PR_DISPLAY_NAME}, rows)))
        return folders;
    for (ULONG i = 0; i < rows->cRows; ++i)
        folders.push_back({TextOf(rows->aRow[i].lpProps[1]), BlobOf(rows->aRow[i].lpProps[0])});
    return folders;
}

HRESULT MailStore::OpenFolder(const Blob& entryId, Ptr<IMAPIFolder>& folder) const {
    ULONG type = 0;
    HRESULT result =
        m_store->OpenEntry(static_cast<ULONG>(entryId.size()), EntryId(entryId), nullptr,
                           MAPI_MODIFY, &type, reinterpret_cast<LPUNKNOWN*>(folder.Out()));
    // OpenEntry opens whatever object the identifier names, and the cast above does not check it.
    // The pointer is kept as a folder only once the reported type confirms it.
    if (SUCCEEDED(result) && type != MAPI_FOLDER) {
        folder.Reset();
        return MAPI_E_INVALID_ENTRYID;
    }
    return result;
}

HRESULT MailStore::AdviseNewMail(std::function<void()> onNewMail) {
    // After Unadvise no call of the old function runs or will run, so it may go.
    if (m_connection) {
        m_store->Unadvise(m_connection);
        m_connection = 0;
    }
    // The sink gets the plain address of this function object, so it lives on the heap, where its
    // address stays the same until the next advice or the end of the store.
    m_onNewMail = std::make_unique<std::function<void()>>(std::move(onNewMail));
    Ptr<IMAPIAdviseSink> sink;
    HRESULT result = HrAllocAdviseSink(&NewMailCallback, m_onNewMail.get(), sink.Out());
    if (SUCCEEDED(result))
        result = m_store->Advise(0, nullptr, fnevNewMail, sink.Get(), &m_connection);
    return result;
}

HRESULT MessageList::Open(IMAPIFolder* folder) {
    return folder->GetContentsTable(0, m_table.Out());
}

std::vector<MessageRow> MessageList::Rows() const {
    std::vector<MessageRow> messages;
    if (!m_table)
        return messages;
    // The qualification is needed because inside this class the name Rows means the member
    // function.
    mailclient::Rows rows;
    // The table stays open between calls, so each read goes back to the first row and does not
    // depend on where an earlier read left the position.
    if (FAILED(m_table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr)) ||
        FAILED(AllRows(m_table.Get(),
                       {PR_ENTRYID, PR_SENDER_NAME, PR_SUBJECT, PR_MESSAGE_CLASS, PR_MESSAGE_FLAGS},
                       rows)))
        return messages;
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SPropValue* values = rows->aRow[i].lpProps;
        // The indexes follow the column order requested above. A message whose flags are missing
        // counts as unread.
        messages.push_back(
            {BlobOf(values[0]), TextOf(values[1]), TextOf(values[2]), TextOf(values[3]),
             values[4].ulPropTag == PR_MESSAGE_FLAGS && (values[4].Value.l & MSGFLAG_READ) != 0});
    }
    return messages;
}

HRESULT OpenMessage(IMAPIFolder* folder, const Blob& entryId, Ptr<IMessage>& message) {
    ULONG type = 0;
    HRESULT result =
        folder->OpenEntry(static_cast<ULONG>(entryId.size()), EntryId(entryId), nullptr,
                          MAPI_MODIFY, &type, reinterpret_cast<LPUNKNOWN*>(message.Out()));
    // As in OpenFolder, the pointer is used as a message only when the reported type says so.
    if (SUCCEEDED(result) && type != MAPI_MESSAGE) {
        message.Reset();
        return MAPI_E_INVALID_ENTRYID;
    }
    return result;
}

// Only a failure to read the properties is reported, and then content is left untouched. A missing
// property becomes empty text, and a recipient table that cannot be read leaves the recipients
// empty while the result is still S_OK.
HRESULT ReadMessage(IMessage* message, MessageContent& content) {
    Buffer<SPropValue> values;
    HRESULT result =
        Props(message, {PR_SENDER_NAME, PR_SUBJECT, PR_MESSAGE_CLASS, PR_BODY}, values);
    if (FAILED(result))
        return result;
    content.sender = TextOf(values.get()[0]);
    content.subject = TextOf(values.get()[1]);
    content.messageClass = TextOf(values.get()[2]);
    content.body = TextOf(values.get()[3]);
    content.recipients.clear();
    Ptr<IMAPITable> recipients;
    mailclient::Rows rows;
    if (SUCCEEDED(message->GetRecipientTable(0, recipients.Out())) &&
        SUCCEEDED(AllRows(recipients.Get(), {PR_DISPLAY_NAME}, rows))) {
        // The separator goes before each name but the first, so two recipients read as "A; B".
        for (ULONG i = 0; i < rows->cRows; ++i)
            content.recipients += (i ? "; " : "") + TextOf(rows->aRow[i].lpProps[0]);
    }
    return S_OK;
}

}  // namespace vl::mailclient
