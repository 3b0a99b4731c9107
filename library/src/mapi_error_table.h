// The fixed table of messaging result texts.
#pragma once

#include <win32/types.h>

namespace vl::library {

// The code's text, or nullptr for a code the table does not have.
const char* MapiCodeText(HRESULT code);

}  // namespace vl::library
