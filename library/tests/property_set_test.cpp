/*
 * Checks a set of MAPI properties through each of its forms: items added one by one, an array of
 * SPropValue, a packed binary section and an MFC archive. Most tests send values into one form and
 * compare what comes back, using the shared sample values or an archive with a nested set. In the
 * tests that read the value array, ToPropValues is called before GetValueCount, because the count
 * describes the last conversion and not the items in the set. The packing tests also watch the
 * number of live MAPI buffers.
 */
#include "library/property_set.h"

#include "library/error_text.h"

#include <edk/packed_section.h>
#include <mapi/memory.h>
#include <mapi/property_tags.h>
#include <mfc/archive.h>
#include <mfc/mem_file.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vl::library {
namespace {

// 2026-03-01 12:00:00 UTC as a calendar time and as a FILETIME.
constexpr std::time_t kNoonUtc = 1772366400;
// A FILETIME counts steps of 100 nanoseconds from 1601, which lies 11644473600 seconds before
// 1970: (1772366400 + 11644473600) * 10000000 gives this value.
constexpr ULONGLONG kNoonUtcTicks = 134168400000000000ULL;

FILETIME FileTimeOf(ULONGLONG ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Runs the given function on a storing archive over memory and returns the bytes it wrote. The
// archive is closed before the length is taken, because it buffers its output and the file would
// otherwise look too short.
std::vector<BYTE> Stored(const std::function<void(CArchive&)>& store) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        store(ar);
        ar.Close();
    }
    std::vector<BYTE> bytes(file.GetLength());
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

// Counterpart of Stored: fills a memory file, rewinds it and lets the object read itself. An
// archive exception passes through to the caller.
void Load(CObject& object, const std::vector<BYTE>& bytes) {
    CMemFile file;
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    object.Serialize(ar);
}

// A set that holds a nested one, which only an archive can bring in: a long (id 1), a nested
// set with one string (id 2), a boolean (id 3).
std::vector<BYTE> ArchiveWithNestedSet() {
    return Stored([](CArchive& ar) {
        // The leading count covers only the outer items, with the nested set as one of them. That
        // set then brings its own count of 1.
        ar << DWORD{3} << DWORD{PROP_TAG(PT_LONG, 1)} << LONG{5};
        ar << DWORD{PROP_TAG(kNestedSetType, 2)} << DWORD{1} << DWORD{PROP_TAG(PT_STRING8, 9)}
           << CString("inner");
        ar << DWORD{PROP_TAG(PT_BOOLEAN, 3)} << LONG{1};
    });
}

// TZ for the length of a test, so that local time differs from UTC.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        // The old value is copied before setenv, which may make the pointer from getenv invalid.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        // A variable that was not set before is removed again, since an empty TZ is not the same
        // as none.
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        // The C library has to be told to read TZ again, here as in the constructor.
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

// Values of each type the set converts, kept alive for SetFromPropValues.
class SampleValues {
public:
    // The string and binary entries point into this object's own members, so it must outlive every
    // use of the array, and a copy would still point into the original.
    SampleValues() {
        m_values.resize(5);
        m_values[0].ulPropTag = PROP_TAG(PT_LONG, 0x6801);
        m_values[0].Value.l = -42;
        m_values[1].ulPropTag = PROP_TAG(PT_BOOLEAN, 0x6802);
        // All 16 bits are set, so a boolean reduced to 1 on the way would be noticed.
        m_values[1].Value.b = 0xFFFF;
        m_values[2].ulPropTag = PROP_TAG(PT_STRING8, 0x6803);
        m_values[2].Value.lpszA = m_text.data();
        m_values[3].ulPropTag = PROP_TAG(PT_SYSTIME, 0x6804);
        m_values[3].Value.ft = FileTimeOf(kNoonUtcTicks);
        m_values[4].ulPropTag = PROP_TAG(PT_BINARY, 0x6805);
        m_values[4].Value.bin = {static_cast<ULONG>(m_bytes.size()), m_bytes.data()};
    }
    std::vector<SPropValue>& Values() { return m_values; }

private:
    std::string m_text = "Jane Roe";
    // The zero byte at the front shows that binary data goes by its length and does not end at a
    // zero.
    std::vector<BYTE> m_bytes = {0x00, 0x0A, 0xFF};
    std::vector<SPropValue> m_values;
};

// The length of the actual array is not known here, so callers check the count beforehand. Values
// are compared by the union member their tag selects, and text and binary by content, because the
// pointers differ.
void ExpectSameValues(const SPropValue* actual, const std::vector<SPropValue>& expected) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const SPropValue& a = actual[i];
        const SPropValue& e = expected[i];
        ASSERT_EQ(a.ulPropTag, e.ulPropTag);
        EXPECT_EQ(a.dwAlignPad, 0u);
        switch (PROP_TYPE(e.ulPropTag)) {
            case PT_LONG:
                EXPECT_EQ(a.Value.l, e.Value.l);
                break;
            case PT_BOOLEAN:
                EXPECT_EQ(a.Value.b, e.Value.b);
                break;
            case PT_STRING8:
                EXPECT_STREQ(a.Value.lpszA, e.Value.lpszA);
                break;
            case PT_SYSTIME:
                EXPECT_EQ(a.Value.ft.dwLowDateTime, e.Value.ft.dwLowDateTime);
                EXPECT_EQ(a.Value.ft.dwHighDateTime, e.Value.ft.dwHighDateTime);
                break;
            case PT_BINARY:
                ASSERT_EQ(a.Value.bin.cb, e.Value.bin.cb);
                EXPECT_EQ(std::memcmp(a.Value.bin.lpb, e.Value.bin.lpb, e.Value.bin.cb), 0);
                break;
        }
    }
}

