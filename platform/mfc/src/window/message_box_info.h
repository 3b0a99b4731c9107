// What the automation learns of a message box that is showing.
#pragma once

#include "mfc/window_types.h"

#include <optional>
#include <string>
#include <vector>

namespace vl::mfc::detail {

struct MessageBoxInfo {
    std::string text;
    std::string caption;
    UINT type = 0;
    std::vector<int> buttons;  // the results, in the order shown
    int cancel = 0;            // what Escape and the close box choose (0: nothing)
};

std::optional<MessageBoxInfo> MessageBoxInfoOf(HWND hwnd);

}  // namespace vl::mfc::detail
