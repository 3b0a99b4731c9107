// Resource names and the case folding that makes string names case-insensitive.
#include "rc/resource_name.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace vl::rc {

namespace {

// Decodes one UTF-8 sequence at text[pos]; returns its length, or 0 when it is not valid.
std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& codePoint) {
    // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed, and
    // the tests on the lead byte would go wrong.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    unsigned char lead = byte(0);
    // The top bits of the lead byte give the length. A continuation byte (10xxxxxx) fits none of
    // the patterns and gives 0.
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || pos + length > text.size()) {
        return 0;
    }
    // The mask strips the length marker. For C3 A9 the length is 2 and 0x7F >> 2 is 0x1F, so C3
    // leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
    codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    return length;
}

void EncodeUtf8(char32_t codePoint, std::string& out) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Case mapping must not depend on the process's locale, so one UTF-8 locale is kept for it.
locale_t Utf8Locale() {
    // Created on first use and kept until the process ends. If the system lacks this locale the
    // result is null, and UpperCase then leaves everything beyond ASCII as it is.
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return locale;
}

char32_t UpperCase(char32_t codePoint) {
    // ASCII is mapped by hand, so it folds even when the locale could not be created.
    if (codePoint < 0x80) {
        return codePoint >= 'a' && codePoint <= 'z' ? codePoint - 'a' + 'A' : codePoint;
    }
    locale_t locale = Utf8Locale();
    return locale ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(codePoint), locale))
                  : codePoint;
}

}  // namespace

std::string FoldCase(std::string_view text) {
    std::string folded;
    // Only a starting size, since an upper-case letter can take more or fewer bytes than its
    // lower-case form.
    folded.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t codePoint = 0;
        std::size_t length = DecodeUtf8(text, pos, codePoint);
        if (length == 0) {
            // A byte that does not decode is copied unchanged and decoding resumes at the next
            // one, so the loop always advances and the rest of the text is still folded.
            folded += text[pos++];
            continue;
        }
        EncodeUtf8(UpperCase(codePoint), folded);
        pos += length;
    }
    return folded;
}

// Folding here makes "AboutBox" and "ABOUTBOX" the same stored name.
ResourceName::ResourceName(std::string_view name) : m_name(FoldCase(name)) {}

std::string ResourceName::ToString() const {
    return IsId() ? std::to_string(m_id) : m_name;
}

}  // namespace vl::rc