TEST(PropertySetAdd, TagsAreTheIdentifierTimes65536PlusTheType) {
    CPropertySet set;
    EXPECT_TRUE(set.AddString("text", 0x6800));
    EXPECT_TRUE(set.AddLong(7, 0x6807));
    EXPECT_TRUE(set.AddBool(TRUE, 0x6808));
    LPSPropValue values = set.ToPropValues();
    ASSERT_EQ(set.GetValueCount(), 3u);
    // For example, 0x6800 * 65536 + 0x1E, the type of an 8-bit string, gives 0x6800001E.
    EXPECT_EQ(values[0].ulPropTag, 0x6800001Eu);
    EXPECT_STREQ(values[0].Value.lpszA, "text");
    EXPECT_EQ(values[1].ulPropTag, 0x68070003u);
    EXPECT_EQ(values[1].Value.l, 7);
    EXPECT_EQ(values[2].ulPropTag, 0x6808000Bu);
    EXPECT_EQ(values[2].Value.b, 1);
}

TEST(PropertySetAdd, AnIdentifierAddedTwiceKeepsBothAndLookupsFindTheFirst) {
    CPropertySet set;
    set.AddString("first", 0x3001);
    set.AddString("second", 0x3001);
    // Adding never replaces an item, so a repeated identifier makes the set grow, and the later
    // item is out of reach for lookups by identifier.
    EXPECT_EQ(set.GetSize(), 2);
    std::string text;
    EXPECT_TRUE(set.GetString(0x3001, text));
    EXPECT_EQ(text, "first");
    int index = -1;
    EXPECT_TRUE(set.Find(0x3001, index));
    EXPECT_EQ(index, 0);
}

TEST(PropertySetLookup, AMissingIdentifierFailsWithTheLocateText) {
    CPropertySet set;
    set.AddLong(1, 0x6807);
    // The output variables start with recognisable values, because a failed lookup must leave them
    // alone.
    std::string text = "unchanged";
    LONG number = 99;
    ULONG length = 5;
    const BYTE* bytes = nullptr;
    int index = -1;
    EXPECT_FALSE(set.Find(0x6800, index));
    EXPECT_FALSE(set.GetString(0x6800, text));
    EXPECT_FALSE(set.GetLong(0x6800, number));
    EXPECT_FALSE(set.GetBinary(0x6800, length, bytes));
    EXPECT_EQ(set.GetErrorText(), "Could not locate a specified property.");
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(number, 99);
    EXPECT_EQ(index, -1);
}

TEST(PropertySetLookup, AFullTagIsNoIdentifier) {
    CPropertySet set;
    // The two identifiers are the lower and upper halves of the tag 0x3003001E. A lookup that cut
    // the tag down to either half would find an item.
    set.AddString("x", 0x001E);
    set.AddString("y", 0x3003);
    int index = -1;
    EXPECT_FALSE(set.Find(PR_EMAIL_ADDRESS, index));
}

