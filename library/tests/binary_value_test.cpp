#include "library/binary_value.h"

#include <mfc/archive.h>
#include <mfc/mem_file.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::library {
namespace {

std::vector<BYTE> BytesOf(const CBinaryValue& value) {
    const BYTE* data = value.GetData();
    return data ? std::vector<BYTE>(data, data + value.GetSize()) : std::vector<BYTE>();
}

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
    value.GetData()[3] = 8;
    value.SetSize(3);
    EXPECT_EQ(BytesOf(value), (std::vector<BYTE>{5, 6, 0}));
}

TEST(BinaryValueAppendText, OneTextIsItsCharactersAndTwoZeroBytes) {
    CBinaryValue value;
    value.AppendText("MSExchangeIS");
    std::vector<BYTE> bytes = BytesOf(value);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("MSExchangeIS\0\0", 14));
}

TEST(BinaryValueAppendText, RepeatedCallsBuildOneListClosedByAnEmptyString) {
    CBinaryValue value;
    value.AppendText("MSExchangeDS");
    value.AppendText("MSExchangeIS");
    std::vector<BYTE> bytes = BytesOf(value);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              std::string("MSExchangeDS\0MSExchangeIS\0\0", 27));
}

TEST(BinaryValueSerialize, StoresTheHexTextInTheStringFormAndLoadsItBack) {
    CBinaryValue value;
    Fill(value, {0x0A, 0xFF, 0x00});
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        value.Serialize(ar);
        ar.Close();
    }
    ASSERT_EQ(file.GetLength(), 7u);
    file.SeekToBegin();
    std::vector<BYTE> stored(7);
    file.Read(stored.data(), 7);
    EXPECT_EQ(std::string(stored.begin(), stored.end()), std::string("\x06"
                                                                     "0aff00"));

    file.SeekToBegin();
    CBinaryValue loaded;
    Fill(loaded, {1});
    CArchive ar(&file, CArchive::load);
    loaded.Serialize(ar);
    EXPECT_EQ(BytesOf(loaded), (std::vector<BYTE>{0x0A, 0xFF, 0x00}));
}

TEST(BinaryValueSerialize, LoadingATextThatIsNoByteStringThrows) {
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
            e->Delete();
        }
    }
}

}  // namespace
}  // namespace vl::library
