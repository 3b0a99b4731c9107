// A user's action on a scroll bar (scripts take it too): the parent hears the code.
#pragma once

#include "mfc/window_types.h"

namespace vl::mfc::detail {

void ScrollAsUser(HWND scrollBar, UINT code, int position);

}  // namespace vl::mfc::detail