TEST(PropertySetLookup, TypesAreNotCheckedSoAnotherTypeGivesTheEmptyMember) {
    CPropertySet set;
    set.AddString("Main Street 1", 0x6800);
    set.AddLong(365, 0x6807);
    // TRUE means only that the identifier was found. Asking for a long where a string is stored
    // gives 0, so callers must know the type themselves.
    LONG number = 99;
    EXPECT_TRUE(set.GetLong(0x6800, number));
    EXPECT_EQ(number, 0);
    std::string text = "x";
    EXPECT_TRUE(set.GetString(0x6807, text));
    EXPECT_EQ(text, "");
    ULONG length = 7;
    const BYTE* bytes = nullptr;
    EXPECT_TRUE(set.GetBinary(0x6800, length, bytes));
    EXPECT_EQ(length, 0u);
}

TEST(PropertySetToPropValues, BooleansKeepTheirLow16BitsAndUnusedBytesAreZero) {
    CPropertySet set;
    set.AddBool(0x12345, 1);
    set.AddLong(-1, 2);
    LPSPropValue values = set.ToPropValues();
    ASSERT_EQ(set.GetValueCount(), 2u);
    // 0x12345 loses its upper part and becomes 0x2345. By the same rule 0x10000 would turn into 0
    // and read as false.
    EXPECT_EQ(values[0].Value.b, 0x2345);
    const auto* boolBytes = reinterpret_cast<const BYTE*>(&values[0].Value);
    const auto* longBytes = reinterpret_cast<const BYTE*>(&values[1].Value);
    // A boolean takes up the first two bytes of the union and a long the first four. The long is
    // -1, so a sign carried into the bytes behind it would show up as 0xFF.
    for (std::size_t i = 2; i < sizeof(PV); ++i)
        EXPECT_EQ(boolBytes[i], 0) << i;
    for (std::size_t i = 4; i < sizeof(PV); ++i)
        EXPECT_EQ(longBytes[i], 0) << i;
    EXPECT_EQ(values[0].dwAlignPad, 0u);
    EXPECT_EQ(values[1].dwAlignPad, 0u);
}

TEST(PropertySetToPropValues, NestedSetsAreLeftOut) {
    CPropertySet set;
    Load(set, ArchiveWithNestedSet());
    ASSERT_EQ(set.GetSize(), 3);
    LPSPropValue values = set.ToPropValues();
    // With the nested set skipped, positions in the array and in the set drift apart: the boolean
    // is the third item but the second value.
    ASSERT_EQ(set.GetValueCount(), 2u);
    EXPECT_EQ(values[0].ulPropTag, PROP_TAG(PT_LONG, 1));
    EXPECT_EQ(values[1].ulPropTag, PROP_TAG(PT_BOOLEAN, 3));
}

TEST(PropertySetToPropValues, AConversionReplacesTheArrayOfTheLastOne) {
    CPropertySet set;
    set.AddLong(1, 1);
    set.ToPropValues();
    set.AddLong(2, 2);
    LPSPropValue values = set.ToPropValues();
    ASSERT_EQ(set.GetValueCount(), 2u);
    EXPECT_EQ(values[1].Value.l, 2);
    // Emptying the set also drops the converted array, so the count falls to 0 without another
    // conversion.
    set.RemoveAll();
    EXPECT_EQ(set.GetValueCount(), 0u);
    EXPECT_EQ(set.GetSize(), 0);
}

TEST(PropertySetFromPropValues, TakesEveryTypeAndGivesItBackUnchanged) {
    SampleValues sample;
    CPropertySet set;
    // This item must be gone afterwards, since taking over an array replaces the contents instead
    // of adding to them.
    set.AddString("old", 0x6800);
    EXPECT_TRUE(set.SetFromPropValues(5, sample.Values().data()));
    ASSERT_EQ(set.GetSize(), 5);
    std::string text;
    EXPECT_FALSE(set.GetString(0x6800, text));
    EXPECT_TRUE(set.GetString(0x6803, text));
    EXPECT_EQ(text, "Jane Roe");
    LONG number = 0;
    EXPECT_TRUE(set.GetLong(0x6801, number));
    EXPECT_EQ(number, -42);
    ULONG length = 0;
    const BYTE* bytes = nullptr;
    EXPECT_TRUE(set.GetBinary(0x6805, length, bytes));
    ASSERT_EQ(length, 3u);
    EXPECT_EQ(bytes[2], 0xFF);

    LPSPropValue values = set.ToPropValues();
    ASSERT_EQ(set.GetValueCount(), 5u);
    ExpectSameValues(values, sample.Values());
}

