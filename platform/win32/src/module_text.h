// Cutting text into callers' fixed buffers without splitting a UTF-8 character.
#pragma once

#include <cstddef>
#include <string_view>

namespace vl::win32 {

// The longest start of the text of at most maxBytes bytes that ends on a character boundary.
inline std::size_t Utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text.size();
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

}  // namespace vl::win32
