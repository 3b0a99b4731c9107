// IAddrBook over the directory: opening entries, one-off entries, resolving names and the
// address dialog.
#include "address_book_directory.h"
#include "address_book_objects.h"
#include "fault_rules.h"
#include "mapi/address_dialog_ui.h"
#include "mapi/entry_access.h"
#include "mapi/entry_id.h"
#include "mapi/memory.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace vl::mapi {

namespace {

// The bits that Address accepts. Any other bit, such as DIALOG_SDI, fails with
// MAPI_E_UNKNOWN_FLAGS before anything is read or shown; DIALOG_MODAL is both allowed here and
// required by a later test.
constexpr ULONG kAddressFlags = DIALOG_MODAL | ADDRESS_ONE | AB_RESOLVE | AB_SELECTONLY;

// Guards g_dialog. It is held just long enough to copy or replace the function, never while a
// dialog is on screen.
std::mutex g_dialogMutex;
AddressDialog g_dialog;

// Returns a copy, so the caller runs the dialog without the lock: SetAddressDialog can be called
// meanwhile, even from inside the dialog, without deadlock, and the running call keeps the
// function it started with.
AddressDialog RegisteredDialog() {
    std::lock_guard lock(g_dialogMutex);
    return g_dialog;
}

std::vector<Property> ValuesOf(const ADRENTRY& entry) {
    std::vector<Property> values;
    // A null array counts as empty whatever cValues says. Values that FromPropValue cannot
    // represent are left out, so the result may be shorter than the entry.
    for (ULONG i = 0; entry.rgPropVals && i < entry.cValues; ++i)
        if (auto value = FromPropValue(entry.rgPropVals[i]))
            values.push_back(std::move(*value));
    return values;
}

// Compares identifiers and ignores the type half of the tag, so a caller must check the type
// before reading the value. The pointer leads into the vector and is valid while that stays
// unchanged.
const Property* FindValue(const std::vector<Property>& values, ULONG tag) {
    auto found = std::find_if(values.begin(), values.end(),
                              [&](const Property& value) { return value.Id() == PROP_ID(tag); });
    return found == values.end() ? nullptr : &*found;
}

// The resolved values, then those of the entry's own that they do not replace.
std::vector<Property> Merged(std::vector<Property> resolved, const std::vector<Property>& own) {
    std::vector<Property> merged = std::move(resolved);
    // The search below covers just the resolved part, so values of the entry's own are never
    // compared with each other. With resolved {name, address} and own {name, recipient type}, the
    // result is {name, address, recipient type}.
    std::size_t resolvedCount = merged.size();
    for (const Property& value : own) {
        // Computed anew on each turn because push_back may move the vector's storage and
        // invalidate earlier iterators.
        auto end = merged.begin() + static_cast<std::ptrdiff_t>(resolvedCount);
        if (std::none_of(merged.begin(), end,
                         [&](const Property& p) { return p.Id() == value.Id(); }))
            merged.push_back(value);
    }
    return merged;
}

// Reports every failure of the conversion as std::bad_alloc. The array returned belongs to the
// caller, who frees it with MAPIFreeBuffer or as part of a list with FreePadrlist.
LPSPropValue ValueBuffer(const std::vector<Property>& values, ULONG* count) {
    LPSPropValue array = nullptr;
    if (ToPropValueArray(values, count, &array) != S_OK)
        throw std::bad_alloc();
    return array;
}

// A list whose entries each have a buffer of their own; null for no entries.
LPADRLIST NewAdrList(const std::vector<std::vector<Property>>& entries) {
    if (entries.empty())
        return nullptr;
    void* buffer = nullptr;
    if (MAPIAllocateBuffer(CbNewADRLIST(static_cast<ULONG>(entries.size())), &buffer) != S_OK)
        throw std::bad_alloc();
    auto* list = static_cast<LPADRLIST>(buffer);
    // Counts the finished entries, not the planned ones. FreePadrlist goes by this number, so it
    // must hold at each moment an exception can leave the loop.
    list->cEntries = 0;
    try {
        for (const auto& values : entries) {
            ADRENTRY& entry = list->aEntries[list->cEntries];
            entry.ulReserved1 = 0;
            entry.rgPropVals = ValueBuffer(values, &entry.cValues);
            // Raised only after the value array exists. Were it raised earlier, a failure in
            // ValueBuffer would make the cleanup free a pointer that was never set.
            ++list->cEntries;
        }
    } catch (...) {
        FreePadrlist(list);
        throw;
    }
    return list;
}

// The IAddrBook object of one session. Entry identifiers go to OpenAddressBookObject, names to
// ResolveRecipients, and dialog picks to ResolvedEntry, so all three share the directory code's
// rules. Each method works inside m_error.Guard and signals failure by throwing MapiFailure. Each
// also reaches m_book->World(), directly or through OpenAddressBookObject, which is what makes
// calls fail after the session's logoff.
class AddressBook : public AddressBookProp<IAddrBook> {
public:
    explicit AddressBook(AddressBookRef book) : m_book(std::move(book)) {}

    HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulFlags,
                      ULONG* lpulObjType, LPUNKNOWN* lppUnk) override {
        return m_error.Guard([&] {
            return OpenAddressBookObject(m_book, EntryIdBytes(cbEntryID, lpEntryID), lpInterface,
                                         ulFlags, lpulObjType, lppUnk);
        });
    }

    HRESULT CreateOneOff(LPSTR lpszName, LPSTR lpszAdrType, LPSTR lpszAddress, ULONG ulFlags,
                         ULONG* lpcbEntryID, LPENTRYID* lppEntryID) override {
        return m_error.Guard([&] {
            if (!lpszName || !lpszAdrType || !lpszAddress || !lpcbEntryID || !lppEntryID)
                throw MapiFailure(MAPI_E_INVALID_PARAMETER,
                                  "A one-off entry needs a name, an address type and an address.");
            *lpcbEntryID = 0;
            *lppEntryID = nullptr;
            // Tested after the outputs are cleared, so a caller that gets this error finds a zero
            // size and a null identifier. MAPI_UNICODE is refused too: the three strings are read
            // as 8-bit text.
            if (ulFlags != 0)
                throw MapiFailure(MAPI_E_UNKNOWN_FLAGS, "CreateOneOff takes no flags.");
            // The directory is not consulted for a one-off, but World() still throws here once the
            // session has ended.
            CheckFaultRules(m_book->World(), "CreateOneOff", lpszAddress);
            return CopyEntryId(OneOffEntryId({lpszName, lpszAdrType, lpszAddress}), lpcbEntryID,
                               lppEntryID);
        });
    }

