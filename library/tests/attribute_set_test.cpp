// The directory attribute set and the directory API's value arrays.
#include "library/attribute_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vl::library {
namespace {

// Builds the text from size and not from the terminator, so an entry with a wrong size fails the
// comparisons below even where its characters are right.
std::string Text(const ATT_VALUE& value) {
    return std::string(value.Value.pszA, value.size);
}

// The texts of one attribute of a values entry, in chain order.
std::vector<std::string> Chain(const DAPI_ENTRY& entry, ULONG index) {
    std::vector<std::string> texts;
    // The first value is the array slot itself and further ones hang on pNextValue, so an
    // attribute with a single value gives a list of one text.
    for (const ATT_VALUE* value = &entry.rgEntryValues[index]; value; value = value->pNextValue)
        texts.push_back(Text(*value));
    return texts;
}

// Names and values go out as two parallel arrays: slot i of one describes slot i of the other.
// Four calls must therefore give four slots in both, in the order of the calls, and a list of
// three strings still takes one slot, with its other two values chained behind it.
TEST(AttributeSets, NamesAndMultiValuedStringsBecomeTheWritersEntries) {
    CAttributeSet set;
    set.SetString("Object-Class", "Mailbox-Agent");
    set.SetStrings("Extension-Data", {"0aff", "1b", "2c"});
    // Setting a name again appends another attribute instead of replacing the first, so
    // Object-Class stands at index 0 and at index 2.
    set.SetString("Object-Class", "Second");
    set.SetStrings("Obj-Users", {"ACME\\a", "ACME\\b"});

    PDAPI_ENTRY names = set.GetNamesEntry();
    PDAPI_ENTRY values = set.GetValuesEntry();
    // The counts are asserted before any slot is read, since the loop and the fixed indices below
    // would run past a shorter array.
    ASSERT_EQ(names->unAttributes, 4u);
    ASSERT_EQ(values->unAttributes, 4u);
    EXPECT_EQ(names->ulEvalTag, VALUE_ARRAY);
    EXPECT_EQ(values->ulEvalTag, VALUE_ARRAY);
    std::vector<std::string> written;
    for (ULONG i = 0; i < names->unAttributes; ++i) {
        EXPECT_EQ(names->rgEntryValues[i].DapiType, DAPI_STRING8);
        EXPECT_EQ(names->rgEntryValues[i].pNextValue, nullptr);
        written.push_back(Text(names->rgEntryValues[i]));
    }
    EXPECT_EQ(written, (std::vector<std::string>{"Object-Class", "Extension-Data", "Object-Class",
                                                 "Obj-Users"}));
    // Both chains of the one entry hold, each ending without a next value.
    EXPECT_EQ(Chain(*values, 0), (std::vector<std::string>{"Mailbox-Agent"}));
    EXPECT_EQ(Chain(*values, 1), (std::vector<std::string>{"0aff", "1b", "2c"}));
    EXPECT_EQ(Chain(*values, 2), (std::vector<std::string>{"Second"}));
    EXPECT_EQ(Chain(*values, 3), (std::vector<std::string>{"ACME\\a", "ACME\\b"}));
    // Two steps along the chain lead from "0aff" to "2c", the last of the three values, whose own
    // next pointer must be null.
    EXPECT_EQ(values->rgEntryValues[1].pNextValue->pNextValue->pNextValue, nullptr);
    // Sizes count the text without its terminator, which is there all the same.
    EXPECT_EQ(values->rgEntryValues[0].size, 13u);
    EXPECT_EQ(values->rgEntryValues[0].Value.pszA[13], '\0');

    int index = -1;
    // The index starts at -1, so a 0 can only come from Find. With two attributes of this name,
    // the first one wins here and in GetString.
    EXPECT_TRUE(set.Find("Object-Class", index));
    EXPECT_EQ(index, 0);
    std::string text;
    EXPECT_TRUE(set.GetString("Object-Class", text));
    EXPECT_EQ(text, "Mailbox-Agent");
    // Names are compared with their case, so the lowercase spelling finds nothing.
    EXPECT_FALSE(set.Find("object-class", index));
    EXPECT_FALSE(set.GetString("Home-MDB", text));
}

TEST(AttributeSets, AnEmptySetGivesEmptyEntriesAndEmptyingStartsAgainAtZero) {
    CAttributeSet set;
    EXPECT_EQ(set.GetNamesEntry()->unAttributes, 0u);
    EXPECT_EQ(set.GetValuesEntry()->unAttributes, 0u);
    set.SetString("A", "1");
    set.RemoveAll();
    EXPECT_EQ(set.GetSize(), 0);
    // AddAttribute returns the index of the new attribute. After RemoveAll that is 0 again,
    // although the set held an attribute before.
    EXPECT_EQ(set.AddAttribute(DAPI_STRING8, "B"), 0);
    // A string list without a value goes out as no value; reading it gives no string.
    EXPECT_EQ(set.GetValuesEntry()->rgEntryValues[0].DapiType, DAPI_NO_VALUE);
    std::string text = "unchanged";
    // A failed read must leave the caller's string as it was, which is why text starts with a
    // recognizable content.
    EXPECT_FALSE(set.GetString("B", text));
    EXPECT_EQ(text, "unchanged");
}

// Leaves the Value union zeroed; the caller sets the member that fits the type afterwards.
ATT_VALUE Value(DAPI_DATA_TYPE type, UINT size, ATT_VALUE* next) {
    ATT_VALUE value{};
    value.DapiType = type;
    value.size = size;
    value.pNextValue = next;
    return value;
}

// Entries as DAPIRead hands them out, built by hand so that every data type appears.
struct ReadResult {
    // Owns the characters that the entries in names point to, so it must not change once those
    // pointers are taken.
    std::vector<std::string> nameTexts;
    std::vector<ATT_VALUE> names;
    std::vector<ATT_VALUE> values;
    DAPI_ENTRY namesEntry{};
    DAPI_ENTRY valuesEntry{};
};

// Eight attributes go in and five come out. Those left out are Wide, whose value is Unicode,
// Nothing, which has no value, and Unnamed, whose name is not a DAPI_STRING8. The ones that stay
// close the gaps, so Big moves from index 7 to index 4.
TEST(AttributeSets, LoadingTakesTheFirstValueOfEachKnownTypeAndSkipsTheRest) {
    static char first[] = "first";
    static char second[] = "second";
    static BYTE bytes[] = {0x0A, 0xFF, 0x00, 0x10};
    static WCHAR wide[] = {'w', 'i', 'd', 'e', 0};
    ATT_VALUE chained = Value(DAPI_STRING8, 6, nullptr);
    chained.Value.pszA = second;

    ReadResult read;
    read.nameTexts = {"Multi", "Bytes", "Number", "Flag", "Wide", "Nothing", "Unnamed", "Big"};
    // The loop needs a reference: with a copy, the stored pointer would lead to a string that ends
    // with each round.
    for (auto& name : read.nameTexts) {
        read.names.push_back(Value(DAPI_STRING8, UINT(name.size()), nullptr));
        read.names.back().Value.pszA = name.data();
    }
    // Only the type of the name changes. The value at index 6 is an ordinary string, so the name
    // alone makes LoadFrom pass over this attribute.
    read.names[6].DapiType = DAPI_UNICODE;
    read.values.assign(8, ATT_VALUE{});
    read.values[0] = Value(DAPI_STRING8, 5, &chained);
    read.values[0].Value.pszA = first;
    read.values[1] = Value(DAPI_BINARY, 4, nullptr);
    read.values[1].Value.lpBinary = bytes;
    read.values[2] = Value(DAPI_INT, 4, nullptr);
    read.values[2].Value.iValue = -42;
    read.values[3] = Value(DAPI_BOOL, 4, nullptr);
    // Nonzero above the low byte as well: 0x101 must load as 1, its low byte, and not as 257.
    read.values[3].Value.bValue = 0x101;
    read.values[4] = Value(DAPI_UNICODE, 8, nullptr);
    read.values[4].Value.pszW = wide;
    read.values[5] = Value(DAPI_NO_VALUE, 0, nullptr);
    read.values[6] = Value(DAPI_STRING8, 5, nullptr);
    read.values[6].Value.pszA = first;
    read.values[7] = Value(DAPI_INT, 4, nullptr);
    read.values[7].Value.iValue = 7;
    // The entries take the addresses of the vectors' storage, so they are filled in last, when
    // both vectors have their final size.
    read.namesEntry = {ULONG(read.names.size()), VALUE_ARRAY, read.names.data()};
    read.valuesEntry = {ULONG(read.values.size()), VALUE_ARRAY, read.values.data()};

    CAttributeSet set;
    // Put in first to show that loading replaces the content instead of adding to it.
    set.SetString("Stale", "from before");
    set.LoadFrom(&read.valuesEntry, &read.namesEntry);

    PDAPI_ENTRY names = set.GetNamesEntry();
    PDAPI_ENTRY values = set.GetValuesEntry();
    std::vector<std::string> loaded;
    for (ULONG i = 0; i < names->unAttributes; ++i)
        loaded.push_back(Text(names->rgEntryValues[i]));
    EXPECT_EQ(loaded, (std::vector<std::string>{"Multi", "Bytes", "Number", "Flag", "Big"}));
    EXPECT_EQ(Chain(*values, 0), (std::vector<std::string>{"first"}));
    const ATT_VALUE& binary = values->rgEntryValues[1];
    EXPECT_EQ(binary.DapiType, DAPI_BINARY);
    ASSERT_EQ(binary.size, 4u);
    EXPECT_EQ(std::memcmp(binary.Value.lpBinary, bytes, 4), 0);
    EXPECT_NE(binary.Value.lpBinary, bytes);  // a copy of the bytes
    EXPECT_EQ(values->rgEntryValues[2].DapiType, DAPI_INT);
    EXPECT_EQ(values->rgEntryValues[2].Value.iValue, -42);
    EXPECT_EQ(values->rgEntryValues[3].DapiType, DAPI_BOOL);
    EXPECT_EQ(values->rgEntryValues[3].Value.bValue, 1);  // the low byte
    std::string text;
    EXPECT_FALSE(set.GetString("Stale", text));
    // The attribute is there, but GetString does not turn an integer into text.
    EXPECT_FALSE(set.GetString("Number", text));

    // A names entry shorter than the values entry: only the attributes both describe.
    read.namesEntry.unAttributes = 2;
    // The shorter count decides: two names against eight values leave Multi and Bytes.
    set.LoadFrom(&read.valuesEntry, &read.namesEntry);
    EXPECT_EQ(set.GetSize(), 2);
    // Without a values entry there is nothing to pair the names with, and the set ends up empty
    // instead of keeping the two attributes of the load before.
    set.LoadFrom(nullptr, &read.namesEntry);
    EXPECT_EQ(set.GetSize(), 0);
}

TEST(AttributeSets, OtherKindsGoOutAsTheirOwnTypes) {
    CAttributeSet set;
    CBinaryValue bytes;
    const BYTE raw[] = {1, 2, 3};
    bytes.SetBytes(3, raw);
    set.SetBinary("Bytes", bytes);
    set.SetInteger("Number", 12);
    set.SetBoolean("Flag", TRUE);
    // Shrinks the source to one byte after it was handed over; the size of 3 expected below shows
    // that the set did not follow.
    bytes.SetBytes(1, raw);  // the set holds its own copy
    PDAPI_ENTRY values = set.GetValuesEntry();
    EXPECT_EQ(values->rgEntryValues[0].DapiType, DAPI_BINARY);
    EXPECT_EQ(values->rgEntryValues[0].size, 3u);
    EXPECT_EQ(values->rgEntryValues[1].Value.iValue, 12);
    EXPECT_EQ(values->rgEntryValues[2].Value.bValue, TRUE);
}

}  // namespace
}  // namespace vl::library
