// Packed extension-data sections: the byte layout, the round trip and the refusals.
#include "edk/packed_section.h"
#include "edk/wide_text.h"

#include <mapi/memory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vl::edk {
namespace {

// MAPI buffers must go back through MAPIFreeBuffer, not delete. unique_ptr calls this only for a
// non-null pointer, so a Buffer may hold the null result of a refused call.
struct FreeWithMapi {
    void operator()(void* buffer) const { MAPIFreeBuffer(buffer); }
};
template <typename T>
using Buffer = std::unique_ptr<T, FreeWithMapi>;
using Bytes = std::vector<BYTE>;

// The braces zero dwAlignPad, which is packed into the record's second word. The byte comparisons
// below rely on it being 0 unless a test sets it.
SPropValue Value(ULONG tag) {
    SPropValue value{};
    value.ulPropTag = tag;
    return value;
}
// Keeps only the pointer, so the text must outlive the value. The cast is there because lpszA is
// not const.
SPropValue Text(ULONG tag, const char* text) {
    SPropValue value = Value(tag);
    value.Value.lpszA = const_cast<LPSTR>(text);
    return value;
}
SPropValue Long(ULONG tag, LONG number) {
    SPropValue value = Value(tag);
    value.Value.l = number;
    return value;
}
SPropValue Bool(ULONG tag, USHORT flag) {
    SPropValue value = Value(tag);
    value.Value.b = flag;
    return value;
}
// Size and pointer are set independently and nothing is copied, which lets a test pair a size of 4
// with a null pointer.
SPropValue Binary(ULONG tag, ULONG size, BYTE* bytes) {
    SPropValue value = Value(tag);
    value.Value.bin = {size, bytes};
    return value;
}

// Appends the low byte first whatever the host's byte order: 0x6800001E becomes 1E 00 00 68.
void PutDword(Bytes& bytes, DWORD value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// Each test must free what it receives. Buffers local to a test body are destroyed before TearDown
// runs, so the live count has to be back at its SetUp value by then.
class Sections : public ::testing::Test {
protected:
    void SetUp() override { m_buffers = mapi::LiveBufferCount(); }
    void TearDown() override { EXPECT_EQ(mapi::LiveBufferCount(), m_buffers); }

    // The packed bytes, or an empty vector with the failure in m_result.
    Bytes Pack(const std::vector<SPropValue>& values, const char* name = "VLDATA") {
        ULONG size = 0;
        LPBYTE raw = nullptr;
        m_result = PackSection(name, static_cast<ULONG>(values.size()), values.data(), &size, &raw);
        // Owns the result before the check below, so both return paths free it.
        Buffer<BYTE> packed(raw);
        if (m_result != S_OK)
            return {};
        // Copies the bytes out, because the MAPI buffer is freed on return.
        return Bytes(raw, raw + size);
    }

    // The values of an unpacked section in one MAPI buffer, with their count in m_count.
    Buffer<SPropValue> Unpack(const Bytes& bytes) {
        LPSPropValue values = nullptr;
        // A value no test expects, so a count of 0 after a refusal must have been written by
        // UnpackSection.
        m_count = 99;
        m_result = UnpackSection(bytes.data(), static_cast<ULONG>(bytes.size()), &m_count, &values);
        // The strings and byte blocks lie in this same buffer, so pointers inside the values are
        // valid only while the caller keeps it.
        return Buffer<SPropValue>(values);
    }

    HRESULT m_result = S_OK;
    ULONG m_count = 0;
    std::size_t m_buffers = 0;
};

// The size is 14 bytes of name, 12 of header, 16 for one record and 32 for the string, whose 31
// bytes with the zero are padded to a multiple of 8: 14 + 12 + 16 + 32 = 74.
TEST_F(Sections, OneThirtyCharacterStringPacksIntoSeventyFourBytes) {
    std::string permissions(30, '1');
    Bytes packed = Pack({Text(0x6800001E, permissions.c_str())});
    ASSERT_EQ(m_result, S_OK);
    ASSERT_EQ(packed.size(), 74u);

    Bytes expected;
    // Each ASCII character becomes one UTF-16 unit, low byte first, so six characters take 12
    // bytes.
    for (char c : std::string("VLDATA")) {
        expected.push_back(static_cast<BYTE>(c));
        expected.push_back(0);
    }
    expected.insert(expected.end(), {0, 0});  // the name's 16-bit zero ends at byte 13
    PutDword(expected, 0x10101010);           // signature at 14
    PutDword(expected, 1);                    // version at 18
    PutDword(expected, 1);                    // count at 22
    PutDword(expected, 0x6800001E);           // first record at 26
    PutDword(expected, 0);
    // Offsets count from the first record, not from the start of the section: 16 here means byte
    // 26 + 16 = 42.
    PutDword(expected, 16);  // the string follows the one record
    PutDword(expected, 0);
    expected.insert(expected.end(), permissions.begin(), permissions.end());
    expected.push_back(0);
    ASSERT_EQ(expected.size(), 73u);
    // The 74th byte pads the string's 31 bytes to 32; its value is not defined.
    EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 73), expected);
}

