// Timers of windows, run by the user-interface thread's event loop.
#pragma once

#include "mfc/window_types.h"

namespace vl::mfc::detail {

void KillWindowTimers(HWND hwnd);

}  // namespace vl::mfc::detail
