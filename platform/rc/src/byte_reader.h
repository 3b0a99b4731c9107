// Bounds-checked little-endian reading of resource data; a read past the end is a corrupt
// resource, never an out-of-range access.
#pragma once

#include "rc/resource_error.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vl::rc {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::byte> data) : m_data(data) {}

    std::uint8_t U8() { return static_cast<std::uint8_t>(Take(1)[0]); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Unsigned(2)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Unsigned(4)); }
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

    // A string is a u16 byte count followed by that many bytes of UTF-8.
    std::string String() { return StringOfSize(U16()); }
    std::string StringOfSize(std::size_t size) {
        auto bytes = Take(size);
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    std::span<const std::byte> Take(std::size_t size) {
        if (size > m_data.size() - m_offset) {
            throw ResourceError(ResourceError::Reason::kCorrupt, "resource data is truncated");
        }
        auto bytes = m_data.subspan(m_offset, size);
        m_offset += size;
        return bytes;
    }

    std::size_t Offset() const { return m_offset; }
    bool AtEnd() const { return m_offset == m_data.size(); }

private:
    std::uint64_t Unsigned(std::size_t size) {
        auto bytes = Take(size);
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
        }
        return value;
    }

    std::span<const std::byte> m_data;
    std::size_t m_offset = 0;
};

}  // namespace vl::rc
