// Little-endian, length-prefixed encodings of property values.
#include "property_codec.h"

#include "mapi/error_info.h"

namespace vl::mapi {

namespace {

// Turns property values into bytes and back. Numbers take a fixed width, a single string or binary
// is written bare, and list items of variable size each carry a 32-bit length. A value's bytes do
// not name their type, so DecodeValue needs the tag, and its cases have to mirror those of
// EncodeValue. EncodeProperties wraps a whole set: a count, then a tag, a length and the value for
// each property. Writer appends to one buffer, while Reader moves an offset through the input and
// throws when too few bytes remain.
class Writer {
public:
    void Word(std::uint32_t value) {
        // The lowest byte goes first whatever the machine's own order: 0x12345678 is written as 78
        // 56 34 12.
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
    }
    void Long(std::uint64_t value) {
        for (int i = 0; i < 8; ++i)
            m_bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
    }
    void Bytes(const void* data, std::size_t size) {
        auto* begin = static_cast<const BYTE*>(data);
        m_bytes.insert(m_bytes.end(), begin, begin + size);
    }
    void Counted(const void* data, std::size_t size) {
        Word(static_cast<std::uint32_t>(size));
        Bytes(data, size);
    }
    // Moves the buffer out, so call it last.
    Blob Take() { return std::move(m_bytes); }

private:
    Blob m_bytes;
};

// Reads over a span it does not own. Bytes and Counted return views into the same memory, so the
// input must outlive them.
class Reader {
public:
    explicit Reader(std::span<const BYTE> bytes) : m_bytes(bytes) {}
    std::uint32_t Word() {
        Need(4);
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(m_bytes[m_offset++]) << (8 * i);
        return value;
    }
    std::uint64_t Long() {
        Need(8);
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value |= static_cast<std::uint64_t>(m_bytes[m_offset++]) << (8 * i);
        return value;
    }
    std::span<const BYTE> Bytes(std::size_t size) {
        Need(size);
        auto part = m_bytes.subspan(m_offset, size);
        m_offset += size;
        return part;
    }
    std::span<const BYTE> Counted() { return Bytes(Word()); }

private:
    void Need(std::size_t size) const {
        // The offset never passes the end, so the subtraction cannot wrap, whereas adding a huge
        // damaged length to the offset could. With 10 bytes and offset 4, asking for 7 finds 6
        // left and throws.
        if (m_bytes.size() - m_offset < size)
            throw MapiFailure(MAPI_E_CORRUPT_STORE, "A stored property value is damaged.");
    }
    std::span<const BYTE> m_bytes;
    std::size_t m_offset = 0;
};

std::string Text(std::span<const BYTE> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

Blob EncodeValue(const Property& property) {
    Writer out;
    switch (property.Type()) {
        case PT_NULL:
        case PT_LONG:
        case PT_ERROR:
        case PT_OBJECT:
            // Negative numbers keep their bit pattern: -1 is written as four FF bytes, and the
            // cast in DecodeValue restores it.
            out.Word(static_cast<std::uint32_t>(property.AsLong()));
            break;
        case PT_BOOLEAN:
            out.Word(property.AsBool() ? 1 : 0);
            break;
        case PT_SYSTIME:
            out.Long(property.AsTime());
            break;
        case PT_STRING8:
        case PT_UNICODE:
            // No length or terminator is written, so whoever stores the value has to keep its
            // size; EncodeProperties does so with Counted.
            out.Bytes(property.AsString().data(), property.AsString().size());
            break;
        case PT_BINARY:
            out.Bytes(property.AsBinary().data(), property.AsBinary().size());
            break;
        case PT_MV_LONG:
            for (LONG item : std::get<std::vector<LONG>>(property.value))
                out.Word(static_cast<std::uint32_t>(item));
            break;
        case PT_MV_STRING8:
        case PT_MV_UNICODE:
            for (const auto& item : std::get<std::vector<std::string>>(property.value))
                out.Counted(item.data(), item.size());
            break;
        case PT_MV_BINARY:
            for (const auto& item : std::get<std::vector<Blob>>(property.value))
                out.Counted(item.data(), item.size());
            break;
        default:
            throw MapiFailure(MAPI_E_INVALID_TYPE, "A property of an unknown type was given.");
    }
    return out.Take();
}

Property DecodeValue(ULONG tag, std::span<const BYTE> bytes) {
    Reader in(bytes);
    switch (PROP_TYPE(tag)) {
        case PT_NULL:
        case PT_LONG:
        case PT_ERROR:
        case PT_OBJECT:
            return Property::Long(tag, static_cast<LONG>(in.Word()));
        case PT_BOOLEAN:
            return Property::Bool(tag, in.Word() != 0);
        case PT_SYSTIME:
            return Property::Time(tag, in.Long());
        case PT_STRING8:
        case PT_UNICODE:
            return Property::String(tag, Text(bytes));
        case PT_BINARY:
            return Property::Binary(tag, Blob(bytes.begin(), bytes.end()));
        case PT_MV_LONG: {
            std::vector<LONG> items;
            // The items have no count of their own; it follows from the size, so 12 bytes hold 3
            // numbers.
            for (std::size_t i = 0; i < bytes.size() / 4; ++i)
                items.push_back(static_cast<LONG>(in.Word()));
            return Property{tag, std::move(items)};
        }
        case PT_MV_STRING8:
        case PT_MV_UNICODE: {
            std::vector<std::string> items;
            std::size_t consumed = 0;
            while (consumed < bytes.size()) {
                auto item = in.Counted();
                // Follows the reader's position: 4 bytes of length plus the item. The list "ab",
                // "c" takes 6 and then 5 bytes, so the loop ends at 11. An empty item still
                // advances by 4, and an empty value gives an empty list.
                consumed += 4 + item.size();
                items.push_back(Text(item));
            }
            return Property{tag, std::move(items)};
        }
        case PT_MV_BINARY: {
            std::vector<Blob> items;
            std::size_t consumed = 0;
            while (consumed < bytes.size()) {
                auto item = in.Counted();
                consumed += 4 + item.size();
                items.emplace_back(item.begin(), item.end());
            }
            return Property{tag, std::move(items)};
        }
        default:
            throw MapiFailure(MAPI_E_CORRUPT_STORE, "A stored property has an unknown type.");
    }
}

// A set with one PT_LONG property takes 16 bytes: 4 each for the count, the tag, the length and
// the number.
Blob EncodeProperties(std::span<const Property> properties) {
    Writer out;
    out.Word(static_cast<std::uint32_t>(properties.size()));
    for (const Property& property : properties) {
        out.Word(property.tag);
        Blob value = EncodeValue(property);
        out.Counted(value.data(), value.size());
    }
    return out.Take();
}

std::vector<Property> DecodeProperties(std::span<const BYTE> bytes) {
    Reader in(bytes);
    std::vector<Property> properties;
    std::uint32_t count = in.Word();
    for (std::uint32_t i = 0; i < count; ++i) {
        ULONG tag = in.Word();
        // Counted hands over only this property's bytes, so a damaged value cannot read into the
        // next one. A count larger than the data can fill ends in the exception from Need.
        properties.push_back(DecodeValue(tag, in.Counted()));
    }
    return properties;
}

}  // namespace vl::mapi
