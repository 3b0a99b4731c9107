// The packed section layout, little-endian: the name in UTF-16 with a 16-bit zero, signature,
// version and value count (4 bytes each), one 16-byte record per value (tag, alignment word,
// value), then the data area with each string (and its zero) or byte block padded to a multiple
// of 8. Offsets in the records count from the first record.
#include "edk/packed_section.h"

#include <mapi/errors.h>
#include <mapi/memory.h>
#include <world/text.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace vl::edk {

namespace {

// Converts between an array of property values and one flat block of bytes. Both directions work
// in two passes: the first checks and measures every value, the second copies into a single MAPI
// buffer of exactly the measured size. The passes must therefore agree on types and sizes, and a
// new property type has to be added to both. The PackSection overloads only bring the name to
// UTF-16 and leave the rest to Pack; UnpackSection skips the name and rebuilds the values with
// pointers into its own buffer.
constexpr std::size_t kHeaderSize = 12;  // signature, version, count
constexpr std::size_t kRecordSize = 16;

// Rounds up to a multiple of 8: 0 stays 0, 5 becomes 8, 8 stays 8 and 9 becomes 16.
std::size_t Padded(std::size_t size) {
    return (size + 7) & ~std::size_t{7};
}

// Writing single bytes fixes the order whatever the host's is, and needs no alignment, which a
// name of odd length would break.
void PutDword(BYTE* at, DWORD value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<BYTE>(value >> (8 * i));
}

DWORD GetDword(const BYTE* at) {
    // Each byte is widened before the shift; as an int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<DWORD>(at[0]) | static_cast<DWORD>(at[1]) << 8 |
           static_cast<DWORD>(at[2]) << 16 | static_cast<DWORD>(at[3]) << 24;
}

// The bytes a value puts into the data area before padding; a refusal as its result code.
HRESULT DataSizeOf(const SPropValue& value, std::size_t& size) {
    ULONG tag = value.ulPropTag;
    ULONG type = PROP_TYPE(tag);
    // Property id 0xFFFF is refused, and the null id and the null type are accepted only together.
    if (tag >= 0xFFFF0000u || (PROP_ID(tag) == PROP_ID_NULL) != (type == PT_NULL))
        return MAPI_E_INVALID_PARAMETER;
    // Types of fixed size fit into the record's 8-byte value field and add nothing to the data
    // area.
    size = 0;
    switch (type) {
        case PT_NULL:
        case PT_LONG:
        case PT_BOOLEAN:
        case PT_SYSTIME:
            return S_OK;
        case PT_STRING8:
            if (!value.Value.lpszA)
                return MAPI_E_INVALID_PARAMETER;
            // The zero is stored too, so an empty string still takes one byte, padded to 8.
            size = std::strlen(value.Value.lpszA) + 1;
            return S_OK;
        case PT_BINARY:
            if (value.Value.bin.cb && !value.Value.bin.lpb)
                return MAPI_E_INVALID_PARAMETER;
            size = value.Value.bin.cb;
            return S_OK;
        default:
            return MAPI_E_INVALID_TYPE;
    }
}

HRESULT Pack(std::u16string_view name, ULONG valueCount, const SPropValue* values,
             ULONG* packedSize, LPBYTE* packed) {
    // The outputs are cleared before anything else can fail and set only at the end, so a failure
    // leaves 0 and null. On success the caller owns the buffer and frees it with MAPIFreeBuffer.
    if (!packedSize || !packed)
        return MAPI_E_INVALID_PARAMETER;
    *packedSize = 0;
    *packed = nullptr;
    if (name.empty() || (valueCount && !values))
        return MAPI_E_INVALID_PARAMETER;
    std::size_t nameSize = 2 * (name.size() + 1);
    std::size_t dataSize = 0;
    // Kept for the second pass, so that copying uses the very sizes that were added up here.
    std::vector<std::size_t> sizes(valueCount);
    for (ULONG i = 0; i < valueCount; ++i) {
        if (HRESULT hr = DataSizeOf(values[i], sizes[i]); hr != S_OK)
            return hr;
        dataSize += Padded(sizes[i]);
    }
    // Name "AB" and one string "hello" take 6 + 12 + 16 + 8 = 42 bytes. The 64-bit arithmetic
    // keeps the record product from wrapping where size_t has 32 bits.
    std::uint64_t total =
        std::uint64_t{nameSize} + kHeaderSize + std::uint64_t{kRecordSize} * valueCount + dataSize;
    if (total >= std::numeric_limits<ULONG>::max())
        return MAPI_E_NOT_ENOUGH_MEMORY;
    void* buffer = nullptr;
    if (SCODE sc = MAPIAllocateBuffer(static_cast<ULONG>(total), &buffer); sc != S_OK)
        return sc;
    // The buffer comes zeroed: the name's terminator, unused value bytes and padding stay 0.
    auto* out = static_cast<BYTE*>(buffer);
    for (std::size_t i = 0; i < name.size(); ++i) {
        out[2 * i] = static_cast<BYTE>(name[i]);
        out[2 * i + 1] = static_cast<BYTE>(name[i] >> 8);
    }
    BYTE* header = out + nameSize;
    PutDword(header, kSectionSignature);
    PutDword(header + 4, kSectionVersion);
    PutDword(header + 8, valueCount);
    BYTE* records = header + kHeaderSize;
    // The data area follows the last record, so with two values the first data offset is 32.
    std::size_t dataOffset = kRecordSize * valueCount;
    for (ULONG i = 0; i < valueCount; ++i) {
        const SPropValue& value = values[i];
        BYTE* record = records + kRecordSize * i;
        PutDword(record, value.ulPropTag);
        PutDword(record + 4, value.dwAlignPad);
        BYTE* field = record + 8;
        switch (PROP_TYPE(value.ulPropTag)) {
            case PT_LONG:
                PutDword(field, static_cast<DWORD>(value.Value.l));
                break;
            case PT_BOOLEAN:
                // Two bytes are written; the other six of the field stay 0.
                field[0] = static_cast<BYTE>(value.Value.b);
                field[1] = static_cast<BYTE>(value.Value.b >> 8);
                break;
            case PT_SYSTIME:
                PutDword(field, value.Value.ft.dwLowDateTime);
                PutDword(field + 4, value.Value.ft.dwHighDateTime);
                break;
            case PT_STRING8:
                // No length is stored: the reader finds the end of the string by its zero.
                PutDword(field, static_cast<DWORD>(dataOffset));
                std::memcpy(records + dataOffset, value.Value.lpszA, sizes[i]);
                // Advances by the padded size, just as the total was summed, so the last block
                // ends at the end of the buffer.
                dataOffset += Padded(sizes[i]);
                break;
            case PT_BINARY:
                PutDword(field, value.Value.bin.cb);
                // An empty block still records the current offset, which may be the very end of
                // the data area; UnpackSection accepts that for size 0.
                PutDword(field + 4, static_cast<DWORD>(dataOffset));
                if (sizes[i])
                    std::memcpy(records + dataOffset, value.Value.bin.lpb, sizes[i]);
                dataOffset += Padded(sizes[i]);
                break;
            default:  // PT_NULL: nothing but zeros
                break;
        }
    }
    *packedSize = static_cast<ULONG>(total);
    *packed = out;
    return S_OK;
}

}  // namespace