TEST(PropertySetFromPropValues, ATimeIsTheSameInstantWhateverTheLocalZone) {
    // On this date both other zones are on standard time, so noon UTC is 13:00 in the second and
    // 07:00 in the third. A conversion that went through local time would be off by one or five
    // hours.
    for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0"}) {
        SCOPED_TRACE(zone);
        // Declared inside the loop, so the previous zone is back before the next one is set.
        ScopedTimeZone scoped(zone);
        SPropValue value{};
        value.ulPropTag = PROP_TAG(PT_SYSTIME, 0x0039);
        value.Value.ft = FileTimeOf(kNoonUtcTicks);
        CPropertySet set;
        set.SetFromPropValues(1, &value);
        // The archive keeps the calendar time itself.
        std::vector<BYTE> stored = Stored([&](CArchive& ar) { set.Serialize(ar); });
        std::vector<BYTE> expected = Stored([](CArchive& ar) {
            ar << DWORD{1} << DWORD{PROP_TAG(PT_SYSTIME, 0x0039)} << CTime(kNoonUtc);
        });
        EXPECT_EQ(stored, expected);
        // CTime holds whole seconds. The sample time is a whole second, so the ticks can come back
        // exactly.
        LPSPropValue values = set.ToPropValues();
        ASSERT_EQ(set.GetValueCount(), 1u);
        EXPECT_EQ(values[0].Value.ft.dwLowDateTime, value.Value.ft.dwLowDateTime);
        EXPECT_EQ(values[0].Value.ft.dwHighDateTime, value.Value.ft.dwHighDateTime);
    }
}

TEST(PropertySetFromPropValues, AValueOfAnotherTypeEndsTheConversionWithAnEmptyItem) {
    std::string first = "first";
    std::string last = "last";
    SPropValue values[3] = {};
    values[0].ulPropTag = PROP_TAG(PT_STRING8, 0x6800);
    values[0].Value.lpszA = first.data();
    // An error value is not a type the set converts. It still leaves an item under its identifier,
    // with empty members, and the string behind it is never reached: three values give two items,
    // although the call returns TRUE.
    values[1].ulPropTag = PROP_TAG(PT_ERROR, 0x6801);
    values[1].Value.err = MAPI_E_NOT_FOUND;
    values[2].ulPropTag = PROP_TAG(PT_STRING8, 0x6802);
    values[2].Value.lpszA = last.data();
    CPropertySet set;
    EXPECT_TRUE(set.SetFromPropValues(3, values));
    EXPECT_EQ(set.GetSize(), 2);
    std::string text = "x";
    EXPECT_TRUE(set.GetString(0x6801, text));
    EXPECT_EQ(text, "");
    LONG number = 1;
    EXPECT_TRUE(set.GetLong(0x6801, number));
    EXPECT_EQ(number, 0);
    EXPECT_FALSE(set.GetString(0x6802, text));
    EXPECT_TRUE(set.GetString(0x6800, text));
    EXPECT_EQ(text, "first");
}

TEST(PropertySetFromPropValues, AStringWithoutTextAndNoArrayAreTakenAsEmpty) {
    SPropValue value{};
    // The zeroed value leaves the text pointer null, which must be read as an empty string.
    value.ulPropTag = PROP_TAG(PT_STRING8, 0x3001);
    CPropertySet set;
    EXPECT_TRUE(set.SetFromPropValues(1, &value));
    std::string text = "x";
    EXPECT_TRUE(set.GetString(0x3001, text));
    EXPECT_EQ(text, "");
    // A null array counts as no values even with a count of 4, and the item from the call before
    // is removed.
    EXPECT_TRUE(set.SetFromPropValues(4, nullptr));
    EXPECT_EQ(set.GetSize(), 0);
}

// Compares the number of live MAPI buffers before and after each test. Objects local to a test
// body are destroyed before TearDown, so whatever they held is already released and a difference
// means a leak.
class PropertySetPack : public ::testing::Test {
protected:
    void SetUp() override { m_buffers = mapi::LiveBufferCount(); }
    void TearDown() override { EXPECT_EQ(mapi::LiveBufferCount(), m_buffers); }

