/*
 * Checks the byte container through its contents: hex text, copying, resizing, the building of
 * zero-separated text lists, and archives. BytesOf and Fill carry bytes out of and into a value,
 * and TextOf turns them into a string that may hold zeros. The list tests depend on the order of
 * calls, because a value remembers whether its closing zero came from AppendText or from outside.
 * In an archive the value travels as its hex text, so loading has to parse that text and can fail.
 */
#include "library/binary_value.h"

#include <mfc/archive.h>
#include <mfc/mem_file.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::library {
namespace {

// An empty value gives a null pointer from GetData, which becomes an empty vector here.
std::vector<BYTE> BytesOf(const CBinaryValue& value) {
    const BYTE* data = value.GetData();
    return data ? std::vector<BYTE>(data, data + value.GetSize()) : std::vector<BYTE>();
}

// Returns the same value so that a call can follow directly, as ToHex does below.
CBinaryValue& Fill(CBinaryValue& value, const std::vector<BYTE>& bytes) {
    value.SetBytes(static_cast<ULONG>(bytes.size()), bytes.data());
    return value;
}

TEST(BinaryValueHex, GivesTwoLowercaseDigitsPerByteWithoutSeparators) {
    struct Case {
        std::vector<BYTE> bytes;
        const char* hex;
    } cases[] = {
        {{}, ""},
        {{0x00, 0x10}, "0010"},
        {{0x0A, 0xFF}, "0aff"},
        {{0x01, 0x2B, 0xC3, 0x7F, 0x80}, "012bc37f80"},
    };
    for (const Case& c : cases) {
        CBinaryValue value;
        EXPECT_EQ(Fill(value, c.bytes).ToHex(), c.hex);
    }
}

TEST(BinaryValue, SetBytesKeepsItsOwnCopyAndReplacesTheContent) {
    std::vector<BYTE> source = {1, 2, 3};
    CBinaryValue value;
    Fill(value, {9, 9, 9, 9, 9});
    Fill(value, source);
    // Changes the source after the call; a value that only pointed to it would now begin with 7.
    source[0] = 7;
    EXPECT_EQ(BytesOf(value), (std::vector<BYTE>{1, 2, 3}));
    value.SetBytes(0, nullptr);
    EXPECT_EQ(value.GetSize(), 0u);
    EXPECT_EQ(value.GetData(), nullptr);
}

TEST(BinaryValue, CopyFromReplacesTheContentThroughTheVirtualCall) {
    CBinaryValue source;
    Fill(source, {0xDE, 0xAD});
    CBinaryValue target;
    Fill(target, {1, 2, 3, 4});
    CBinaryValue& asBase = target;
    asBase.CopyFrom(source);
    EXPECT_EQ(BytesOf(target), (std::vector<BYTE>{0xDE, 0xAD}));
}

TEST(BinaryValue, SetSizeKeepsTheBytesItHadAndZeroesTheNewOnes) {
    CBinaryValue value;
    Fill(value, {5, 6});
    value.SetSize(4);
    EXPECT_EQ(BytesOf(value), (std::vector<BYTE>{5, 6, 0, 0}));
    // Writes a byte that the next SetSize cuts off again: shrinking from 4 to 3 drops the 8 and
    // keeps the zero before it.
    value.GetData()[3] = 8;
    value.SetSize(3);
    EXPECT_EQ(BytesOf(value), (std::vector<BYTE>{5, 6, 0}));
}

std::string TextOf(const CBinaryValue& value) {
    std::vector<BYTE> bytes = BytesOf(value);
    return std::string(bytes.begin(), bytes.end());
}

// Each text ends in a zero, and one more zero closes the list. The next text overwrites that
// closing zero: "A" gives A, 0, 0, and "B" after it gives A, 0, B, 0, 0. An empty text adds
// nothing to a list that has texts; on an empty value it makes the two zeros of the empty list,
// which both give way to the first real text.
TEST(BinaryValueAppendText, BuildsOneListOfTextsClosedByAnExtraZeroAndKeepsWhatWasThere) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string before;  // set with SetBytes
        std::vector<std::string> texts;
        std::string expected;
    } cases[] = {
        {"one text", "", {"MSExchangeIS"}, "MSExchangeIS\0\0"s},
        {"two texts", "", {"MSExchangeDS", "MSExchangeIS"}, "MSExchangeDS\0MSExchangeIS\0\0"s},
        {"bytes ending in two real zeros", "A\0\0"s, {"B"}, "A\0\0B\0\0"s},
        {"bytes ending in one real zero", "A\0"s, {"B", "C"}, "A\0B\0C\0\0"s},
        {"bytes of no list", "xy", {"A"}, "xyA\0\0"s},
        {"an empty text between two", "", {"A", "", "B"}, "A\0B\0\0"s},
        {"an empty text last", "", {"A", ""}, "A\0\0"s},
        {"only an empty text: the empty list", "", {""}, "\0\0"s},
        {"the empty list then a text", "", {"", "", "B"}, "B\0\0"s},
        {"a text with a zero in it ends there", "", {"A\0B"s, "C"}, "A\0C\0\0"s},
        {"a text that begins with a zero is empty", "", {"A", "\0B"s}, "A\0\0"s},
    };
    for (const Case& c : cases) {
        CBinaryValue value;
        // Bytes set this way count as data, so zeros at their end stay in front of the appended
        // text.
        value.SetBytes(static_cast<ULONG>(c.before.size()),
                       reinterpret_cast<const BYTE*>(c.before.data()));
        for (const std::string& text : c.texts)
            value.AppendText(text);
        EXPECT_EQ(TextOf(value), c.expected) << c.what;
    }
}

