// The address dialog reaches the screen only through a provider that window programs
// register; programs without windows register none.
#pragma once

#include "mapi/property.h"
#include "win32/types.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class IAddrBook;

namespace vl::mapi {

struct AddressDialogRequest {
    HWND parent = nullptr;
    std::string caption;
    ULONG flags = 0;  // ADRPARM's: DIALOG_MODAL, ADDRESS_ONE, AB_SELECTONLY, AB_RESOLVE
    std::vector<std::string> wellTitles;  // none for a single pick (ADDRESS_ONE)
    // The entries the wells start with, each with the values the caller gave it (PR_ENTRYID,
    // PR_DISPLAY_NAME, PR_RECIPIENT_TYPE, ...).
    std::vector<std::vector<Property>> initial;
    // The address book to browse (its root container, the global address list), borrowed for
    // the call.
    IAddrBook* addressBook = nullptr;
};

struct AddressPick {
    Blob entryId;          // a row's PR_ENTRYID, or a one-off entry identifier
    std::size_t well = 0;  // the destination well that holds it
};

// Shows the dialog; what the wells hold when the user confirms (a single pick keeps only the
// first), or nullopt when he cancels.
using AddressDialog =
    std::function<std::optional<std::vector<AddressPick>>(const AddressDialogRequest& request)>;

// Replaces the registered dialog; an empty function removes it. Without one, Address fails
// with MAPI_E_NO_SUPPORT.
void SetAddressDialog(AddressDialog dialog);

}  // namespace vl::mapi
