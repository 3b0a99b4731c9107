// The address book's dialogs for one recipient and for a list of them.
#include "library/address_book.h"

#include "library/error_text.h"
#include "library/property_set.h"

#include <mapi/mapi.h>
#include <mfc/archive.h>
#include <mfc/cstring.h>
#include <mfc/window_api.h>

#include <algorithm>

namespace vl::library {

namespace {

// Shows the MAPI address book for picking one recipient or several and reduces each pick to an
// e-mail address, display name and address type. Open must supply the book from a session before
// either prompt. ReadValues takes the three texts from a picked entry; when some are missing,
// OpenMailUser and ReadMailUser fetch them through the entry ID. PromptRecipient returns its pick
// directly, while PromptRecipients collects picks in m_recipients and then rewrites the caller's
// address list. InitialList prepares the entries shown as already chosen.
constexpr ULONG kOneRecipientFlags = DIALOG_MODAL | ADDRESS_ONE | AB_SELECTONLY | AB_RESOLVE;
// Without ADDRESS_ONE the dialog accepts more than one recipient.
constexpr ULONG kRecipientsFlags = DIALOG_MODAL | AB_SELECTONLY | AB_RESOLVE;

std::string Misuse(const std::string& operation) {
    return operation + "\n" + SupportContactText();
}

// Releases an interface when the scope ends.
template <class T>
struct Released {
    // Starts null so that it can be passed as an output pointer; a call that never fills it leaves
    // nothing to release.
    T* p = nullptr;
    ~Released() {
        if (p)
            p->Release();
    }
};

// Frees the row set and the values inside it, so anything pointing into a row must be used before
// the scope ends.
struct FreedRows {
    LPSRowSet rows = nullptr;
    ~FreedRows() { FreeProws(rows); }
};

}  // namespace

IMPLEMENT_SERIAL(CAddressBook, CObject, 1)

CAddressBook::CAddressBook() = default;

CAddressBook::~CAddressBook() {
    Close();
}

// The three texts of a recipient are written and read in the same order: e-mail address, display
// name, address type. Loading replaces the current recipients.
void CAddressBook::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<DWORD>(m_recipients.size());
        for (const Recipient& recipient : m_recipients)
            ar << CString(recipient.emailAddress.c_str()) << CString(recipient.displayName.c_str())
               << CString(recipient.addressType.c_str());
        return;
    }
    DWORD count = 0;
    ar >> count;
    m_recipients.assign(count, Recipient{});
    for (Recipient& recipient : m_recipients) {
        CString email, name, type;
        ar >> email >> name >> type;
        recipient = {std::string(email), std::string(name), std::string(type)};
    }
}

// The session is checked before Close, so a call with a null session keeps a book that is already
// open.
bool CAddressBook::Open(IMAPISession* session) {
    if (!session) {
        m_errorText =
            Misuse("An attempt to open the address book was made without a valid MAPI session.");
        return false;
    }
    Close();
    HRESULT result = session->OpenAddressBook(0, nullptr, AB_NO_DIALOG, &m_book);
    // FAILED lets warnings pass: MAPI can return a usable book along with a warning that some
    // providers did not load.
    if (FAILED(result)) {
        m_book = nullptr;
        LPMAPIERROR record = nullptr;
        // The extended error belongs to the object whose call failed, so the session is asked here
        // and not the book.
        session->GetLastError(result, 0, &record);
        m_errorText = "Could not open the address book.\n" + MapiErrorText(result, record);
        return false;
    }
    m_open = true;
    return true;
}

// Releases the book once and resets both members, so the destructor may follow an explicit call
// without a second release.
void CAddressBook::Close() {
    if (!m_open)
        return;
    if (m_book)
        m_book->Release();
    m_book = nullptr;
    m_open = false;
}

// Meant for results of calls on m_book; without a book the record stays null and only the code is
// left to describe the failure.
std::string CAddressBook::BookErrorText(HRESULT result) {
    LPMAPIERROR record = nullptr;
    if (m_book)
        m_book->GetLastError(result, 0, &record);
    return MapiErrorText(result, record);
}

// The e-mail address is the key. Adding an address that is already present, compared exactly,
// replaces that entry in place and keeps its position: after A, B and A again the list is still A,
// B, with A's newer name and type.
bool CAddressBook::AddRecipient(const std::string& emailAddress, const std::string& displayName,
                                const std::string& addressType) {
    // Only the first missing text is reported, in the order address, name, type.
    const char* missing = emailAddress.empty()  ? "e-mail address."
                          : displayName.empty() ? "display name."
                          : addressType.empty() ? "address type."
                                                : nullptr;
    if (missing) {
        m_errorText = Misuse(
            std::string("An attempt to add a recipient was made without a valid ") + missing);
        return false;
    }
    for (Recipient& recipient : m_recipients)
        if (recipient.emailAddress == emailAddress) {
            recipient = {emailAddress, displayName, addressType};
            return true;
        }
    m_recipients.push_back({emailAddress, displayName, addressType});
    return true;
}

