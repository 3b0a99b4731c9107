// The messaging system's own logon dialog reaches the screen only through a provider that
// window programs register; programs without windows register none.
#pragma once

#include "win32/types.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vl::mapi {

// Shows the profile choice over parent; the chosen profile, or nullopt when the user cancels.
using ProfileChooser = std::function<std::optional<std::string>(
    HWND parent, const std::vector<std::string>& profiles)>;

// Replaces the registered chooser; an empty function removes it. Without one, a logon that
// needs the dialog fails with MAPI_E_LOGON_FAILED.
void SetProfileChooser(ProfileChooser chooser);

}  // namespace vl::mapi
