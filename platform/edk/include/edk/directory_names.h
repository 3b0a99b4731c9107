// Listing the directory objects of one class directly below a container.
#pragma once

#include <win32/types.h>

namespace vl::edk {

// The distinguished names, read from the directory server, as zero-terminated texts one after
// the other and an empty one after the last, in a MAPI buffer the caller frees. A failure of
// the directory gives its event code.
HRESULT ListDistinguishedNames(LPCSTR server, LPCSTR baseDn, LPCSTR objectClass, LPSTR* names);

}  // namespace vl::edk
