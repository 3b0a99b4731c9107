// IMessage: the message's properties and recipients are held here until SaveChanges or
// SubmitMessage writes them; the read flag and receipts act on the store at once.
#include "com/ref_counted.h"
#include "fault_rules.h"
#include "mapi/entry_access.h"
#include "mapi/table_source.h"
#include "prop_answers.h"
#include "store_entry_id.h"
#include "store_objects.h"
#include "transport.h"

#include <algorithm>
#include <mutex>

namespace vl::mapi {

// Compares ids without their types, so a tag naming one of the three with another type matches
// too. Keep this in step with ComputedMessageProperties: an id computed there but not listed here
// could be stored as well, and Properties would then return it twice.
bool IsComputedMessageProperty(ULONG id) {
    return id == PROP_ID(PR_ENTRYID) || id == PROP_ID(PR_PARENT_ENTRYID) ||
           id == PROP_ID(PR_MESSAGE_FLAGS);
}

// A message not yet saved, with id 0, has no entry to point to and gets just the parent entry id
// and the flags.
std::vector<Property> ComputedMessageProperties(const Blob& storeUid, std::int64_t messageId,
                                                std::int64_t folderId, ULONG flags) {
    std::vector<Property> properties;
    if (messageId)
        properties.push_back(Property::Binary(
            PR_ENTRYID, StoreEntryId({storeUid, StoreObject::Message, messageId})));
    properties.push_back(Property::Binary(PR_PARENT_ENTRYID,
                                          StoreEntryId({storeUid, StoreObject::Folder, folderId})));
    properties.push_back(Property::Long(PR_MESSAGE_FLAGS, static_cast<LONG>(flags)));
    return properties;
}

namespace {

constexpr ULONG kSaveFlags =
    KEEP_OPEN_READONLY | KEEP_OPEN_READWRITE | FORCE_SAVE | MAPI_DEFERRED_ERRORS;

// The methods that read or change the message hold m_mutex for the whole call, store transaction
// included. m_id decides whether Save inserts a message or replaces one.
class Message : public com::RefCounted<IMessage> {
public:
    Message(StoreRef store, std::int64_t folderId, std::int64_t id, ULONG flags,
            store::MessageContent content)
        : m_store(std::move(store)),
          m_folderId(folderId),
          m_id(id),
          m_flags(flags),
          m_content(std::move(content)) {
        // A new row must not repeat a stored row id, so counting resumes one above the highest:
        // stored rows 0, 1 and 4 give 5. With no recipients it stays at 0.
        for (const auto& recipient : m_content.recipients)
            for (const Property& property : recipient)
                if (property.tag == PR_ROWID)
                    m_nextRow = std::max(m_nextRow, property.AsLong() + 1);
    }

    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        return m_error.Get(hResult, ulFlags, lppMAPIError);
    }

    HRESULT SaveChanges(ULONG ulFlags) override {
        return Change([&] {
            if (ulFlags & ~kSaveFlags)
                throw MapiFailure(MAPI_E_UNKNOWN_FLAGS, "SaveChanges takes no such flags.");
            m_store->World().Write([&](world::Db& db) {
                CheckFaultRules(db, "SaveChanges", m_store->record.mailboxDn);
                Save(db);
            });
            return S_OK;
        });
    }

    HRESULT GetProps(LPSPropTagArray lpPropTagArray, ULONG ulFlags, ULONG* lpcValues,
                     LPSPropValue* lppPropArray) override {
        return m_error.Guard([&] {
            std::lock_guard lock(m_mutex);
            m_store->session->Check();
            CheckFaultRules("GetProps", m_store->record.mailboxDn);
            return AnswerGetProps(Properties(), lpPropTagArray, ulFlags, lpcValues, lppPropArray);
        });
    }

    HRESULT GetPropList(ULONG ulFlags, LPSPropTagArray* lppPropTagArray) override {
        return m_error.Guard([&] {
            std::lock_guard lock(m_mutex);
            m_store->session->Check();
            CheckFaultRules("GetPropList", m_store->record.mailboxDn);
            return AnswerGetPropList(Properties(), lppPropTagArray);
        });
    }

    HRESULT OpenProperty(ULONG ulPropTag, LPCIID lpiid, ULONG ulInterfaceOptions, ULONG ulFlags,
                         LPUNKNOWN* lppUnk) override {
        return m_error.Fail(MAPI_E_NO_SUPPORT, "The message's properties do not open as objects.");
    }

    HRESULT SetProps(ULONG cValues, LPSPropValue lpPropArray,
                     LPSPropProblemArray* lppProblems) override {
        return Change([&] {
            CheckFaultRules("SetProps", m_store->record.mailboxDn);
            // Edits the held map in place. The last argument is the test for ids that are computed
            // on reading and have no place in that map.
            return ApplySetProps(m_content.properties, cValues, lpPropArray, lppProblems,
                                 IsComputedMessageProperty);
        });
    }

