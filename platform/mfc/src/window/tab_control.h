// What the property sheet and scripts do to tab controls.
#pragma once

#include "mfc/window_types.h"

#include <QRect>

namespace vl::mfc::detail {

// A click on the tab, as the user's.
void ClickTab(HWND tabControl, int index);
// Where the selected tab's content goes, in the control's coordinates.
QRect TabDisplayArea(HWND tabControl);

}  // namespace vl::mfc::detail
