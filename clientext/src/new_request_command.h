// The command "Request Property Changes...": a new user request form of the user's site.
#pragma once

#include <mapi/client_extension.h>
#include <mapi/form_manager.h>

namespace vl::clientext {

// The title of the command's error boxes.
inline constexpr const char* kCommandCaption = "Request for Property Changes";

// Opens and shows the form; S_OK (or the last display step's warning) when it is shown, the
// failing request's code (E_FAIL when a value was missing) after an error box.
// The form manager comes from openFormManager (MAPIOpenFormMgr but in tests).
using FormManagerOpener = HRESULT (*)(LPMAPISESSION session, LPMAPIFORMMGR* formManager);
HRESULT RunNewRequestCommand(LPEXCHEXTCALLBACK callback,
                             FormManagerOpener openFormManager = MAPIOpenFormMgr);

}  // namespace vl::clientext