    HRESULT DeleteProps(LPSPropTagArray lpPropTagArray, LPSPropProblemArray* lppProblems) override {
        return Change([&] {
            return ApplyDeleteProps(m_content.properties, lpPropTagArray, lppProblems,
                                    IsComputedMessageProperty);
        });
    }

    HRESULT GetRecipientTable(ULONG ulFlags, LPMAPITABLE* lppTable) override {
        return m_error.Guard([&] {
            std::lock_guard lock(m_mutex);
            m_store->session->Check();
            return CreateTable(
                FixedRows(m_content.recipients, {PR_ROWID, PR_DISPLAY_NAME, PR_ADDRTYPE,
                                                 PR_EMAIL_ADDRESS, PR_RECIPIENT_TYPE, PR_ENTRYID}),
                kStoreComponent, lppTable, m_store->record.mailboxDn);
        });
    }

    // Adds to the recipients or, with no flag, replaces them all. The new rows are built in a
    // separate list first, so an entry that cannot be read leaves the recipients and m_nextRow as
    // they were.
    HRESULT ModifyRecipients(ULONG ulFlags, LPADRLIST lpMods) override {
        return Change([&] {
            if (ulFlags & ~MODRECIP_ADD)
                throw MapiFailure(MAPI_E_UNKNOWN_FLAGS, "Recipients are added or replaced.");
            if (!lpMods)
                throw MapiFailure(MAPI_E_INVALID_PARAMETER, "No address list was given.");
            CheckFaultRules("ModifyRecipients", m_store->record.mailboxDn);
            std::vector<std::vector<Property>> added;
            // Adding goes on from m_nextRow, replacing starts over. With m_nextRow at 3, adding
            // two entries numbers them 3 and 4 and leaves 5; replacing by two numbers them 0 and 1
            // and leaves 2.
            LONG row = (ulFlags & MODRECIP_ADD) ? m_nextRow : 0;
            for (ULONG i = 0; i < lpMods->cEntries; ++i) {
                const ADRENTRY& entry = lpMods->aEntries[i];
                if (entry.cValues && !entry.rgPropVals)
                    throw MapiFailure(MAPI_E_INVALID_PARAMETER, "A recipient has no values.");
                std::vector<Property>& recipient = added.emplace_back();
                recipient.push_back(Property::Long(PR_ROWID, row++));
                for (ULONG j = 0; j < entry.cValues; ++j) {
                    const SPropValue& value = entry.rgPropVals[j];
                    // PT_ERROR marks a value that could not be had, so there is nothing to keep.
                    // The caller's PR_ROWID is dropped because the row was numbered above, and a
                    // second one could contradict it.
                    if (PROP_TYPE(value.ulPropTag) == PT_ERROR || value.ulPropTag == PR_ROWID)
                        continue;
                    auto property = FromPropValue(value);
                    if (!property)
                        throw MapiFailure(MAPI_E_INVALID_PARAMETER,
                                          "A recipient's value cannot be read.");
                    recipient.push_back(std::move(*property));
                }
            }
            // The input has been read in full by now, so the old list can go. An empty address
            // list without MODRECIP_ADD therefore removes every recipient.
            if (!(ulFlags & MODRECIP_ADD))
                m_content.recipients.clear();
            for (auto& recipient : added)
                m_content.recipients.push_back(std::move(recipient));
            m_nextRow = row;
            return S_OK;
        });
    }

    HRESULT SubmitMessage(ULONG ulFlags) override {
        return Change([&] {
            if (m_content.recipients.empty())
                throw MapiFailure(MAPI_E_NO_RECIPIENTS, "The message has no recipients.");
            // Save sets m_id inside the transaction below. Were a new id kept after a rollback,
            // the next save would look for a message that does not exist instead of inserting it.
            std::int64_t id = m_id;
            try {
                m_store->World().Write([&](world::Db& db) {
                    CheckFaultRules(db, "SubmitMessage", m_store->record.mailboxDn);
                    // A message that was not saved and is not kept after sending skips the insert:
                    // it goes to transport straight from memory and m_id stays 0.
                    if (!m_id && transport::DeletedAfterSubmit(m_content)) {
                        // Nothing is saved into the folder on this path, so a folder deleted
                        // meanwhile has to be looked for explicitly.
                        if (!store::FindFolder(db, m_folderId))
                            throw MapiFailure(MAPI_E_OBJECT_DELETED,
                                              "The folder no longer exists.");
                        transport::SubmitUnsaved(db, m_store->session->identity, m_content);
                        // Leaves the lambda, not the method: the transaction ends normally and
                        // m_submitted is still set below.
                        return;
                    }
                    // Save comes first because Submit needs the id that a first save assigns.
                    // Sharing one transaction, a failed submission leaves no saved copy or partial
                    // edit behind.
                    Save(db);
                    transport::Submit(db, m_store->session->identity, m_id);
                });
            } catch (...) {
                // The transaction is undone, and with it a first save.
                m_id = id;
                throw;
            }
            // Set once the transaction has succeeded and not cleared again. From here on Change
            // refuses saves, edits and a second submission, while properties and recipients can
            // still be read.
            m_submitted = true;
            return S_OK;
        });
    }

