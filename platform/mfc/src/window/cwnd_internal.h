// What the window system does to the class library's window objects.
#pragma once

#include "mfc/window_types.h"

class CWnd;

namespace vl::mfc::detail {

// Attaches the object to a window being made and routes its messages through it, before the
// window's first message.
void AttachCreatedWindow(CWnd* wnd, HWND hwnd);

}  // namespace vl::mfc::detail