bool CAddressBook::GetRecipient(int index, std::string& displayName, std::string& emailAddress,
                                std::string& addressType) const {
    // With two recipients, indexes 0 and 1 are accepted, while -1 and 2 return false and leave the
    // output texts unchanged.
    if (index < 0 || index >= GetRecipientCount())
        return false;
    const Recipient& recipient = m_recipients[static_cast<std::size_t>(index)];
    displayName = recipient.displayName;
    emailAddress = recipient.emailAddress;
    addressType = recipient.addressType;
    return true;
}

// The output texts are cleared first, so after a failure some may be filled and others empty. With
// wantEntryId the ID is stored before the texts are looked up, so a false result can still come
// with a usable entryId; both prompts depend on this order. The ID's bytes belong to values and
// must not be used after those are freed.
bool CAddressBook::ReadValues(ULONG count, const SPropValue* values, bool wantEntryId,
                              SBinary& entryId, std::string& emailAddress, std::string& displayName,
                              std::string& addressType) {
    emailAddress.clear();
    displayName.clear();
    addressType.clear();
    entryId = {0, nullptr};
    CPropertySet set;
    set.SetFromPropValues(count, values);
    if (wantEntryId) {
        // The bytes are the caller's values themselves, so they outlive the set.
        const SPropValue* found = nullptr;
        // The whole tag is compared here, type included, so the union member read below is the
        // binary one.
        for (ULONG i = 0; values && i < count; ++i)
            if (values[i].ulPropTag == PR_ENTRYID)
                found = &values[i];
        if (!found) {
            m_errorText = "Could not locate a recipient entry ID.";
            return false;
        }
        entryId = found->Value.bin;
    }
    struct Wanted {
        ULONG id;
        std::string* out;
        const char* missing;
    };
    // The order of the rows decides which missing property is reported when several are absent.
    const Wanted wanted[] = {
        {PROP_ID(PR_EMAIL_ADDRESS), &emailAddress, "Could not locate a recipient e-mail address."},
        {PROP_ID(PR_DISPLAY_NAME), &displayName, "Could not locate a recipient display name."},
        {PROP_ID(PR_ADDRTYPE), &addressType, "Could not locate a recipient address type."},
    };
    for (const Wanted& value : wanted)
        if (!set.GetString(value.id, *value.out)) {
            // Replaces the general text that the set stored for its own failed lookup.
            m_errorText = value.missing;
            return false;
        }
    return true;
}

// Needs an open book, which both prompts check beforehand. On success the caller owns the object
// and must release it; on failure, once the arguments are accepted, *mailUser is null.
bool CAddressBook::OpenMailUser(ULONG entryIdSize, LPENTRYID entryId, IMailUser** mailUser) {
    const char* missing = (!entryId || entryIdSize == 0) ? "recipient entry ID."
                          : !mailUser                    ? "mail user pointer."
                                                         : nullptr;
    if (missing) {
        m_errorText =
            Misuse(std::string("An attempt was made to open a mail user entry without a valid ") +
                   missing);
        return false;
    }
    *mailUser = nullptr;
    ULONG type = 0;
    // MAPI_DEFERRED_ERRORS allows success to be returned before the entry has really been reached,
    // so a problem may first show up in ReadMailUser.
    HRESULT result = m_book->OpenEntry(entryIdSize, entryId, nullptr, MAPI_DEFERRED_ERRORS, &type,
                                       reinterpret_cast<LPUNKNOWN*>(mailUser));
    if (FAILED(result)) {
        *mailUser = nullptr;
        m_errorText =
            "Could not open a recipient entry in the address book.\n" + BookErrorText(result);
        return false;
    }
    return true;
}

