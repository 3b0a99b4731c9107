// What the library keeps for its life in the client's process: its module handle, for its
// strings, bitmap and dialog, and the caption of its own message boxes.
#pragma once

#include <win32/types.h>

namespace vl::clientext {

HINSTANCE Module();
const char* Caption();

}  // namespace vl::clientext
