/*
 * Pins down the bytes that CArchive writes and how it fails on bad input, using a memory file.
 * Most tests pass a lambda to Store, which returns the bytes and rewinds the file, and then
 * another to Load, which reads them back through a new archive. Malformed input goes in through
 * PutBytes, and LoadFailure turns the exception into a cause that can be compared. The file is the
 * only state these helpers share, so their order matters: Load starts wherever the file stands.
 */
#include "mfc/archive.h"
#include "mfc/arrays.h"
#include "mfc/ctime.h"
#include "mfc/mem_file.h"
#include "mfc/string_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Stores with one archive, then loads the same bytes with another.
class ArchiveTest : public ::testing::Test {
protected:
    std::vector<BYTE> Store(const std::function<void(CArchive&)>& store) {
        // Closing empties the memory file, so bytes of an earlier Store in the same test do not
        // count towards the length.
        m_file.Close();
        {
            CArchive ar(&m_file, CArchive::store);
            store(ar);
            // Closed before the file is measured, since stored data may still sit in the archive's
            // buffer.
            ar.Close();
        }
        std::vector<BYTE> bytes(m_file.GetLength());
        m_file.SeekToBegin();
        m_file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
        m_file.SeekToBegin();
        return bytes;
    }
    // Does not rewind: a second Load goes on where the first one stopped.
    void Load(const std::function<void(CArchive&)>& load) {
        CArchive ar(&m_file, CArchive::load);
        load(ar);
    }
    void PutBytes(const std::vector<BYTE>& bytes) {
        m_file.Close();
        m_file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        m_file.SeekToBegin();
    }
    // The cause of the archive exception that the load throws, or -1 without one.
    int LoadFailure(const std::function<void(CArchive&)>& load) {
        try {
            Load(load);
        } catch (CArchiveException* e) {
            // The exception is a heap object that its catcher must release, so the cause is copied
            // first. Exceptions of other types pass through and fail the test.
            int cause = e->m_cause;
            e->Delete();
            return cause;
        }
        return -1;
    }

    CMemFile m_file;
};

TEST_F(ArchiveTest, NumbersAreStoredLittleEndianAndLoadBack) {
    std::vector<BYTE> bytes = Store([](CArchive& ar) {
        ar << static_cast<BYTE>(0xAB) << static_cast<WORD>(0x1234) << static_cast<DWORD>(0x89ABCDEF)
           << static_cast<LONG>(-2) << 7;
    });
    // Fifteen bytes, 1 + 2 + 4 + 4 + 4, with no padding or type marks between them. The -2 appears
    // as FE FF FF FF.
    EXPECT_EQ(bytes, (std::vector<BYTE>{0xAB, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0xFE, 0xFF, 0xFF,
                                        0xFF, 0x07, 0x00, 0x00, 0x00}));
    Load([](CArchive& ar) {
        BYTE by = 0;
        WORD w = 0;
        DWORD dw = 0;
        LONG l = 0;
        int i = 0;
        ar >> by >> w >> dw >> l >> i;
        EXPECT_EQ(by, 0xAB);
        EXPECT_EQ(w, 0x1234);
        EXPECT_EQ(dw, 0x89ABCDEFu);
        EXPECT_EQ(l, -2);
        EXPECT_EQ(i, 7);
    });
}

// Lengths up to 254 take one byte. From 255 an FF leads to a word, and from 65534 a further FF FF
// leads to a dword: 70000 is 0x00011170, stored as 70 11 01 00.
TEST_F(ArchiveTest, StringLengthPrefixChangesAtTheFormsBoundaries) {
    struct Case {
        int length;
        std::vector<BYTE> prefix;
    };
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        // 0xFFFE in the word would mark a wide string, so this length already takes the long form.
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        std::string text(static_cast<std::size_t>(c.length), 'x');
        // A different last character exposes a load that loses or shifts the end. The empty string
        // has no last character to change.
        if (c.length > 0)
            text.back() = 'y';
        std::vector<BYTE> bytes = Store([&](CArchive& ar) { ar << CString(text); });
        // Asserted, because the prefix comparison below would otherwise run past the end of a
        // short result.
        ASSERT_EQ(bytes.size(), c.prefix.size() + text.size()) << c.length;
        EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + c.prefix.size()), c.prefix)
            << c.length;
        Load([&](CArchive& ar) {
            // The old content shows that loading replaces the string, even with an empty one.
            CString loaded("old");
            ar >> loaded;
            EXPECT_EQ(loaded, text) << c.length;
        });
    }
}

