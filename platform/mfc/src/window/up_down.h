// A click on an up-down control's arrow, as the user's (scripts use it too).
#pragma once

#include "mfc/window_types.h"

namespace vl::mfc::detail {

void StepUpDown(HWND upDown, bool up);

}  // namespace vl::mfc::detail
