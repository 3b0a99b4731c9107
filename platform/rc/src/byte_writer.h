// Little-endian writing of resource data, the counterpart of ByteReader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vl::rc {

// Builds a growing byte buffer in which integers are stored lowest byte first, whatever the byte
// order of the machine. The fixed-width writers funnel into one loop, and texts are stored as a
// u16 length plus their bytes. Take moves the buffer out, so it comes last.
class ByteWriter {
public:
    void U8(std::uint8_t value) { Unsigned(value, 1); }
    void U16(std::uint16_t value) { Unsigned(value, 2); }
    void U32(std::uint32_t value) { Unsigned(value, 4); }
    void I16(std::int16_t value) { U16(static_cast<std::uint16_t>(value)); }
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }

    void String(std::string_view text) {
        // The length prefix is a u16; a longer text would wrap its count and shift everything read
        // after it.
        if (text.size() > 0xFFFF) {
            throw std::length_error("a resource text is longer than 65535 bytes");
        }
        U16(static_cast<std::uint16_t>(text.size()));
        Bytes(std::as_bytes(std::span(text.data(), text.size())));
    }
    void Bytes(std::span<const std::byte> bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }
    // Pads relative to the start of this buffer: at size 36, AlignTo(8) adds four zero bytes.
    void AlignTo(std::size_t alignment) {
        while (m_bytes.size() % alignment != 0) {
            m_bytes.push_back(std::byte{0});
        }
    }
    // Overwrites a u32 written earlier (an offset known only later).
    void PatchU32(std::size_t offset, std::uint32_t value) {
        // The four bytes must already exist, since indexing does not grow the buffer.
        for (std::size_t i = 0; i < 4; ++i) {
            m_bytes[offset + i] = static_cast<std::byte>(value >> (8 * i));
        }
    }

    std::size_t Size() const { return m_bytes.size(); }
    std::vector<std::byte> Take() { return std::move(m_bytes); }

private:
    void Unsigned(std::uint64_t value, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            m_bytes.push_back(static_cast<std::byte>(value >> (8 * i)));
        }
    }

    std::vector<std::byte> m_bytes;
};

}  // namespace vl::rc
