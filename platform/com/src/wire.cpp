// The byte layout of call arguments: little-endian numbers, length-prefixed texts and bytes.
#include "com/wire.h"

#include <cstring>

namespace vl::com {

// Flattens call arguments into bytes and reads them back: Writer appends to m_bytes, Reader
// advances m_position through its own. The bytes carry no type marks, so reads must repeat the
// order and widths of the writes. Reads all pass through Take, which throws ProtocolError when too
// little is left. A Writer also holds one reference to each object in m_held until it is
// destroyed.
Writer::~Writer() {
    for (IUnknown* object : m_held)
        object->Release();
}

void Writer::U32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        m_bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Writer::U64(std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8)
        m_bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Data2 and Data3 are widened to four bytes each, so a GUID takes 20 bytes here, not 16.
void Writer::Guid(const GUID& value) {
    U32(value.Data1);
    U32(value.Data2);
    U32(value.Data3);
    m_bytes.insert(m_bytes.end(), value.Data4, value.Data4 + 8);
}

void Writer::Bytes(std::span<const std::uint8_t> value) {
    U32(static_cast<std::uint32_t>(value.size()));
    m_bytes.insert(m_bytes.end(), value.begin(), value.end());
}

void Writer::Text(std::string_view value) {
    Bytes({reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
}

std::span<const std::uint8_t> Reader::Take(std::size_t count) {
    // Compares with what is left, since m_position + count could wrap; m_position never passes the
    // end, so the subtraction cannot.
    if (count > m_bytes.size() - m_position)
        throw ProtocolError("a call's data ends early");
    auto taken = m_bytes.subspan(m_position, count);
    m_position += count;
    return taken;
}

std::uint8_t Reader::U8() {
    return Take(1)[0];
}

std::uint32_t Reader::U32() {
    auto bytes = Take(4);
    std::uint32_t value = 0;
    // Starts at the highest byte: 04 03 02 01 gives 0x01020304.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | bytes[static_cast<std::size_t>(i)];
    return value;
}

std::uint64_t Reader::U64() {
    auto bytes = Take(8);
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes[static_cast<std::size_t>(i)];
    return value;
}

GUID Reader::Guid() {
    GUID value{};
    value.Data1 = U32();
    value.Data2 = static_cast<std::uint16_t>(U32());
    value.Data3 = static_cast<std::uint16_t>(U32());
    auto tail = Take(8);
    std::memcpy(value.Data4, tail.data(), 8);
    return value;
}

std::vector<std::uint8_t> Reader::Bytes() {
    std::uint32_t size = U32();
    // The sender's size is checked here before anything of that size is allocated.
    auto bytes = Take(size);
    return {bytes.begin(), bytes.end()};
}

std::string Reader::Text() {
    std::uint32_t size = U32();
    auto bytes = Take(size);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace vl::com