TEST_F(Sections, EachTypeHasItsValueFieldAndDataBlock) {
    // Nine bytes, one more than a block of 8, so the padding has to reach 16.
    BYTE blob[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    SPropValue time = Value(0x68030040);
    time.Value.ft = {0x11223344, 0x55667788};
    SPropValue padded = Long(0x68050003, -2);
    // A value that is easy to spot, to show that this word reaches the record. It appears as BE BA
    // FE CA in record 5.
    padded.dwAlignPad = 0xCAFEBABE;
    Bytes packed = Pack({Long(0x68000003, 0x01020304), Bool(0x6801000B, 1), Text(0x6802001E, "abc"),
                         time, Binary(0x68040102, sizeof blob, blob), padded, Value(PT_NULL)},
                        "X");
    ASSERT_EQ(m_result, S_OK);
    // Name (4), header (12), 7 records (112), "abc\0" padded to 8, 9 bytes padded to 16.
    ASSERT_EQ(packed.size(), 4u + 12 + 112 + 8 + 16);
    // "X" and its zero take 4 bytes in UTF-16 and the header takes 12, so the records start at 16.
    const BYTE* records = packed.data() + 16;
    // Each record holds the tag, the alignment word and 8 bytes of value. A string stores its
    // offset and then 0; binary stores its size and then its offset. Seven records fill 7 * 16 =
    // 112 bytes, so "abc" lies at 112 and the blob at 112 + 8 = 120.
    struct Case {
        int record;
        Bytes bytes;
    } cases[] = {
        {0, {0x03, 0, 0, 0x68, 0, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0}},
        {1, {0x0B, 0, 1, 0x68, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {2, {0x1E, 0, 2, 0x68, 0, 0, 0, 0, 112, 0, 0, 0, 0, 0, 0, 0}},
        {3, {0x40, 0, 3, 0x68, 0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}},
        {4, {0x02, 0x01, 4, 0x68, 0, 0, 0, 0, 9, 0, 0, 0, 120, 0, 0, 0}},
        {5, {0x03, 0, 5, 0x68, 0xBE, 0xBA, 0xFE, 0xCA, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {6, {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bytes(records + 16 * c.record, records + 16 * c.record + 16), c.bytes)
            << "record " << c.record;
    // Comparing four bytes includes the string's zero.
    EXPECT_EQ(std::memcmp(records + 112, "abc", 4), 0);
    EXPECT_EQ(std::memcmp(records + 120, blob, sizeof blob), 0);
}

TEST_F(Sections, UnpackingGivesBackTheValuesInOneBuffer) {
    BYTE blob[] = {0xDE, 0xAD, 0xBE, 0xEF};
    SPropValue time = Value(0x68030040);
    time.Value.ft = {7, 8};
    SPropValue padded = Text(0x6805001E, "");
    padded.dwAlignPad = 42;
    std::vector<SPropValue> values = {Long(0x68000003, -5),
                                      Bool(0x6801000B, 1),
                                      Text(0x6802001E, "Authorizer"),
                                      time,
                                      Binary(0x68040102, sizeof blob, blob),
                                      padded,
                                      Binary(0x68060102, 0, nullptr)};
    Bytes packed = Pack(values);
    ASSERT_EQ(m_result, S_OK);
    // Pack has already freed its own buffer, so any increase after this point comes from
    // unpacking.
    std::size_t before = mapi::LiveBufferCount();
    Buffer<SPropValue> unpacked = Unpack(packed);
    ASSERT_EQ(m_result, S_OK);
    EXPECT_EQ(mapi::LiveBufferCount(), before + 1) << "values and data share one buffer";
    // Must stop the test on a mismatch, since the checks below index the values up to 6.
    ASSERT_EQ(m_count, values.size());
    const SPropValue* out = unpacked.get();
    for (ULONG i = 0; i < m_count; ++i)
        EXPECT_EQ(out[i].ulPropTag, values[i].ulPropTag) << i;
    EXPECT_EQ(out[0].Value.l, -5);
    EXPECT_EQ(out[1].Value.b, 1);
    EXPECT_STREQ(out[2].Value.lpszA, "Authorizer");
    EXPECT_EQ(out[3].Value.ft.dwLowDateTime, 7u);
    EXPECT_EQ(out[3].Value.ft.dwHighDateTime, 8u);
    // Fatal on a wrong size, so that the comparison below reads no more than the block holds.
    ASSERT_EQ(out[4].Value.bin.cb, sizeof blob);
    EXPECT_EQ(std::memcmp(out[4].Value.bin.lpb, blob, sizeof blob), 0);
    EXPECT_STREQ(out[5].Value.lpszA, "");
    EXPECT_EQ(out[5].dwAlignPad, 42u) << "the alignment word is copied as given";
    // Only the size is checked for empty binary data; the pointer is left open.
    EXPECT_EQ(out[6].Value.bin.cb, 0u);
}

// The section is just the 14-byte name and the 12-byte header. Unpacking it succeeds with a null
// pointer, so a null result alone does not mean failure: the HRESULT decides.
TEST_F(Sections, ASectionWithoutValuesUnpacksToNone) {
    Bytes packed = Pack({});
    ASSERT_EQ(m_result, S_OK);
    EXPECT_EQ(packed.size(), 14u + 12);
    Buffer<SPropValue> unpacked = Unpack(packed);
    EXPECT_EQ(m_result, S_OK);
    EXPECT_EQ(m_count, 0u);
    EXPECT_EQ(unpacked, nullptr);
}

TEST_F(Sections, PackingRefusesBadTagsAndUnreadableValues) {
    BYTE byte = 0;
    // Identifiers 1 to 0xFFFE are open to ordinary types, while 0 goes only with PT_NULL. Binary
    // data may have a null pointer only when its size is 0. An unsupported type has its own code,
    // MAPI_E_INVALID_TYPE, apart from the parameter error of the other refusals.
    struct Case {
        const char* what;
        SPropValue value;
        HRESULT result;
    } cases[] = {
        {"tag 0xFFFF0000", Value(0xFFFF0000), MAPI_E_INVALID_PARAMETER},
        {"tag above 0xFFFF0000", Long(0xFFFF0003, 1), MAPI_E_INVALID_PARAMETER},
        {"identifier 0", Long(PROP_TAG(PT_LONG, 0), 1), MAPI_E_INVALID_PARAMETER},
        {"PT_NULL with an identifier", Value(PROP_TAG(PT_NULL, 1)), MAPI_E_INVALID_PARAMETER},
        {"string without text", Text(0x6800001E, nullptr), MAPI_E_INVALID_PARAMETER},
        {"bytes without a pointer", Binary(0x68000102, 4, nullptr), MAPI_E_INVALID_PARAMETER},
        {"a type the layout does not carry", Value(PROP_TAG(PT_UNICODE, 0x6800)),
         MAPI_E_INVALID_TYPE},
        {"PT_NULL with identifier 0", Value(PT_NULL), S_OK},
        {"the highest identifier", Long(0xFFFE0003, 1), S_OK},
        {"no bytes", Binary(0x68000102, 0, nullptr), S_OK},
        {"bytes", Binary(0x68000102, 1, &byte), S_OK},
    };
    for (const Case& c : cases) {
        // The value under test comes second, after a good one, so the check has to go past the
        // first record.
        Pack({Long(0x68000003, 1), c.value});
        EXPECT_EQ(m_result, c.result) << c.what;
    }
}

TEST_F(Sections, PackingNeedsANameAndItsPlaces) {
    SPropValue value = Long(0x68000003, 1);
    Pack({value}, "");
    EXPECT_EQ(m_result, MAPI_E_INVALID_PARAMETER);
    // Size and pointer start with junk, so the 0 and null expected below show that a refused call
    // clears both. The pointer refers to a local variable and must not be given to a Buffer.
    ULONG size = 5;
    LPBYTE packed = reinterpret_cast<LPBYTE>(&size);
    // PackSection takes narrow and wide names, so a bare nullptr would not select an overload; the
    // cast does.
    EXPECT_EQ(PackSection(static_cast<LPCSTR>(nullptr), 1, &value, &size, &packed),
              MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(packed, nullptr);
    EXPECT_EQ(PackSection("VLDATA", 1, nullptr, &size, &packed), MAPI_E_INVALID_PARAMETER);
}

TEST_F(Sections, AWideNamePacksAsItsNarrowForm) {
    std::vector<SPropValue> values = {Text(0x6802001E, "Größe"), Long(0x68070003, 365)};
    Bytes narrow = Pack(values, "Größe");
    // Fatal because Pack returns an empty vector on failure, and narrow[4] is read below.
    ASSERT_EQ(m_result, S_OK);
    ULONG size = 0;
    LPBYTE raw = nullptr;
    ASSERT_EQ(PackSection(u"Größe", 2, values.data(), &size, &raw), S_OK);
    Buffer<BYTE> wide(raw);
    EXPECT_EQ(Bytes(raw, raw + size), narrow);
    // "ö" is the third UTF-16 unit, at bytes 4 and 5, and U+00F6 puts F6 first.
    EXPECT_EQ(narrow[4], 0xF6) << "the name is UTF-16, not UTF-8";
}

TEST_F(Sections, UnpackingRefusesBadAndShortSections) {
    BYTE blob[] = {1, 2, 3};
    // Two records take 32 bytes, so the string is at offset 32 and the binary data at 40. With
    // both blocks padded to 8, the section has 26 + 32 + 8 + 8 = 74 bytes.
    const Bytes good = Pack({Text(0x6802001E, "text"), Binary(0x68040102, sizeof blob, blob)});
    ASSERT_EQ(m_result, S_OK);
    constexpr std::size_t kHeader = 14;  // after "VLDATA" and its zero
    constexpr std::size_t kRecords = kHeader + 12;
    constexpr std::size_t kDataEnd = kRecords + 32 + 8 + 3;  // "text" and its zero padded to 8
    // Overwrites four bytes of a copy, low byte first, so each case differs from the good section
    // in one field.
    auto changed = [&](std::size_t at, DWORD value) {
        Bytes bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<BYTE>(value >> (8 * i));
        return bytes;
    };
    // After the header 48 bytes remain, so a count of 4 fails because it needs 64. The huge count
    // guards the multiplication: 0x10000001 * 16 wraps to 16 in 32 bits and would pass for one
    // record. A size of 30 at offset 40 ends at 70, beyond the 48.
    struct Case {
        const char* what;
        Bytes bytes;
        HRESULT result;
    } cases[] = {
        {"bad signature", changed(kHeader, 0x10101011), MAPI_E_CALL_FAILED},
        {"version 2", changed(kHeader + 4, 2), MAPI_E_VERSION},
        {"version 0", changed(kHeader + 4, 0), MAPI_E_VERSION},
        {"more records than bytes", changed(kHeader + 8, 4), MAPI_E_CALL_FAILED},
        {"a huge count", changed(kHeader + 8, 0x10000001), MAPI_E_CALL_FAILED},
        {"string offset past the end", changed(kRecords + 8, 1000), MAPI_E_CALL_FAILED},
        {"string without its zero", Bytes(good.begin(), good.begin() + kRecords + 32 + 4),
         MAPI_E_CALL_FAILED},
        {"bytes past the end", changed(kRecords + 16 + 8, 30), MAPI_E_CALL_FAILED},
        {"byte offset past the end", changed(kRecords + 16 + 12, 0xFFFFFFF0), MAPI_E_CALL_FAILED},
        {"a type the layout does not carry", changed(kRecords, 0x6802001F), MAPI_E_CALL_FAILED},
        {"name without its zero", Bytes(good.begin(), good.begin() + 12), MAPI_E_CALL_FAILED},
        {"nothing", Bytes{}, MAPI_E_CALL_FAILED},
    };
    for (const Case& c : cases) {
        Buffer<SPropValue> values = Unpack(c.bytes);
        EXPECT_EQ(m_result, c.result) << c.what;
        EXPECT_EQ(m_count, 0u) << c.what;
        EXPECT_EQ(values, nullptr) << c.what;
    }
    // Every section cut short before its data ends is refused; the bytes after the last block
    // are padding.
    for (std::size_t size = 0; size < kDataEnd; ++size) {
        Buffer<SPropValue> values = Unpack(Bytes(good.begin(), good.begin() + size));
        // Any failure code will do, as the cut may fall in the name, header, records or data;
        // failing HRESULTs are negative.
        EXPECT_LT(m_result, 0) << "cut at " << size;
    }
    // Keeps 69 of the 74 bytes, dropping only the five that pad the binary block.
    Buffer<SPropValue> values = Unpack(Bytes(good.begin(), good.begin() + kDataEnd));
    EXPECT_EQ(m_result, S_OK) << "the padding of the last block may be missing";
}

TEST(WideText, ANameBecomesUtf16InAMapiBuffer) {
    std::size_t before = mapi::LiveBufferCount();
    LPWSTR raw = nullptr;
    ASSERT_EQ(ConvertToWide("VLDATA", &raw), S_OK);
    Buffer<WCHAR> wide(raw);
    EXPECT_EQ(std::u16string(raw), u"VLDATA");
    EXPECT_EQ(mapi::LiveBufferCount(), before + 1);

    ASSERT_EQ(ConvertToWide("Größe", &raw), S_OK);
    // Frees the previous text; raw already points to the new one.
    wide.reset(raw);
    EXPECT_EQ(std::u16string(raw), u"Größe");

    // Empty text is valid and gives a buffer holding just the zero, unlike the null pointer
    // refused below.
    ASSERT_EQ(ConvertToWide("", &raw), S_OK);
    wide.reset(raw);
    EXPECT_EQ(raw[0], u'\0');

    EXPECT_EQ(ConvertToWide(nullptr, &raw), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(raw, nullptr);
    // Still owns the buffer of the empty text, which must go before the final count.
    wide.reset();
    EXPECT_EQ(mapi::LiveBufferCount(), before);
}

}  // namespace
}  // namespace vl::edk
