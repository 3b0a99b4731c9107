// Case folding and UTF conversions without depending on the process locale.
#include "world/text.h"

#include <clocale>
#include <cwctype>

#include <locale.h>
#include <wctype.h>

namespace vl::world {

namespace {

// Decodes one code point; on a malformed sequence returns the byte itself as a code point
// flagged invalid so that it is copied through.
char32_t Decode(std::string_view text, std::size_t& pos, bool& valid) {
    // The caller must make sure that pos is inside the text.
    auto byte = static_cast<unsigned char>(text[pos]);
    valid = true;
    if (byte < 0x80) {
        ++pos;
        return byte;
    }
    // The first byte gives the length: 0xC3 starts two bytes. Values from 0x80 to 0xBF can only
    // continue a sequence, so they get 0 and are invalid here.
    int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
    if (length == 0 || pos + static_cast<std::size_t>(length) > text.size()) {
        valid = false;
        ++pos;
        return byte;
    }
    // Keeps the payload bits of the first byte, with mask 0x1F for two bytes, 0x0F for three and
    // 0x07 for four. For C3 A9 this gives 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
    char32_t cp = byte & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        auto next = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80) {
            // Only the first byte is given up, so decoding resumes at the very next one and a
            // valid character there is not lost.
            valid = false;
            ++pos;
            return byte;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    pos += static_cast<std::size_t>(length);
    return cp;
}

// Appends the UTF-8 form, six bits to each continuation byte. U+20AC becomes E2 82 AC.
void Encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The process locale may be "C", which knows no letters beyond ASCII.
locale_t Utf8Locale() {
    // Created once and kept for the life of the process. It is null if the system has neither
    // locale.
    static locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (!made)
            made = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
        return made;
    }();
    return locale;
}

// ASCII is handled by arithmetic and needs no locale. Without a UTF-8 locale, other letters depend
// on what the process locale knows.
char32_t Upper(char32_t cp) {
    if (cp < 0x80)
        return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
    if (locale_t locale = Utf8Locale())
        return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), locale));
    return static_cast<char32_t>(std::towupper(static_cast<wint_t>(cp)));
}

}  // namespace

// Folds to upper case. The result may differ in length from the input once non-ASCII letters are
// involved.
std::string FoldCase(std::string_view text) {
    // Names and addresses are mostly ASCII: those bytes fold in place.
    std::string out(text);
    std::size_t pos = 0;
    for (; pos < out.size(); ++pos) {
        auto byte = static_cast<unsigned char>(out[pos]);
        if (byte >= 0x80)
            break;
        if (byte >= 'a' && byte <= 'z')
            out[pos] = static_cast<char>(byte - 32);
    }
    if (pos == out.size())
        return out;
    // Keeps the folded ASCII start and decodes the rest from the original text, because a folded
    // letter may need a different number of bytes.
    out.resize(pos);
    while (pos < text.size()) {
        bool valid = true;
        std::size_t start = pos;
        char32_t cp = Decode(text, pos, valid);
        if (valid)
            Encode(Upper(cp), out);
        else
            out.append(text.substr(start, pos - start));
    }
    return out;
}

// Pure ASCII is compared without building new strings.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    auto ascii = [](std::string_view text) {
        for (char c : text)
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
        return true;
    };
    if (!ascii(a) || !ascii(b))
        return FoldCase(a) == FoldCase(b);
    // Lengths may be compared only now that both are ASCII, where folding never changes the size.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(static_cast<unsigned char>(a[i])) != Upper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Both sides are folded to code points first, so a question mark stands for one whole character
// and not for one byte.
bool GlobMatchNoCase(std::string_view pattern, std::string_view text) {
    std::u32string p, t;
    for (std::size_t pos = 0; pos < pattern.size();) {
        bool valid;
        p += Upper(Decode(pattern, pos, valid));
    }
    for (std::size_t pos = 0; pos < text.size();) {
        bool valid;
        t += Upper(Decode(text, pos, valid));
    }
    std::size_t pi = 0, ti = 0, star = std::u32string::npos, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && (p[pi] == U'?' || p[pi] == t[ti])) {
            ++pi;
            ++ti;
        } else if (pi < p.size() && p[pi] == U'*') {
            // Remembers the star and the text position, and lets it cover nothing at first.
            star = pi++;
            mark = ti;
        } else if (star != std::u32string::npos) {
            // On a mismatch the last star takes one more character and matching restarts after it.
            // With "a*c" and "abcc" the star grows from "" to "b" and then to "bc", which lets the
            // final c match.
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    // Stars left at the end may cover nothing; other leftover pattern characters mean no match.
    while (pi < p.size() && p[pi] == U'*')
        ++pi;
    return pi == p.size();
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    for (std::size_t pos = 0; pos < text.size();) {
        bool valid;
        char32_t cp = Decode(text, pos, valid);
        // Each malformed byte becomes its own replacement character, so the conversion never
        // fails.
        if (!valid)
            cp = 0xFFFD;
        if (cp >= 0x10000) {
            // Splits the value into a surrogate pair: 0x1F600 leaves 0xF600, whose upper bits give
            // D83D and lower ten bits DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate counts only with a low one right after it. Any other surrogate, also
        // one at the end of the text, becomes U+FFFD.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // The low half has been used up together with the high one.
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        Encode(cp, out);
    }
    return out;
}

// Empty parts are kept: "a,,b" gives "a", "" and "b", a separator at the end adds an empty part,
// and empty text gives one empty part.
std::vector<std::string> SplitString(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

}  // namespace vl::world