TEST(BinaryValueAppendText, OnlyTheListsOwnClosingZeroGivesWay) {
    using namespace std::string_literals;
    // Set again, the same bytes are data: the next text follows both zeros.
    CBinaryValue reset;
    reset.AppendText("A");
    std::vector<BYTE> bytes = BytesOf(reset);
    // The bytes are the same as before, yet setting them makes the value forget that the last zero
    // was its own.
    Fill(reset, bytes);
    reset.AppendText("B");
    EXPECT_EQ(TextOf(reset), "A\0\0B\0\0"s);

    // A copy of a list being built goes on as that list.
    CBinaryValue source;
    source.AppendText("A");
    CBinaryValue copy;
    copy.CopyFrom(source);
    copy.AppendText("B");
    EXPECT_EQ(TextOf(copy), "A\0B\0\0"s);
    EXPECT_EQ(TextOf(source), "A\0\0"s);

    // A closing zero written over through GetData is kept.
    CBinaryValue written;
    written.AppendText("A");
    // Index 2 is the closing zero of A, 0, 0. Now that it holds x, the next text must go behind it
    // and not over it.
    written.GetData()[2] = 'x';
    written.AppendText("B");
    EXPECT_EQ(TextOf(written), "A\0xB\0\0"s);

    // Resized, the value holds data only.
    CBinaryValue resized;
    resized.AppendText("A");
    // Grows A, 0, 0 by one zero to four bytes. All four are data from now on, so B starts at index
    // 4.
    resized.SetSize(4);
    resized.AppendText("B");
    EXPECT_EQ(TextOf(resized), "A\0\0\0B\0\0"s);
}

TEST(BinaryValueSerialize, StoresTheHexTextInTheStringFormAndLoadsItBack) {
    CBinaryValue value;
    Fill(value, {0x0A, 0xFF, 0x00});
    CMemFile file;
    {
        // The archive lives in a block of its own, so that it is closed and gone before the file
        // is read.
        CArchive ar(&file, CArchive::store);
        value.Serialize(ar);
        ar.Close();
    }
    // One length byte, here 6, and two hex digits for each of the three bytes.
    ASSERT_EQ(file.GetLength(), 7u);
    file.SeekToBegin();
    std::vector<BYTE> stored(7);
    file.Read(stored.data(), 7);
    EXPECT_EQ(std::string(stored.begin(), stored.end()), std::string("\x06"
                                                                     "0aff00"));

    file.SeekToBegin();
    CBinaryValue loaded;
    // Loading must replace this byte, not append to it.
    Fill(loaded, {1});
    CArchive ar(&file, CArchive::load);
    loaded.Serialize(ar);
    EXPECT_EQ(BytesOf(loaded), (std::vector<BYTE>{0x0A, 0xFF, 0x00}));
}

TEST(BinaryValueSerialize, LoadingATextThatIsNoByteStringThrows) {
    // An odd number of digits, a character that is no hex digit, and a prefix: the x in "0x10" is
    // not a digit either.
    for (const char* text : {"abc", "0g", "0x10"}) {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            ar << CString(text);
            ar.Close();
        }
        file.SeekToBegin();
        CArchive ar(&file, CArchive::load);
        CBinaryValue value;
        try {
            value.Serialize(ar);
            ADD_FAILURE() << text << " was loaded";
        } catch (CArchiveException* e) {
            EXPECT_EQ(e->m_cause, CArchiveException::generic);
            // MFC throws its exceptions as pointers, so the handler has to release them.
            e->Delete();
        }
    }
}

}  // namespace
}  // namespace vl::library