    std::size_t m_buffers = 0;
};

TEST_F(PropertySetPack, OneThirtyCharacterStringUnderVLDATAGivesThe74ByteSection) {
    CPropertySet set;
    set.m_name = "VLDATA";
    set.AddString(std::string(30, '1'), 0x6800);
    CBinaryValue packed;
    ASSERT_TRUE(set.Pack(packed)) << set.GetErrorText();
    // The name takes 14 bytes, the signature, version and count 12, and the record 16. The string
    // with its zero is 31 bytes, padded to 32, which makes 74. The offset of 16 counts from the
    // record at byte 26 and so leads to the string at byte 42.
    ASSERT_EQ(packed.GetSize(), 74u);
    std::vector<BYTE> expected = {
        'V',  0,    'L',  0,    'D', 0, 'A', 0, 'T', 0, 'A', 0, 0, 0,  // name and its 16-bit zero
        0x10, 0x10, 0x10, 0x10,                                        // signature
        1,    0,    0,    0,                                           // version
        1,    0,    0,    0,                                           // value count
        0x1E, 0x00, 0x00, 0x68, 0,   0, 0,   0,                        // tag, alignment word
        16,   0,    0,    0,    0,   0, 0,   0,  // offset from the first record
    };
    expected.insert(expected.end(), 30, '1');
    expected.push_back(0);
    // The last byte pads the string to 32 and is not defined.
    EXPECT_EQ(std::vector<BYTE>(packed.GetData(), packed.GetData() + 73), expected);
}

TEST_F(PropertySetPack, EveryPackableTypeComesBackThroughUnpack) {
    SampleValues sample;
    CPropertySet set;
    set.SetFromPropValues(5, sample.Values().data());
    set.m_name = "VLDATA";
    CBinaryValue packed;
    ASSERT_TRUE(set.Pack(packed)) << set.GetErrorText();
    ULONG count = 0;
    LPSPropValue values = nullptr;
    // Unpacking is done by the kit's own function, so that the section is judged by a reader other
    // than the class that wrote it.
    ASSERT_EQ(edk::UnpackSection(packed.GetData(), packed.GetSize(), &count, &values), S_OK);
    ASSERT_EQ(count, 5u);
    CPropertySet unpacked;
    unpacked.SetFromPropValues(count, values);
    // The array can be freed before the comparison because the set has made its own copies of the
    // text and bytes.
    MAPIFreeBuffer(values);
    ExpectSameValues(unpacked.ToPropValues(), sample.Values());
}

TEST_F(PropertySetPack, ASetWithANestedSetPacksOnlyItsOtherValues) {
    CPropertySet set;
    Load(set, ArchiveWithNestedSet());
    set.m_name = "NESTED";
    CBinaryValue packed;
    ASSERT_TRUE(set.Pack(packed)) << set.GetErrorText();
    ULONG count = 0;
    LPSPropValue values = nullptr;
    ASSERT_EQ(edk::UnpackSection(packed.GetData(), packed.GetSize(), &count, &values), S_OK);
    EXPECT_EQ(count, 2u);
    MAPIFreeBuffer(values);
    // The count field follows the name (6 characters and the zero).
    EXPECT_EQ(packed.GetData()[14 + 8], 2);
}

TEST_F(PropertySetPack, WithoutANameTheMisuseTextEndsWithTheSupportSentence) {
    CPropertySet set;
    set.AddLong(1, 0x6807);
    CBinaryValue packed;
    // Gives the target some content, to show that a refused Pack leaves it untouched.
    packed.AppendText("kept");
    EXPECT_FALSE(set.Pack(packed));
    EXPECT_EQ(set.GetErrorText(),
              "An attempt was made to pack extension data without a valid extension data "
              "name.\n" +
                  SupportContactText());
    // These are the four letters of "kept" and two zero bytes, with no part of a section behind
    // them.
    EXPECT_EQ(packed.ToHex(), "6b6570740000");
}