HRESULT PackSection(LPCSTR sectionName, ULONG valueCount, const SPropValue* values,
                    ULONG* packedSize, LPBYTE* packed) {
    // A null name becomes an empty one, which Pack refuses. The converted text has to outlive the
    // call because Pack only gets a view of it.
    std::u16string name = sectionName ? world::Utf8ToUtf16(sectionName) : std::u16string();
    return Pack(name, valueCount, values, packedSize, packed);
}

HRESULT PackSection(LPCWSTR sectionName, ULONG valueCount, const SPropValue* values,
                    ULONG* packedSize, LPBYTE* packed) {
    return Pack(sectionName ? std::u16string_view(sectionName) : std::u16string_view(), valueCount,
                values, packedSize, packed);
}

// Array, strings and byte blocks share one allocation, so a single MAPIFreeBuffer on the array
// releases them all and none of the inner pointers may be freed alone.
HRESULT UnpackSection(const BYTE* packed, ULONG packedSize, ULONG* valueCount,
                      LPSPropValue* values) {
    if (!valueCount || !values || (packedSize && !packed))
        return MAPI_E_INVALID_PARAMETER;
    *valueCount = 0;
    *values = nullptr;
    std::size_t nameEnd = 0;
    // Moves by whole 16-bit units, so the zero high byte of a letter such as 41 00 doesn't end the
    // name; only a unit of two zeros does.
    for (bool ended = false; !ended;) {
        if (nameEnd + 2 > packedSize)
            return MAPI_E_CALL_FAILED;
        ended = packed[nameEnd] == 0 && packed[nameEnd + 1] == 0;
        nameEnd += 2;
    }
    // The loop leaves nameEnd at most packedSize, so the subtraction can't wrap.
    if (packedSize - nameEnd < kHeaderSize)
        return MAPI_E_CALL_FAILED;
    const BYTE* header = packed + nameEnd;
    if (GetDword(header) != kSectionSignature)
        return MAPI_E_CALL_FAILED;
    if (GetDword(header + 4) != kSectionVersion)
        return MAPI_E_VERSION;
    ULONG count = GetDword(header + 8);
    const BYTE* records = header + kHeaderSize;
    std::size_t available = packedSize - nameEnd - kHeaderSize;
    // Checked in 64 bits because the count comes from the input: 0x10000000 records would be 0
    // bytes in 32 bits. Once this holds, every record can be read.
    if (std::uint64_t{kRecordSize} * count > available)
        return MAPI_E_CALL_FAILED;
    // A section without values succeeds and leaves the values pointer null, so there is nothing to
    // free.
    if (count == 0)
        return S_OK;

    // First the records are checked against the bytes present and the copies measured.
    std::size_t dataSize = 0;
    for (ULONG i = 0; i < count; ++i) {
        const BYTE* record = records + kRecordSize * i;
        switch (PROP_TYPE(GetDword(record))) {
            case PT_NULL:
            case PT_LONG:
            case PT_BOOLEAN:
            case PT_SYSTIME:
                break;
            case PT_STRING8: {
                std::size_t offset = GetDword(record + 8);
                if (offset >= available)
                    return MAPI_E_CALL_FAILED;
                // The search stops at the end of the input, so a string whose zero is missing
                // fails here and the strlen of the second pass stays within bounds.
                const void* zero = std::memchr(records + offset, 0, available - offset);
                if (!zero)
                    return MAPI_E_CALL_FAILED;
                dataSize += static_cast<const BYTE*>(zero) - (records + offset) + 1;
                break;
            }
            case PT_BINARY: {
                std::uint64_t size = GetDword(record + 8);
                std::uint64_t offset = GetDword(record + 12);
                // In 32 bits, offset 0xFFFFFFF0 and size 0x20 would add up to 0x10 and pass; the
                // 64-bit sum doesn't wrap.
                if (offset + size > available)
                    return MAPI_E_CALL_FAILED;
                dataSize += static_cast<std::size_t>(size);
                break;
            }
            default:
                // One unknown type fails the whole section, which leaves PT_NULL as the only type
                // for the default of the second pass.
                return MAPI_E_CALL_FAILED;
        }
    }
    // The copies are packed without padding. Records that point at the same bytes are counted
    // separately, as each gets its own copy.
    std::uint64_t total = std::uint64_t{sizeof(SPropValue)} * count + dataSize;
    if (total >= std::numeric_limits<ULONG>::max())
        return MAPI_E_NOT_ENOUGH_MEMORY;
    void* buffer = nullptr;
    if (SCODE sc = MAPIAllocateBuffer(static_cast<ULONG>(total), &buffer); sc != S_OK)
        return sc;
    auto* out = static_cast<SPropValue*>(buffer);
    // Strings and bytes need no alignment, so they can follow the array directly.
    auto* data = reinterpret_cast<BYTE*>(out + count);
    for (ULONG i = 0; i < count; ++i) {
        const BYTE* record = records + kRecordSize * i;
        const BYTE* field = record + 8;
        SPropValue& value = out[i];
        value.ulPropTag = GetDword(record);
        value.dwAlignPad = GetDword(record + 4);
        switch (PROP_TYPE(value.ulPropTag)) {
            case PT_LONG:
                value.Value.l = static_cast<LONG>(GetDword(field));
                break;
            case PT_BOOLEAN:
                value.Value.b = static_cast<USHORT>(field[0] | field[1] << 8);
                break;
            case PT_SYSTIME:
                value.Value.ft = {GetDword(field), GetDword(field + 4)};
                break;
            case PT_STRING8: {
                const BYTE* text = records + GetDword(field);
                std::size_t size = std::strlen(reinterpret_cast<const char*>(text)) + 1;
                std::memcpy(data, text, size);
                value.Value.lpszA = reinterpret_cast<LPSTR>(data);
                data += size;
                break;
            }
            case PT_BINARY: {
                ULONG size = GetDword(field);
                if (size)
                    std::memcpy(data, records + GetDword(field + 4), size);
                // An empty block gets a non-null pointer to where the next copy goes; with size 0
                // it must not be read.
                value.Value.bin = {size, data};
                data += size;
                break;
            }
            default:  // PT_NULL
                break;
        }
    }
    *valueCount = count;
    *values = out;
    return S_OK;
}

}  // namespace vl::edk