bool CAddressBook::ReadMailUser(IMailUser* mailUser, std::string& emailAddress,
                                std::string& displayName, std::string& addressType) {
    if (!mailUser) {
        m_errorText = Misuse(
            "An attempt was made to retrieve a mail users properties without a valid mail user.");
        return false;
    }
    // Asks for just the three properties that ReadValues looks up.
    SizedSPropTagArray(3, tags) = {3, {PR_EMAIL_ADDRESS, PR_DISPLAY_NAME, PR_ADDRTYPE}};
    ULONG count = 0;
    LPSPropValue values = nullptr;
    HRESULT result =
        mailUser->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &values);
    if (FAILED(result)) {
        LPMAPIERROR record = nullptr;
        mailUser->GetLastError(result, 0, &record);
        m_errorText =
            "Could not retrieve the properties of a recipient.\n" + MapiErrorText(result, record);
        return false;
    }
    // ReadValues needs somewhere to put an entry ID even though none is requested; it stays empty.
    SBinary unused{};
    bool read = ReadValues(count, values, false, unused, emailAddress, displayName, addressType);
    // Freed on success and failure alike; by now the texts have been copied into strings.
    MAPIFreeBuffer(values);
    return read;
}

// Returns true with the outputs unchanged when the dialog closes without a pick. Cancelling
// returns false with cancelled set, and m_errorText is filled then too, so callers should look at
// cancelled before showing an error. The outputs are written only when all three texts were
// obtained.
bool CAddressBook::PromptRecipient(HWND parent, std::string& displayName, std::string& emailAddress,
                                   std::string& addressType, bool& cancelled,
                                   const std::string& caption) {
    if (!parent || !IsWindow(parent)) {
        m_errorText =
            Misuse("An attempt to prompt for a recipient was made without a valid parent window.");
        return false;
    }
    // Set only after the window check, so a call refused there leaves cancelled as the caller had
    // it.
    cancelled = false;
    if (!m_book) {
        m_errorText =
            Misuse("An attempt to prompt for a recipient was made without a valid address book.");
        return false;
    }
    // Address takes the window by pointer to an integer, so the handle needs a local variable of
    // that type.
    auto window = reinterpret_cast<ULONG_PTR>(parent);
    ADRPARM parameters{};
    parameters.ulFlags = kOneRecipientFlags;
    // ADRPARM declares the caption as a non-const pointer, hence the cast; caption outlives the
    // call.
    parameters.lpszCaption = const_cast<LPSTR>(caption.c_str());
    LPADRLIST list = nullptr;
    HRESULT result = m_book->Address(&window, &parameters, &list);
    if (FAILED(result)) {
        m_errorText = "Could not use the address book.\n" + BookErrorText(result);
        cancelled = result == MAPI_E_USER_CANCEL;
        return false;
    }
    if (!list || list->cEntries == 0) {
        FreePadrlist(list);
        return true;
    }
    const ADRENTRY& entry = list->aEntries[0];
    // Locals collect the texts, so a failure halfway does not touch the caller's values.
    std::string email, name, type;
    SBinary entryId{};
    bool ok = ReadValues(entry.cValues, entry.rgPropVals, false, entryId, email, name, type);
    if (!ok) {
        // Not all three came with the pick: a mail user has them; anything else cannot be one.
        ok = ReadValues(entry.cValues, entry.rgPropVals, true, entryId, email, name, type) ||
             entryId.lpb;
        if (ok) {
            CPropertySet set;
            set.SetFromPropValues(entry.cValues, entry.rgPropVals);
            LONG objectType = 0;
            // The object type is checked before opening, because the opened entry is then used as
            // an IMailUser through a cast.
            if (!set.GetLong(PROP_ID(PR_OBJECT_TYPE), objectType)) {
                m_errorText = "Could not locate a recipient object type.";
                ok = false;
            } else if (static_cast<ULONG>(objectType) != MAPI_MAILUSER) {
                m_errorText = "The selected recipient is not a mail user.";
                ok = false;
            } else {
                Released<IMailUser> mailUser;
                // The && keeps ReadMailUser from running without an opened user, and mailUser
                // releases the object at the end of this block.
                ok = OpenMailUser(entryId.cb, reinterpret_cast<LPENTRYID>(entryId.lpb),
                                  &mailUser.p) &&
                     ReadMailUser(mailUser.p, email, name, type);
            }
        }
    }
    // Must come after the last use of entry and entryId, which both point into the list.
    FreePadrlist(list);
    if (!ok)
        return false;
    displayName = name;
    emailAddress = email;
    addressType = type;
    return true;
}

