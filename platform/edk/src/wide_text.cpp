// Narrow (UTF-8) names as UTF-16 in MAPI buffers.
#include "edk/wide_text.h"

#include "mapi_copy.h"

#include <mapi/errors.h>
#include <world/text.h>

namespace vl::edk {

// Converts a narrow string to UTF-16 and copies it into a MAPI buffer that the caller frees; null
// arguments are refused and the output is cleared before the text is checked.
HRESULT ConvertToWide(LPCSTR text, LPWSTR* wide) {
    if (!wide)
        return MAPI_E_INVALID_PARAMETER;
    *wide = nullptr;
    if (!text)
        return MAPI_E_INVALID_PARAMETER;
    std::u16string converted = world::Utf8ToUtf16(text);
    // The terminator must be part of the copied bytes: "KS" becomes three units, 6 bytes.
    converted.push_back(u'\0');
    void* buffer = nullptr;
    HRESULT hr =
        CopyToMapiBuffer(std::span<const BYTE>(reinterpret_cast<const BYTE*>(converted.data()),
                                               converted.size() * sizeof(char16_t)),
                         &buffer);
    *wide = static_cast<LPWSTR>(buffer);
    return hr;
}

}  // namespace vl::edk
