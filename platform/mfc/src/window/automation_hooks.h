// Where the window library hands its modal loops and pop-up menus to the running automation.
#pragma once

#include "mfc/window_types.h"

#include <optional>
#include <string>

namespace vl::mfc::detail {

// A modal loop starts on the window. A hidden window is driven once it is shown.
void AutomationModalStart(HWND hwnd);
void AutomationWindowShown(HWND hwnd);
// The command the running automation gives the pop-up menu; nullopt without automation.
std::optional<UINT> AutomationPopupMenu();

}  // namespace vl::mfc::detail