// Looks each address up in the global address list and builds an entry from the first match;
// addresses without a usable match are skipped. No addresses gives a null list and success. After
// a false result list may be partly built, and the caller has to free it.
bool CAddressBook::InitialList(CStringList& addresses, LPADRLIST& list) {
    list = nullptr;
    if (addresses.IsEmpty())
        return true;
    void* buffer = nullptr;
    // Room is reserved for one entry per address, the largest number the loop can add.
    if (FAILED(MAPIAllocateBuffer(CbNewADRLIST(static_cast<ULONG>(addresses.GetCount())), &buffer)))
        return false;
    list = static_cast<LPADRLIST>(buffer);
    // cEntries grows only as entries are added, so FreePadrlist can handle the list at any point
    // of an early return.
    list->cEntries = 0;

    ULONG type = 0;
    Released<IABContainer> root;
    // An entry ID of size 0 opens the root container of the address book.
    if (FAILED(m_book->OpenEntry(0, nullptr, nullptr, MAPI_BEST_ACCESS, &type,
                                 reinterpret_cast<LPUNKNOWN*>(&root.p))))
        return false;
    Released<IMAPITable> hierarchy;
    if (FAILED(root.p->GetHierarchyTable(0, &hierarchy.p)))
        return false;
    SizedSPropTagArray(1, idColumn) = {1, {PR_ENTRYID}};
    // The restriction keeps only containers whose display type is DT_GLOBAL, and the first row is
    // taken as the global address list.
    SPropValue global{};
    global.ulPropTag = PR_DISPLAY_TYPE;
    global.Value.l = static_cast<LONG>(DT_GLOBAL);
    SRestriction isGlobal{};
    isGlobal.rt = RES_PROPERTY;
    isGlobal.res.resProperty = {RELOP_EQ, PR_DISPLAY_TYPE, &global};
    FreedRows containers;
    if (FAILED(HrQueryAllRows(hierarchy.p, reinterpret_cast<LPSPropTagArray>(&idColumn), &isGlobal,
                              nullptr, 0, &containers.rows)) ||
        !containers.rows || containers.rows->cRows == 0 || containers.rows->aRow[0].cValues < 1 ||
        containers.rows->aRow[0].lpProps[0].ulPropTag != PR_ENTRYID)
        return false;
    // This refers to bytes inside containers, which therefore has to live until the list below is
    // opened.
    const SBinary& galId = containers.rows->aRow[0].lpProps[0].Value.bin;
    Released<IABContainer> gal;
    if (FAILED(m_book->OpenEntry(galId.cb, reinterpret_cast<LPENTRYID>(galId.lpb), nullptr,
                                 MAPI_BEST_ACCESS, &type, reinterpret_cast<LPUNKNOWN*>(&gal.p))))
        return false;
    Released<IMAPITable> contents;
    if (FAILED(gal.p->GetContentsTable(0, &contents.p)))
        return false;

    // Rows return their values in this column order, so index 0 is the entry ID and index 1 the
    // display name.
    SizedSPropTagArray(2, columns) = {2, {PR_ENTRYID, PR_DISPLAY_NAME}};
    // GetNext moves position on and makes it null after the last address, which ends the loop.
    for (POSITION position = addresses.GetHeadPosition(); position;) {
        // The search text is the address with its type in front: /o=Org/cn=ann becomes
        // EX:/o=Org/cn=ann.
        std::string anrText = "EX:" + std::string(addresses.GetNext(position));
        SPropValue anr{};
        anr.ulPropTag = PR_ANR;
        anr.Value.lpszA = const_cast<LPSTR>(anrText.c_str());
        SRestriction byAddress{};
        byAddress.rt = RES_PROPERTY;
        byAddress.res.resProperty = {RELOP_EQ, PR_ANR, &anr};
        FreedRows rows;
        if (FAILED(HrQueryAllRows(contents.p, reinterpret_cast<LPSPropTagArray>(&columns),
                                  &byAddress, nullptr, 0, &rows.rows)))
            return false;
        // No match is not an error; the address is just not shown as chosen.
        if (!rows.rows || rows.rows->cRows == 0 || rows.rows->aRow[0].cValues < 2)
            continue;
        const SPropValue* row = rows.rows->aRow[0].lpProps;
        // MAPI marks a column it could not supply by changing its tag to an error type, so
        // comparing the full tags catches missing values.
        if (row[0].ulPropTag != PR_ENTRYID || row[1].ulPropTag != PR_DISPLAY_NAME)
            continue;
        void* values = nullptr;
        // An entry's values need their own MAPI buffer, apart from the list's, because
        // FreePadrlist and the dialog free them entry by entry.
        if (FAILED(MAPIAllocateBuffer(3 * sizeof(SPropValue), &values)))
            return false;
        auto* props = static_cast<LPSPropValue>(values);
        ADRENTRY& entry = list->aEntries[list->cEntries];
        // The entry takes the buffer with a value count of 0 and is counted at once. If an
        // allocation below fails, the buffer is freed with the list and no unfilled value is read.
        entry = {0, 0, props};
        ++list->cEntries;
        void* idBytes = nullptr;
        std::string_view name = row[1].Value.lpszA ? row[1].Value.lpszA : "";
        void* nameBytes = nullptr;
        // MAPIAllocateMore ties both blocks to values, so freeing values frees them too. They are
        // copies because rows is released at the end of each pass.
        if (FAILED(MAPIAllocateMore(row[0].Value.bin.cb, values, &idBytes)) ||
            FAILED(MAPIAllocateMore(static_cast<ULONG>(name.size() + 1), values, &nameBytes)))
            return false;
        std::copy_n(row[0].Value.bin.lpb, row[0].Value.bin.cb, static_cast<BYTE*>(idBytes));
        std::copy_n(name.data(), name.size(), static_cast<char*>(nameBytes));
        // The view's length leaves out the terminator, so it is added here: a name of 3 characters
        // takes 4 bytes, with the null at index 3.
        static_cast<char*>(nameBytes)[name.size()] = '\0';
        props[0].ulPropTag = PR_ENTRYID;
        props[0].Value.bin = {row[0].Value.bin.cb, static_cast<LPBYTE>(idBytes)};
        props[1].ulPropTag = PR_DISPLAY_NAME;
        props[1].Value.lpszA = static_cast<LPSTR>(nameBytes);
        props[2].ulPropTag = PR_RECIPIENT_TYPE;
        props[2].Value.l = static_cast<LONG>(MAPI_TO);
        // Set last, when the three values are complete.
        entry.cValues = 3;
    }
    return true;
}