TEST_F(ArchiveTest, StringsKeepTheirUtf8Bytes) {
    // The first string takes seven bytes for five letters, so its length prefix counts bytes. The
    // empty one in the middle must not upset the string after it.
    Store([](CArchive& ar) { ar << CString("Grüße") << CString("") << CString("end"); });
    Load([](CArchive& ar) {
        CString first, second, third;
        ar >> first >> second >> third;
        EXPECT_EQ(first, "Grüße");
        EXPECT_TRUE(second.IsEmpty());
        EXPECT_EQ(third, "end");
    });
}

TEST_F(ArchiveTest, ShortReadsThrowEndOfFile) {
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        std::function<void(CArchive&)> load;
    };
    // Each input promises more than it holds: 0x0A announces ten characters and three follow. The
    // last one announces 0x7FFFFFFF with a single byte behind it, and must still report the end of
    // the file rather than a failure to allocate.
    const Case cases[] = {
        {"dword from two bytes",
         {0x01, 0x02},
         [](CArchive& ar) {
             DWORD dw;
             ar >> dw;
         }},
        {"word from nothing",
         {},
         [](CArchive& ar) {
             WORD w;
             ar >> w;
         }},
        {"string shorter than its length",
         {0x0A, 'a', 'b', 'c'},
         [](CArchive& ar) {
             CString s;
             ar >> s;
         }},
        {"long string form cut in its length",
         {0xFF, 0xFF, 0xFF, 0x10},
         [](CArchive& ar) {
             CString s;
             ar >> s;
         }},
        {"huge length with few bytes",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'},
         [](CArchive& ar) {
             CString s;
             ar >> s;
         }},
    };
    for (const Case& c : cases) {
        PutBytes(c.bytes);
        EXPECT_EQ(LoadFailure(c.load), CArchiveException::endOfFile) << c.what;
    }
}

TEST_F(ArchiveTest, WideStringMarkerIsRefused) {
    // After the leading FF, the bytes FE FF form the word 0xFFFE. It must be taken as the wide
    // marker and not as a length of 65534.
    PutBytes({0xFF, 0xFE, 0xFF, 0x01, 'a', 0x00});
    EXPECT_EQ(LoadFailure([](CArchive& ar) {
                  CString s;
                  ar >> s;
              }),
              CArchiveException::generic);
}

// The cause names what the archive is: storing into a loading one reports readOnly, and loading
// from a storing one reports writeOnly.
TEST_F(ArchiveTest, DirectionIsChecked) {
    PutBytes({0x01, 0x02, 0x03, 0x04});
    EXPECT_EQ(LoadFailure([](CArchive& ar) { ar << static_cast<DWORD>(1); }),
              CArchiveException::readOnly);
    CArchive ar(&m_file, CArchive::store);
    EXPECT_TRUE(ar.IsStoring());
    EXPECT_FALSE(ar.IsLoading());
    try {
        DWORD dw;
        ar >> dw;
        ADD_FAILURE() << "loading from a storing archive";
    } catch (CArchiveException* e) {
        EXPECT_EQ(e->m_cause, CArchiveException::writeOnly);
        e->Delete();
    }
    // Lets go of the file without the flush that Close would make.
    ar.Abort();
}

TEST_F(ArchiveTest, StoringIsBufferedUntilCloseOrDestruction) {
    {
        CArchive ar(&m_file, CArchive::store);
        ar << static_cast<DWORD>(1);
        EXPECT_EQ(m_file.GetLength(), 0u);
        ar.Flush();
        EXPECT_EQ(m_file.GetLength(), 4u);
        ar << static_cast<DWORD>(2);
    }
    EXPECT_EQ(m_file.GetLength(), 8u);
    {
        // This archive starts at the end of the eight bytes already there. A flush would make them
        // twelve, so the unchanged length proves that the value was dropped.
        CArchive ar(&m_file, CArchive::store | CArchive::bNoFlushOnDelete);
        ar << static_cast<DWORD>(3);
    }
    EXPECT_EQ(m_file.GetLength(), 8u);
}