TEST_F(PropertySetPack, AValueTheKitRefusesGivesThePackTextWithTheMapiText) {
    struct Case {
        ULONG id;
        const char* why;
    } cases[] = {
        {0x0000, "identifier 0"},
        {0xFFFF, "a tag of 0xFFFF0000 or above"},
    };
    // With type 3 for a long, the identifiers give the tags 0x00000003 and 0xFFFF0003. The valid
    // string ahead of them does not help: one refused value fails the whole set and nothing is
    // written.
    for (const Case& c : cases) {
        CPropertySet set;
        set.m_name = "VLDATA";
        set.AddString("fine", 0x6800);
        set.AddLong(1, c.id);
        CBinaryValue packed;
        EXPECT_FALSE(set.Pack(packed)) << c.why;
        EXPECT_EQ(set.GetErrorText(),
                  "Could not pack extension data.\nAn invalid parameter was specified. (80070057)")
            << c.why;
        EXPECT_EQ(packed.GetSize(), 0u);
    }
}

TEST(PropertySetSerialize, StoresTheCountThenEachTagAndValueInTheArchiveForms) {
    CPropertySet set;
    set.AddLong(-2, 0x6807);
    set.AddBool(TRUE, 0x6808);
    set.AddString("ab", 0x6800);
    std::vector<BYTE> expected = {
        3,    0, 0,    0,                             // count
        0x03, 0, 0x07, 0x68, 0xFE, 0xFF, 0xFF, 0xFF,  // long
        0x0B, 0, 0x08, 0x68, 1,    0,    0,    0,     // boolean as a 32-bit word
        0x1E, 0, 0x00, 0x68, 2,    'a',  'b',         // string: length byte, characters
    };
    // The tag and the number are stored with the low byte first, so 0x68070003 becomes 03 00 07 68
    // and -2 becomes FE FF FF FF.
    EXPECT_EQ(Stored([&](CArchive& ar) { set.Serialize(ar); }), expected);
}

TEST(PropertySetSerialize, EveryTypeAndANestedSetComeBackFromTheArchive) {
    SampleValues sample;
    CPropertySet set;
    set.SetFromPropValues(5, sample.Values().data());
    std::vector<BYTE> nested = ArchiveWithNestedSet();
    std::vector<BYTE> bytes = Stored([&](CArchive& ar) { set.Serialize(ar); });
    CPropertySet loaded;
    // Loading must discard this item; otherwise the size below would be 6.
    loaded.AddString("replaced", 0x3001);
    Load(loaded, bytes);
    ASSERT_EQ(loaded.GetSize(), 5);
    ExpectSameValues(loaded.ToPropValues(), sample.Values());

    CPropertySet outer;
    Load(outer, nested);
    // The nested set is compared through its stored bytes, because ToPropValues would leave it
    // out.
    EXPECT_EQ(Stored([&](CArchive& ar) { outer.Serialize(ar); }), nested);
}

TEST(PropertySetSerialize, AnArchiveThatEndsEarlyThrows) {
    std::vector<BYTE> bytes = ArchiveWithNestedSet();
    // The archive ends with the boolean's 32-bit word, so cutting two bytes makes that last read
    // run short after the other items have been read.
    bytes.resize(bytes.size() - 2);
    CPropertySet set;
    try {
        Load(set, bytes);
        ADD_FAILURE() << "a short archive was loaded";
    } catch (CArchiveException* e) {
        EXPECT_EQ(e->m_cause, CArchiveException::endOfFile);
        // MFC throws its exceptions as pointers, and whoever catches one has to release it with
        // Delete.
        e->Delete();
    }
}

TEST(PropertySetArray, OwnsTheSetsItAddsAndKeepsThemInOrder) {
    CPropertySetArray array;
    EXPECT_EQ(array.GetSize(), 0);
    CPropertySet* first = array.AddNew();
    first->m_name = "VLDATA";
    first->AddLong(1, 1);
    CPropertySet* second = array.AddNew();
    // Twenty more sets make the array grow, and the pointers handed out earlier must still be good
    // afterwards.
    for (int i = 0; i < 20; ++i)
        array.AddNew();
    ASSERT_EQ(array.GetSize(), 22);
    EXPECT_EQ(array.GetAt(0), first);
    EXPECT_EQ(array.GetAt(1), second);
    EXPECT_EQ(first->m_name, "VLDATA");
    EXPECT_EQ(second->GetSize(), 0);
    // Valid positions run from 0 to 21, so 22 is the first one past the end.
    EXPECT_THROW(array.GetAt(22), std::out_of_range);
    EXPECT_THROW(array.GetAt(-1), std::out_of_range);
}

}  // namespace
}  // namespace vl::library
