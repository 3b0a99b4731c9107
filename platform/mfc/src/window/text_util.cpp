// Text conversions of the window library.
#include "text_util.h"

#include "world/text.h"

#include <algorithm>
#include <cstring>

namespace vl::mfc::detail {

int CopyText(std::string_view text, LPSTR buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    std::size_t count = std::min(text.size(), static_cast<std::size_t>(size - 1));
    // Back off to the start of a character.
    while (count > 0 && count < text.size() &&
           (static_cast<unsigned char>(text[count]) & 0xC0) == 0x80)
        --count;
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

QString MnemonicText(std::string_view text) {
    // Qt spells accelerators the same way.
    return ToQt(text);
}

std::string Folded(std::string_view text) {
    return vl::world::FoldCase(text);
}

}  // namespace vl::mfc::detail
