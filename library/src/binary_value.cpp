// The byte string and its hexadecimal text form.
#include "library/binary_value.h"

#include <mfc/archive.h>
#include <mfc/cstring.h>

#include <optional>

namespace vl::library {

namespace {

// Holds a byte string, archives it as lowercase hexadecimal text and can build a list of
// zero-terminated texts in it. The list state is m_closingBytes, the number of zeros at the end
// that the next text replaces. AppendText sets it, ClosingBytes checks it against the actual
// bytes, and SetBytes, SetSize and loading reset it to 0.
constexpr char kHexDigits[] = "0123456789abcdef";

std::optional<BYTE> HexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9')
        return static_cast<BYTE>(digit - '0');
    if (digit >= 'a' && digit <= 'f')
        return static_cast<BYTE>(digit - 'a' + 10);
    if (digit >= 'A' && digit <= 'F')
        return static_cast<BYTE>(digit - 'A' + 10);
    return std::nullopt;
}

}  // namespace

void CBinaryValue::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << CString(ToHex());
        return;
    }
    CString text;
    ar >> text;
    if (text.size() % 2 != 0)
        AfxThrowArchiveException(CArchiveException::generic);
    // Decoded into a local vector, so a bad digit throws while m_bytes still has its old contents.
    std::vector<BYTE> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        auto high = HexDigitValue(text[i]);
        auto low = HexDigitValue(text[i + 1]);
        if (!high || !low)
            AfxThrowArchiveException(CArchiveException::generic);
        // The first digit is the high half: "4f" gives 4 << 4 | 15, which is 0x4F.
        bytes.push_back(static_cast<BYTE>(*high << 4 | *low));
    }
    m_bytes = std::move(bytes);
    m_closingBytes = 0;
}

void CBinaryValue::CopyFrom(const CBinaryValue& other) {
    // A copy of a list being built goes on as that list.
    m_bytes = other.m_bytes;
    m_closingBytes = other.m_closingBytes;
}

void CBinaryValue::SetBytes(ULONG length, const BYTE* bytes) {
    m_closingBytes = 0;
    if (length == 0 || !bytes) {
        m_bytes.clear();
        return;
    }
    m_bytes.assign(bytes, bytes + length);
}

void CBinaryValue::SetSize(ULONG length) {
    m_closingBytes = 0;
    m_bytes.resize(length, 0);
}

std::string CBinaryValue::ToHex() const {
    std::string text;
    text.reserve(2 * m_bytes.size());
    for (BYTE byte : m_bytes) {
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 0x0F];
    }
    return text;
}

std::size_t CBinaryValue::ClosingBytes() const {
    // A caller that wrote over the closing zeros through GetData made them data.
    if (m_closingBytes > m_bytes.size())
        return 0;
    for (std::size_t i = m_bytes.size() - m_closingBytes; i < m_bytes.size(); ++i)
        if (m_bytes[i] != 0)
            return 0;
    return m_closingBytes;
}

void CBinaryValue::AppendText(std::string_view text) {
    // A zero inside the text would end its list entry early, so the text stops there.
    text = text.substr(0, text.find('\0'));
    std::size_t closing = ClosingBytes();
    if (text.empty()) {
        if (closing == 0) {
            // An empty list is two zeros, and both count as closing, so the first real text
            // replaces both.
            m_bytes.insert(m_bytes.end(), 2, 0);
            m_closingBytes = 2;
        }
        return;
    }
    // Takes off only the list's final zero; the zero that ends the previous text stays. After "ab"
    // the bytes are 61 62 00 00; adding "c" cuts them to 61 62 00 and then appends 63 00 00.
    m_bytes.resize(m_bytes.size() - closing);
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    m_bytes.insert(m_bytes.end(), 2, 0);
    m_closingBytes = 1;
}

}  // namespace vl::library