// Uses addresses as the initial choice and replaces it only when every pick has been read and
// added; on cancel or failure it stays as it was. m_recipients, in contrast, is emptied before the
// dialog opens, so a cancelled prompt leaves it empty.
bool CAddressBook::PromptRecipients(HWND parent, bool& cancelled, CStringList& addresses) {
    if (!parent || !IsWindow(parent)) {
        m_errorText = Misuse(
            "An attempt was made to prompt for multiple recipients without a "
            "valid parent window.");
        return false;
    }
    cancelled = false;
    m_recipients.clear();
    if (!m_book) {
        m_errorText = Misuse(
            "An attempt was made to prompt for multiple recipients without a "
            "valid address book.");
        return false;
    }
    LPADRLIST list = nullptr;
    if (!InitialList(addresses, list)) {
        // InitialList may have stopped with some entries already built.
        FreePadrlist(list);
        return false;
    }
    auto window = reinterpret_cast<ULONG_PTR>(parent);
    // MAPI takes these texts as non-const pointers, so they are local arrays and not literals.
    char title[] = "Recipients";
    LPSTR titles[] = {title};
    char caption[] = "Select Notification Recipients";
    ADRPARM parameters{};
    parameters.ulFlags = kRecipientsFlags;
    parameters.lpszCaption = caption;
    parameters.cDestFields = 1;
    parameters.lppszDestTitles = titles;
    // The list goes in as the initial choice and comes back as the final one; the dialog may
    // replace it, so only the pointer left in list is used and freed afterwards.
    HRESULT result = m_book->Address(&window, &parameters, &list);
    if (FAILED(result)) {
        FreePadrlist(list);
        m_errorText = "Could not display the address book.\n" + BookErrorText(result);
        cancelled = result == MAPI_E_USER_CANCEL;
        return false;
    }
    bool ok = true;
    for (ULONG i = 0; ok && list && i < list->cEntries; ++i) {
        const ADRENTRY& entry = list->aEntries[i];
        std::string email, name, type;
        SBinary entryId{};
        if (!ReadValues(entry.cValues, entry.rgPropVals, false, entryId, email, name, type)) {
            // The result is ignored on purpose, as only the entry ID matters here. If there is
            // none, its size is 0 and OpenMailUser refuses it, which ends the loop with an error.
            ReadValues(entry.cValues, entry.rgPropVals, true, entryId, email, name, type);
            Released<IMailUser> mailUser;
            ok = OpenMailUser(entryId.cb, reinterpret_cast<LPENTRYID>(entryId.lpb), &mailUser.p) &&
                 ReadMailUser(mailUser.p, email, name, type);
        }
        // AddRecipient merges picks with the same address and refuses one with an empty text,
        // which then fails the whole prompt.
        ok = ok && AddRecipient(email, name, type);
    }
    FreePadrlist(list);
    // A pick that could not be read keeps the caller's list as it was.
    if (!ok)
        return false;
    // The rewritten list holds one address per recipient, in the order of m_recipients; confirming
    // with nothing chosen empties it.
    addresses.RemoveAll();
    for (const Recipient& recipient : m_recipients)
        addresses.AddTail(CString(recipient.emailAddress.c_str()));
    return true;
}

}  // namespace vl::library