    // Works in two phases: matches are collected inside one transaction, then written to the
    // caller's list. An exception in the first phase therefore leaves the list as it was.
    HRESULT ResolveName(ULONG_PTR ulUIParam, ULONG ulFlags, LPSTR lpszNewEntryTitle,
                        LPADRLIST lpAdrList) override {
        return m_error.Guard([&] {
            if (!lpAdrList)
                throw MapiFailure(MAPI_E_INVALID_PARAMETER, "No list of names was given.");
            if (ulFlags != 0)
                throw MapiFailure(
                    MAPI_E_UNKNOWN_FLAGS,
                    "Names are resolved without dialogs: ResolveName takes no flags.");
            struct Resolved {
                // Points into the caller's list, which must stay in place until the second phase
                // has stored the new values.
                ADRENTRY* entry;
                std::vector<Property> values;
            };
            std::vector<Resolved> resolved;
            std::optional<std::string> ambiguous;
            std::optional<std::string> unknown;
            m_book->World().Write([&](world::Db& db) {
                CheckFaultRules(db, "ResolveName", m_book->identity.mailboxDn);
                for (ULONG i = 0; i < lpAdrList->cEntries; ++i) {
                    ADRENTRY& entry = lpAdrList->aEntries[i];
                    std::vector<Property> own = ValuesOf(entry);
                    // An entry that already has an identifier counts as resolved and keeps its
                    // values, so the same list can be passed again after a partial success.
                    if (FindValue(own, PR_ENTRYID))
                        continue;
                    const Property* name = FindValue(own, PR_DISPLAY_NAME);
                    // A missing name, or one that is not a string, becomes empty text.
                    // ResolveRecipients finds nobody for it, so the entry counts as unknown.
                    std::string text = name && name->IsString() ? name->AsString() : "";
                    // Two matches are enough to tell a unique name from an ambiguous one, however
                    // many recipients share it.
                    auto matches = ResolveRecipients(db, text, 2);
                    if (matches.size() == 1)
                        resolved.push_back(
                            {&entry,
                             Merged(RecipientProperties(db, matches.front(), kResolvedTags), own)});
                    else if (matches.size() > 1 && !ambiguous)
                        ambiguous = text;
                    else if (matches.empty() && !unknown)
                        unknown = text;
                }
            });
            // Runs before the errors below are thrown: entries with a unique match are filled in
            // even when the call as a whole fails.
            for (Resolved& outcome : resolved) {
                ULONG count = 0;
                // The new array is built before the old one is freed, so a failed allocation
                // leaves this entry with its old values intact.
                LPSPropValue values = ValueBuffer(outcome.values, &count);
                MAPIFreeBuffer(outcome.entry->rgPropVals);
                outcome.entry->rgPropVals = values;
                outcome.entry->cValues = count;
            }
            // Ambiguity takes precedence over an unknown name, and each message names the first
            // such entry in list order.
            if (ambiguous)
                throw MapiFailure(
                    MAPI_E_AMBIGUOUS_RECIP,
                    "More than one entry of the address book matches \"" + *ambiguous + "\".");
            if (unknown)
                throw MapiFailure(MAPI_E_NOT_FOUND,
                                  "No entry of the address book matches \"" + *unknown + "\".");
            return S_OK;
        });
    }

