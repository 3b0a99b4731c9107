// Names that the kit's formats and the administrator program want in UTF-16.
#pragma once

#include <win32/types.h>

namespace vl::edk {

// The text (UTF-8) as UTF-16 with its terminating zero, in a MAPI buffer the caller frees.
HRESULT ConvertToWide(LPCSTR text, LPWSTR* wide);

}  // namespace vl::edk
