// The address book's side of a session: opening the address book and its entries.
#include "mapi/address_book_seam.h"

#include "address_book_objects.h"
#include "fault_rules.h"
#include "mapi/entry_access.h"
#include "mapi/entry_id.h"

namespace vl::mapi {

// Both functions make a fresh address book context from the session and pass it to the code that
// builds objects. Opening the address book checks the arguments, then the fault rules, and creates
// the object last, so a failure after the first check leaves the caller's pointer null. Opening an
// entry leaves every check to OpenAddressBookObject. Failures leave both as exceptions, so the
// caller has to turn them into result codes.
HRESULT OpenSessionAddressBook(LPMAPISESSION session, ULONG_PTR ulUIParam, LPCIID lpInterface,
                               ULONG ulFlags, LPADRBOOK* lppAdrBook) {
    if (!lppAdrBook)
        throw MapiFailure(MAPI_E_INVALID_PARAMETER, "No place for the address book was given.");
    *lppAdrBook = nullptr;
    if (ulFlags & ~(AB_NO_DIALOG | MAPI_DEFERRED_ERRORS))
        throw MapiFailure(MAPI_E_UNKNOWN_FLAGS, "OpenAddressBook takes no such flags.");
    if (lpInterface && !com::AnswersTo<IAddrBook>(*lpInterface))
        throw MapiFailure(MAPI_E_INTERFACE_NOT_SUPPORTED, "The address book is an IAddrBook.");
    AddressBookRef book = NewAddressBookContext(session);
    // This has to come before the next step, which moves book away and leaves nothing to read the
    // world or the mailbox name from.
    CheckFaultRules(book->World(), "OpenAddressBook", book->identity.mailboxDn);
    *lppAdrBook = NewAddressBook(std::move(book));
    return S_OK;
}

HRESULT OpenAddressBookEntry(LPMAPISESSION session, ULONG cbEntryID, LPENTRYID lpEntryID,
                             LPCIID lpInterface, ULONG ulFlags, ULONG* lpulObjType,
                             LPUNKNOWN* lppUnk) {
    return OpenAddressBookObject(NewAddressBookContext(session), EntryIdBytes(cbEntryID, lpEntryID),
                                 lpInterface, ulFlags, lpulObjType, lppUnk);
}

}  // namespace vl::mapi
