// The address book's side of a session, until the address book takes it over: nothing to
// open yet.
#include "mapi/address_book_seam.h"

namespace vl::mapi {

HRESULT OpenSessionAddressBook(LPMAPISESSION session, ULONG_PTR ulUIParam, LPCIID lpInterface,
                               ULONG ulFlags, LPADRBOOK* lppAdrBook) {
    if (lppAdrBook)
        *lppAdrBook = nullptr;
    return MAPI_E_NO_SUPPORT;
}

HRESULT OpenAddressBookEntry(LPMAPISESSION session, ULONG cbEntryID, LPENTRYID lpEntryID,
                             LPCIID lpInterface, ULONG ulFlags, ULONG* lpulObjType,
                             LPUNKNOWN* lppUnk) {
    if (lppUnk)
        *lppUnk = nullptr;
    return MAPI_E_NO_SUPPORT;
}

}  // namespace vl::mapi