TEST_F(ArchiveTest, ClosingALoadLeavesTheFileWhereLoadingStopped) {
    PutBytes({1, 0, 2, 0, 3, 0});
    {
        CArchive ar(&m_file, CArchive::load);
        WORD w = 0;
        ar >> w;
        EXPECT_EQ(w, 1);
        ar.Close();
    }
    // The archive may have read ahead into its buffer, yet closing puts the file back just behind
    // the one word that was taken. The Load below therefore gets 2.
    EXPECT_EQ(m_file.GetPosition(), 2u);
    Load([](CArchive& ar) {
        WORD w = 0;
        ar >> w;
        EXPECT_EQ(w, 2);
    });
}

TEST_F(ArchiveTest, CountsTakeAWordBelow0xFFFFAndAnEscapedDwordFrom0xFFFF) {
    std::vector<BYTE> bytes = Store([](CArchive& ar) {
        ar.WriteCount(0xFFFE);
        ar.WriteCount(0xFFFF);
    });
    // 0xFFFE still fits the word, unlike a string length of that size. 0xFFFF is itself the
    // escape, so it is written as FF FF followed by the dword FF FF 00 00.
    EXPECT_EQ(bytes, (std::vector<BYTE>{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));
    Load([](CArchive& ar) {
        EXPECT_EQ(ar.ReadCount(), 0xFFFEu);
        EXPECT_EQ(ar.ReadCount(), 0xFFFFu);
    });
}

TEST_F(ArchiveTest, TimeIsItsThirtyTwoBitValue) {
    std::vector<BYTE> bytes = Store([](CArchive& ar) { ar << CTime(0x12345678); });
    // Four bytes, however wide the time value is in memory.
    EXPECT_EQ(bytes, (std::vector<BYTE>{0x78, 0x56, 0x34, 0x12}));
    Load([](CArchive& ar) {
        CTime time;
        ar >> time;
        EXPECT_EQ(time.GetTime(), 0x12345678);
    });
}

TEST_F(ArchiveTest, StringCollectionsRoundTripAndReplaceTheirContent) {
    std::vector<BYTE> bytes = Store([](CArchive& ar) {
        CStringList list;
        list.AddTail("one");
        list.AddTail("");
        list.AddTail("three");
        list.Serialize(ar);
        CStringArray array;
        array.Add("x");
        array.Serialize(ar);
    });
    // A word with the count comes first, then each string behind its own length byte. The list
    // ends after "three", and 1, 0 begins the array.
    EXPECT_EQ(bytes, (std::vector<BYTE>{3, 0, 3, 'o', 'n', 'e', 0, 5, 't', 'h', 'r', 'e', 'e', 1, 0,
                                        1, 'x'}));
    Load([](CArchive& ar) {
        CStringList list;
        list.AddTail("stale");
        list.Serialize(ar);
        // Asserted, because GetNext must not be called past the end of a shorter list.
        ASSERT_EQ(list.GetCount(), 3);
        POSITION pos = list.GetHeadPosition();
        EXPECT_EQ(list.GetNext(pos), "one");
        EXPECT_EQ(list.GetNext(pos), "");
        EXPECT_EQ(list.GetNext(pos), "three");
        CStringArray array;
        array.Add("stale");
        array.Add("stale");
        array.Serialize(ar);
        ASSERT_EQ(array.GetSize(), 1);
        EXPECT_EQ(array[0], "x");
    });
}

// The bytes carry no type, so the arrays must load in the order they were stored. 0xDEADBEEF has
// its top bit set and would show a sign error.
TEST_F(ArchiveTest, NumberArraysRoundTrip) {
    Store([](CArchive& ar) {
        CDWordArray words;
        words.Add(0xDEADBEEF);
        words.Add(1);
        words.Serialize(ar);
        CByteArray bytes;
        bytes.Add(0x00);
        bytes.Add(0xFF);
        bytes.Serialize(ar);
    });
    Load([](CArchive& ar) {
        CDWordArray words;
        words.Serialize(ar);
        ASSERT_EQ(words.GetSize(), 2);
        EXPECT_EQ(words[0], 0xDEADBEEFu);
        EXPECT_EQ(words[1], 1u);
        CByteArray bytes;
        bytes.Serialize(ar);
        ASSERT_EQ(bytes.GetSize(), 2);
        EXPECT_EQ(bytes[1], 0xFF);
    });
}

}  // namespace