    // With 0 the message is marked read and a pending receipt is sent; GENERATE_RECEIPT_ONLY sends
    // the receipt and leaves the read flag alone.
    HRESULT SetReadFlag(ULONG ulFlags) override {
        return m_error.Guard([&] {
            std::lock_guard lock(m_mutex);
            if (ulFlags != 0 && ulFlags != GENERATE_RECEIPT_ONLY)
                throw MapiFailure(MAPI_E_UNKNOWN_FLAGS, "SetReadFlag takes no such flags.");
            bool markRead = ulFlags == 0;
            // No stored record exists yet, so the bit is kept in m_flags and reaches the store
            // with the first save.
            if (!m_id) {
                if (markRead)
                    m_flags |= MSGFLAG_READ;
                return S_OK;
            }
            // Most messages ask for no receipt: then only marking them read changes the store.
            bool change = markRead || m_store->World().Read([&](world::Db& db) {
                auto record = store::FindMessage(db, m_id);
                if (!record)
                    throw MapiFailure(MAPI_E_OBJECT_DELETED, "The message no longer exists.");
                return record->receiptPending;
            });
            if (change)
                m_store->World().Write([&](world::Db& db) {
                    // Read again inside the write transaction, because another client may have
                    // sent the receipt or deleted the message since the first look.
                    auto record = store::FindMessage(db, m_id);
                    if (!record)
                        throw MapiFailure(MAPI_E_OBJECT_DELETED, "The message no longer exists.");
                    // Sending and clearing the mark commit together, so a later call finds no
                    // receipt pending and does not send it twice.
                    if (record->receiptPending) {
                        transport::SendReadReceipt(db, m_store->session->identity, m_id);
                        store::SetReceiptPending(db, m_id, false);
                    }
                    // Builds on the record's flags, not on m_flags, so that bits changed in the
                    // store since this object was opened survive.
                    if (markRead)
                        store::SetMessageFlags(db, m_id, record->flags | MSGFLAG_READ);
                });
            if (markRead)
                m_flags |= MSGFLAG_READ;
            return S_OK;
        });
    }

private:
    // A change of the message: refused once it has been submitted.
    template <typename Body>
    HRESULT Change(Body&& body) {
        // The body runs under m_mutex, which is not recursive, so it must not call a public method
        // that locks it again.
        return m_error.Guard([&] {
            std::lock_guard lock(m_mutex);
            m_store->session->Check();
            if (m_submitted)
                throw MapiFailure(MAPI_E_SUBMITTED, "The message has been submitted.");
            return body();
        });
    }

    void Save(world::Db& db) {
        if (!m_id) {
            m_id = store::InsertMessage(db, m_folderId, m_flags, m_content, false);
            return;
        }
        auto record = store::FindMessage(db, m_id);
        if (!record)
            throw MapiFailure(MAPI_E_OBJECT_DELETED, "The message no longer exists.");
        store::ReplaceContent(db, m_id, m_content);
        // The folder is taken from the record just read and not from m_folderId, which was set
        // when this object was made.
        store::TouchFolder(db, record->folderId);
    }

    std::vector<Property> Properties() const {
        std::vector<Property> properties;
        for (const auto& [id, property] : m_content.properties)
            properties.push_back(property);
        for (Property& computed :
             ComputedMessageProperties(m_store->record.uid, m_id, m_folderId, m_flags))
            properties.push_back(std::move(computed));
        // The computed properties were appended behind the stored ones, so the joint list is put
        // in id order here.
        std::sort(properties.begin(), properties.end(),
                  [](const Property& a, const Property& b) { return a.Id() < b.Id(); });
        return properties;
    }

    StoreRef m_store;
    std::int64_t m_folderId;
    std::int64_t m_id;  // 0 until the message is first saved
    ULONG m_flags;
    store::MessageContent m_content;
    LONG m_nextRow = 0;
    bool m_submitted = false;
    std::mutex m_mutex;
    ErrorInfo m_error{kStoreComponent};
};

}  // namespace

// Writes nothing to the store: id 0 makes the first save insert the message, with the flags given
// here.
LPMESSAGE NewMessage(StoreRef store, std::int64_t folderId) {
    return new Message(std::move(store), folderId, 0, MSGFLAG_READ | MSGFLAG_UNSENT, {});
}

LPMESSAGE OpenedMessage(StoreRef store, const store::MessageRecord& record,
                        store::MessageContent content) {
    return new Message(std::move(store), record.folderId, record.id, record.flags,
                       std::move(content));
}

}  // namespace vl::mapi