    HRESULT Address(ULONG_PTR* lpulUIParam, LPADRPARM lpAdrParms, LPADRLIST* lppAdrList) override {
        return m_error.Guard([&] {
            if (!lpAdrParms || !lppAdrList)
                throw MapiFailure(MAPI_E_INVALID_PARAMETER,
                                  "The dialog's parameters and list are missing.");
            ULONG flags = lpAdrParms->ulFlags;
            if (flags & ~kAddressFlags)
                throw MapiFailure(MAPI_E_UNKNOWN_FLAGS, "Address takes no such flags.");
            if (!(flags & DIALOG_MODAL))
                throw MapiFailure(MAPI_E_INVALID_PARAMETER,
                                  "Only modal address dialogs are offered.");
            AddressDialogRequest request = Request(lpulUIParam, *lpAdrParms, *lppAdrList);
            // Done before the dialog opens, so an ended session or a matching fault rule fails the
            // call without showing the user anything.
            m_book->World().Write(
                [&](world::Db& db) { CheckFaultRules(db, "Address", request.caption); });
            AddressDialog dialog = RegisteredDialog();
            if (!dialog)
                throw MapiFailure(MAPI_E_NO_SUPPORT, "This program shows no address dialog.");
            // Called with neither the lock nor a transaction held, since a modal dialog may stay
            // open for long and may use the address book itself.
            auto picks = dialog(request);
            if (!picks)
                throw MapiFailure(MAPI_E_USER_CANCEL, "The address dialog was cancelled.");
            if ((flags & ADDRESS_ONE) && picks->size() > 1)
                picks->resize(1);
            std::vector<std::vector<Property>> entries;
            // The values are read after the dialog closes. A pick whose recipient has meanwhile
            // left the directory makes ResolvedEntry throw, and the caller's list stays untouched.
            m_book->World().Read([&](world::Db& db) {
                for (const AddressPick& pick : *picks) {
                    std::vector<Property> values = ResolvedEntry(db, pick.entryId);
                    // Request leaves the titles empty for ADDRESS_ONE, so a single pick gets no
                    // recipient type.
                    if (!request.wellTitles.empty())
                        values.push_back(
                            Property::Long(PR_RECIPIENT_TYPE, WellType(*lpAdrParms, pick.well)));
                    entries.push_back(std::move(values));
                }
            });
            LPADRLIST list = NewAdrList(entries);
            // The old list is freed only once its replacement exists. With no picks the caller
            // ends up with a null list.
            FreePadrlist(*lppAdrList);
            *lppAdrList = list;
            return S_OK;
        });
    }

protected:
    std::vector<Property> Properties() override {
        // Called for its check alone: it throws when the session has ended.
        m_book->World();
        return {Property::Long(PR_OBJECT_TYPE, MAPI_ADDRBOOK)};
    }

private:
    AddressDialogRequest Request(const ULONG_PTR* lpulUIParam, const ADRPARM& parameters,
                                 const ADRLIST* initial) {
        AddressDialogRequest request;
        request.parent = lpulUIParam ? reinterpret_cast<HWND>(*lpulUIParam) : nullptr;
        request.caption = parameters.lpszCaption ? parameters.lpszCaption : "";
        request.flags = parameters.ulFlags;
        // With ADDRESS_ONE the caller's wells are ignored, even when cDestFields is not zero.
        if (!(parameters.ulFlags & ADDRESS_ONE)) {
            if (parameters.cDestFields > 0 && !parameters.lppszDestTitles)
                throw MapiFailure(MAPI_E_INVALID_PARAMETER, "The wells have no titles.");
            for (ULONG i = 0; i < parameters.cDestFields; ++i)
                request.wellTitles.emplace_back(
                    parameters.lppszDestTitles[i] ? parameters.lppszDestTitles[i] : "");
        }
        for (ULONG i = 0; initial && i < initial->cEntries; ++i)
            request.initial.push_back(ValuesOf(initial->aEntries[i]));
        request.addressBook = this;
        return request;
    }

    // The recipient type of a well: the caller's, or To, Cc and Bcc in well order.
    static LONG WellType(const ADRPARM& parameters, std::size_t well) {
        // Keeps the index below within lpulDestComps, which has cDestFields elements; the index
        // comes from the dialog.
        if (well >= parameters.cDestFields)
            throw MapiFailure(MAPI_E_INVALID_PARAMETER,
                              "The dialog put an entry into a well that does not exist.");
        if (parameters.lpulDestComps)
            return static_cast<LONG>(parameters.lpulDestComps[well]);
        // MAPI_TO, MAPI_CC and MAPI_BCC are 1, 2 and 3, so well 2 gives 1 + 2 = 3, a Bcc
        // recipient.
        return static_cast<LONG>(MAPI_TO + well);
    }

    AddressBookRef m_book;
};

}  // namespace

LPADRBOOK NewAddressBook(AddressBookRef book) {
    return new AddressBook(std::move(book));
}

// An empty function withdraws the dialog: Address then fails with MAPI_E_NO_SUPPORT. A call
// already under way is not affected.
void SetAddressDialog(AddressDialog dialog) {
    std::lock_guard lock(g_dialogMutex);
    g_dialog = std::move(dialog);
}

}  // namespace vl::mapi

void FreePadrlist(LPADRLIST lpAdrList) {
    if (!lpAdrList)
        return;
    // The arrays are buffers of their own, which freeing the list would not release. They go first
    // because their pointers are stored in the list's memory.
    for (ULONG i = 0; i < lpAdrList->cEntries; ++i)
        MAPIFreeBuffer(lpAdrList->aEntries[i].rgPropVals);
    MAPIFreeBuffer(lpAdrList);
}
