// One pass over the Inbox, message by message.
#include "library/inbox_monitor.h"

#include "library/error_text.h"

#include <mapi/mapi.h>
#include <win32/sync.h>

#include <cctype>

namespace vl::library {

namespace {

// Walks the Inbox table once, opens each message, passes it to a handler and deletes it unless the
// handler objects through a flag. ProcessInbox holds the mutex for the whole pass and calls
// ProcessRow for each row, which gathers properties and class before HandleMessage runs. Failures
// on a single message go through m_errorText and OnError, and the pass moves on. SetInbox has to
// supply both folder and table beforehand.
constexpr ULONG kOpenFlags = MAPI_MODIFY | MAPI_DEFERRED_ERRORS;

// Frees the row set on every way out of ProcessInbox; the entry identifiers used by ProcessRow
// point into it, so it must outlive the loop.
struct FreedRows {
    LPSRowSet rows = nullptr;
    ~FreedRows() { FreeProws(rows); }
};

}  // namespace

CInboxMonitor::CInboxMonitor() = default;

CInboxMonitor::~CInboxMonitor() {
    ReleaseInbox();
}

// The new references are taken before the old ones are released, so passing the pointers already
// held can't destroy them in between.
void CInboxMonitor::SetInbox(IMAPIFolder* folder, IMAPITable* contents) {
    if (folder)
        folder->AddRef();
    if (contents)
        contents->AddRef();
    ReleaseInbox();
    m_folder = folder;
    m_contents = contents;
}

void CInboxMonitor::ReleaseInbox() {
    if (m_contents)
        m_contents->Release();
    if (m_folder)
        m_folder->Release();
    m_contents = nullptr;
    m_folder = nullptr;
}

// Leaves the delete flag as it came, which is true from ProcessRow, so without an override or a
// handler messages are deleted.
bool CInboxMonitor::HandleMessage(IMessage*, bool&, const std::string&, CPropertySet&) {
    return true;
}

void CInboxMonitor::OnError() {}

// False means the pass could not start. Once the rows are read the result is true, even if single
// messages failed or the stop event ended the loop early.
bool CInboxMonitor::ProcessInbox() {
    CSingleLock lock(&m_mutex, TRUE);
    if (!m_folder || !m_contents) {
        m_errorText = "An attempt to process the Inbox was made without a valid Inbox.\n" +
                      SupportContactText();
        return false;
    }
    HRESULT result = m_contents->SeekRow(BOOKMARK_BEGINNING, 0, nullptr);
    if (FAILED(result)) {
        LPMAPIERROR record = nullptr;
        m_contents->GetLastError(result, 0, &record);
        m_errorText = "Could not retrieve the Inbox table.";
        AppendMapiErrorText(m_errorText, result, record);
        return false;
    }
    FreedRows rows;
    result = HrQueryAllRows(m_contents, nullptr, nullptr, nullptr, 0, &rows.rows);
    if (FAILED(result)) {
        m_errorText = "Could not query the Inbox.";
        AppendMapiErrorText(m_errorText, result);
        return false;
    }
    for (ULONG i = 0; rows.rows && i < rows.rows->cRows; ++i) {
        // A zero timeout only polls the event; a stop takes effect between messages, never halfway
        // through one.
        if (m_stopEvent && WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0)
            break;
        ProcessRow(rows.rows->aRow[i]);
    }
    return true;
}

void CInboxMonitor::ProcessRow(const SRow& row) {
    // A row without an entry identifier first cannot be opened: it is reported like one whose
    // message is gone.
    SBinary entryId{0, nullptr};
    if (row.cValues > 0 && row.lpProps && row.lpProps[0].ulPropTag == PR_ENTRYID)
        entryId = row.lpProps[0].Value.bin;
    ULONG type = 0;
    IUnknown* object = nullptr;
    HRESULT result = entryId.lpb
                         ? m_folder->OpenEntry(entryId.cb, reinterpret_cast<LPENTRYID>(entryId.lpb),
                                               nullptr, kOpenFlags, &type, &object)
                         : MAPI_E_INVALID_ENTRYID;
    if (FAILED(result)) {
        LPMAPIERROR record = nullptr;
        if (entryId.lpb)
            m_folder->GetLastError(result, 0, &record);
        m_errorText = "Could not open a message in the inbox.";
        AppendMapiErrorText(m_errorText, result, record);
        OnError();
        // OnError has to read the text during its call, since it is emptied here.
        m_errorText.clear();
        return;
    }
    if (type != MAPI_MESSAGE) {
        object->Release();
        return;
    }
    auto* message = static_cast<IMessage*>(object);
    // Deletion is the default, also on the error paths below; only a handler that sets this to
    // false keeps the message.
    bool deleteIt = true;
    CPropertySet properties;
    std::string messageClass;
    if (!GetMessageProps(message, properties) || !GetMessageClass(properties, messageClass)) {
        OnError();
    } else {
        CInboxMonitor& handler = m_handler ? *m_handler : *this;
        if (!handler.HandleMessage(message, deleteIt, messageClass, properties)) {
            // OnError runs on this object, so a separate handler's text is copied over first.
            if (&handler != this)
                m_errorText = handler.GetErrorText();
            OnError();
        }
    }
    // Sends a pending read receipt without marking the message read; it must come before the
    // deletion.
    message->SetReadFlag(GENERATE_RECEIPT_ONLY);
    if (deleteIt) {
        ENTRYLIST one{1, &entryId};
        m_folder->DeleteMessages(&one, 0, nullptr, 0);  // a failure leaves it for the next pass
    }
    message->Release();
}

bool CInboxMonitor::GetMessageProps(IMessage* message, CPropertySet& properties) {
    properties.RemoveAll();
    if (!message) {
        m_errorText =
            "An attempt to retrieve the properties of a message was made without a "
            "valid message.\n" +
            SupportContactText();
        return false;
    }
    LPSPropTagArray tags = nullptr;
    HRESULT result = message->GetPropList(0, &tags);
    if (FAILED(result)) {
        LPMAPIERROR record = nullptr;
        message->GetLastError(result, 0, &record);
        m_errorText = "Could not retrieve the list of properties from a message.";
        AppendMapiErrorText(m_errorText, result, record);
        return false;
    }
    ULONG count = 0;
    LPSPropValue values = nullptr;
    // Partly unreadable properties yield a warning code, which FAILED lets through, so the values
    // that did arrive are still used.
    result = message->GetProps(tags, 0, &count, &values);
    // Freed before the result is checked, so both outcomes release the tags.
    MAPIFreeBuffer(tags);
    if (FAILED(result)) {
        LPMAPIERROR record = nullptr;
        message->GetLastError(result, 0, &record);
        m_errorText = "Could not retrieve the property values for a message.";
        AppendMapiErrorText(m_errorText, result, record);
        return false;
    }
    properties.SetFromPropValues(count, values);
    MAPIFreeBuffer(values);
    return true;
}

// Returns the class in upper case, "IPM.Note" as "IPM.NOTE", so handlers must compare against
// upper-case names.
bool CInboxMonitor::GetMessageClass(CPropertySet& properties, std::string& messageClass) {
    if (!properties.GetString(0x001A, messageClass)) {
        m_errorText = "Could not locate the class of a message.\n" + properties.GetErrorText();
        return false;
    }
    for (char& c : messageClass)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return true;
}

}  // namespace vl::library
