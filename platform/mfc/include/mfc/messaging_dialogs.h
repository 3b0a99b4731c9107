// The messaging system's own dialogs, drawn by the window library and handed to the messaging
// stand-in as its user-interface provider. Window programs register them at start (the main of
// vl_mfc_main does); programs without windows never do, so their logons cannot show a dialog.
#pragma once

#include "win32/types.h"

#include <mapi/address_dialog_ui.h>

#include <optional>
#include <string>
#include <vector>

namespace vl::mfc {

// The profile choice at logon: caption "Choose Profile", the drop-down list kProfileListId of
// the profile names, OK and Cancel. Scripts drive it as dialog "Choose Profile".
inline constexpr int kProfileListId = 1001;
std::optional<std::string> ShowProfileChooser(HWND parent,
                                              const std::vector<std::string>& profiles);

// The address book's Address dialog: the global address list kAddressListId; with wells, the
// button kFirstWellButtonId + n adds the selected entry to the list kFirstWellListId + n.
// Scripts drive it by its caption: choose kAddressListId "Name", click the well's button, OK.
inline constexpr int kAddressListId = 1101;
inline constexpr int kFirstWellButtonId = 1110;
inline constexpr int kFirstWellListId = 1120;
std::optional<std::vector<vl::mapi::AddressPick>> ShowAddressDialog(
    const vl::mapi::AddressDialogRequest& request);

void RegisterMessagingDialogs();

}  // namespace vl::mfc
