// The objects of the address book: the read-only property base they share, the opening of
// containers and entries by entry identifier, and the values of a resolved entry.
#pragma once

#include "address_book_context.h"
#include "com/ref_counted.h"
#include "mapi/address_book.h"
#include "mapi/error_info.h"
#include "prop_answers.h"
#include "read_only_prop.h"

#include <span>
#include <vector>

namespace vl::mapi {

// The address book's objects: readable properties, nothing can be changed.
template <typename Interface>
class AddressBookProp : public ReadOnlyProp<Interface> {
public:
    AddressBookProp()
        : ReadOnlyProp<Interface>({kAddressBookComponent,
                                   "The property does not open as an object.",
                                   "The address book cannot be changed."}) {}
};

// Opens the root container (an empty identifier), the global address list, a recipient of the
// directory or a one-off entry, with the interface asked for or its own. Throws MapiFailure.
HRESULT OpenAddressBookObject(const AddressBookRef& book, std::span<const BYTE> entryId,
                              LPCIID lpInterface, ULONG ulFlags, ULONG* lpulObjType,
                              LPUNKNOWN* lppUnk);

// The values of the entry as a resolved recipient (kResolvedTags). Throws MapiFailure for an
// identifier that names no entry.
std::vector<Property> ResolvedEntry(world::Db& db, std::span<const BYTE> entryId);

// A new address book (one reference, the caller's).
LPADRBOOK NewAddressBook(AddressBookRef book);

}  // namespace vl::mapi
