/*
 * Covers binary files, text files, file exceptions and archives on the simulated world's disks and
 * shares. A typical test places bytes with PutFile or writes them through a file object, then
 * compares the result with FileBytes or with the lines read back. Failures are looked at in two
 * ways: through the error object handed to Open, or through Thrown, which catches the exception
 * and returns a copy of its details. Inner blocks close files by destructor before their bytes are
 * checked.
 */
#include "mfc/archive.h"
#include "mfc/file.h"
#include "mfc/file_exception.h"
#include "mfc/stdio_file.h"

#include "mfc_world.h"
#include "win32/errors.h"
#include "world/faults.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using FileTest = vl::mfc::testing::MfcWorldTest;

// Holds copies of the exception's details, because the exception itself is deleted before they are
// checked. The defaults are what a test sees when nothing was thrown.
struct Failure {
    int m_cause = CFileException::none;
    LONG m_lOsError = -1;
    std::string m_strFileName;
};

// Runs body and returns what the file exception it throws says; fails the test without one.
template <typename Body>
Failure Thrown(Body body) {
    try {
        body();
    } catch (CFileException* e) {
        // The copy has to be made before Delete, after which e may no longer be read.
        Failure failure{e->m_cause, e->m_lOsError, e->m_strFileName};
        e->Delete();
        return failure;
    }
    // This records a failure without leaving the function, so a default value is still returned
    // and the caller's checks run on.
    ADD_FAILURE() << "no file exception";
    return {};
}

TEST_F(FileTest, WritesReadsAndSeeksABinaryFile) {
    CFile file;
    ASSERT_TRUE(file.Open("C:\\Data\\bytes.bin", CFile::modeCreate | CFile::modeReadWrite));
    file.Write("0123456789", 10);
    EXPECT_EQ(file.GetLength(), 10u);
    EXPECT_EQ(file.GetPosition(), 10u);
    // Four back from the end of 10 bytes is position 6, leaving "6789" to read.
    EXPECT_EQ(file.Seek(-4, CFile::end), 6);
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    // At the end of the file a read returns 0 and does not throw.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    file.SeekToBegin();
    EXPECT_EQ(file.Read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "01");
    EXPECT_EQ(file.GetFilePath(), "C:\\Data\\bytes.bin");
    EXPECT_EQ(file.GetFileName(), "bytes.bin");
    file.Close();
    EXPECT_EQ(FileBytes("C:\\Data\\bytes.bin"), "0123456789");
}

TEST_F(FileTest, CreateTruncatesUnlessNoTruncateIsGiven) {
    PutFile("C:\\Data\\keep.txt", "old content");
    {
        CFile file("C:\\Data\\keep.txt",
                   CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
        // The kept content starts at position 0, so without this seek the "+" would overwrite the
        // first byte instead of being appended.
        file.SeekToEnd();
        file.Write("+", 1);
    }
    EXPECT_EQ(FileBytes("C:\\Data\\keep.txt"), "old content+");
    { CFile file("C:\\Data\\keep.txt", CFile::modeCreate | CFile::modeWrite); }
    EXPECT_EQ(FileBytes("C:\\Data\\keep.txt"), "");
}

TEST_F(FileTest, OpenFailuresCarryTheSystemCodeAndTheClassLibrarysCause) {
    struct Case {
        const char* path;
        UINT flags;
        LONG code;
        int cause;
    };
    // The system code keeps the detail while the cause is coarser: a missing folder, share and
    // server have three codes but share badPath. Opening a folder as a file counts as access
    // denied.
    const Case cases[] = {
        {"C:\\Data\\missing.txt", CFile::modeRead, ERROR_FILE_NOT_FOUND,
         CFileException::fileNotFound},
        {"C:\\NoFolder\\file.txt", CFile::modeRead, ERROR_PATH_NOT_FOUND, CFileException::badPath},
        {"C:\\NoFolder\\file.txt", CFile::modeCreate | CFile::modeWrite, ERROR_PATH_NOT_FOUND,
         CFileException::badPath},
        {"\\\\EXSRV1\\NOSHARE\\file.txt", CFile::modeRead, ERROR_BAD_NET_NAME,
         CFileException::badPath},
        {"\\\\NOSERVER\\ADD-INS\\file.txt", CFile::modeRead, ERROR_BAD_NETPATH,
         CFileException::badPath},
        {"C:\\Data", CFile::modeRead, ERROR_ACCESS_DENIED, CFileException::accessDenied},
    };
    for (const Case& c : cases) {
        CFile file;
        CFileException error;
        // With an error object supplied, Open reports failure by returning FALSE and filling it
        // in.
        EXPECT_FALSE(file.Open(c.path, c.flags, &error)) << c.path;
        EXPECT_EQ(error.m_lOsError, c.code) << c.path;
        EXPECT_EQ(error.m_cause, c.cause) << c.path;
        EXPECT_EQ(error.m_strFileName, c.path);
        // The out-parameter lives on the stack; Delete must leave it alone.
        error.Delete();
    }
}

TEST_F(FileTest, OpeningConstructorThrowsTheFileException) {
    // A constructor cannot return a status, so the failure arrives as an exception; the lambda
    // lets Thrown catch it.
    Failure error = Thrown([] { CStdioFile file("C:\\Data\\none.dat", CFile::modeRead); });
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(error.m_strFileName, "C:\\Data\\none.dat");
}

TEST_F(FileTest, ReadsThroughAShareOfAnotherMachine) {
    PutFile("\\\\EXSRV1\\ADD-INS\\VELLORA.DAT", "/o=Acme/ou=East\r\n");
    CStdioFile file;
    // The path differs in case from the one the file was put under, so server, share and file name
    // must all match regardless of case.
    ASSERT_TRUE(file.Open("\\\\exsrv1\\add-ins\\vellora.dat", CFile::modeRead | CFile::typeText));
    CString line;
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, "/o=Acme/ou=East");
}

TEST_F(FileTest, FailedReadsAndWritesThrowWithTheSystemCode) {
    PutFile("C:\\Data\\faulty.txt", "line\r\n");
    // The fault concerns reading only, so the file below still opens and the exception comes from
    // ReadString inside Thrown.
    AddFault({.operation = "ReadFile", .code = ERROR_ACCESS_DENIED});
    CStdioFile file("C:\\Data\\faulty.txt", CFile::modeRead);
    CString line;
    Failure error = Thrown([&] { file.ReadString(line); });
    EXPECT_EQ(error.m_lOsError, static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    EXPECT_EQ(error.m_strFileName, "C:\\Data\\faulty.txt");

    CFile readOnly("C:\\Data\\faulty.txt", CFile::modeRead);
    // This failure needs no injected fault: the file was opened for reading only, so the write is
    // refused.
    error = Thrown([&] { readOnly.Write("x", 1); });
    EXPECT_EQ(error.m_lOsError, static_cast<LONG>(ERROR_ACCESS_DENIED));
    // Position -1 lies before the start of the file, which is reported as badSeek.
    error = Thrown([&] { readOnly.Seek(-1, CFile::begin); });
    EXPECT_EQ(error.m_cause, CFileException::badSeek);
}

TEST(FileException, MapsSystemCodesToCauses) {
    struct Case {
        LONG code;
        int cause;
    };
    // Several codes may share one cause, as 3, 53, 67 and 123 do with badPath. A code without a
    // cause of its own, including the negative one, becomes generic.
    const Case cases[] = {
        {0, CFileException::none},
        {2, CFileException::fileNotFound},
        {3, CFileException::badPath},
        {5, CFileException::accessDenied},
        {32, CFileException::sharingViolation},
        {53, CFileException::badPath},
        {67, CFileException::badPath},
        {112, CFileException::diskFull},
        {123, CFileException::badPath},
        {1326, CFileException::generic},
        {-1, CFileException::generic},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFileException::OsErrorToException(c.code), c.cause) << c.code;
}

TEST_F(FileTest, TextModeWritesCarriageReturnLineFeed) {
    {
        CStdioFile file("C:\\Data\\out.txt",
                        CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        // Text mode turns each "\n" into "\r\n" but adds no line end of its own, so "no end" stays
        // unterminated.
        file.WriteString("[FORM]\nKey=Value\n");
        file.WriteString("no end");
    }
    EXPECT_EQ(FileBytes("C:\\Data\\out.txt"), "[FORM]\r\nKey=Value\r\nno end");
    {
        CStdioFile file("C:\\Data\\raw.txt",
                        CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        file.WriteString("a\nb\n");
    }
    EXPECT_EQ(FileBytes("C:\\Data\\raw.txt"), "a\nb\n");
}

TEST_F(FileTest, ReadStringReturnsEachLineWithoutItsEndThenFalse) {
    struct Case {
        const char* bytes;
        std::vector<std::string> lines;
    };
    // A line end closes a line and does not open another, so "one\r\n\r\n" gives two lines, not
    // three. An unterminated last line is still returned. A CR is dropped only directly before an
    // LF; elsewhere it is part of the text.
    const Case cases[] = {
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\r\ntwo", {"one", "two"}},
        {"one\r\n\r\n", {"one", ""}},
        {"\r\n", {""}},
        {"", {}},
        {"unix\nlines\n", {"unix", "lines"}},
        {"lone\rcr\r\n", {"lone\rcr"}},
        {"cr at end\r", {"cr at end\r"}},
    };
    for (const Case& c : cases) {
        PutFile("C:\\Data\\in.txt", c.bytes);
        CStdioFile file("C:\\Data\\in.txt", CFile::modeRead | CFile::typeText);
        std::vector<std::string> lines;
        CString line;
        while (file.ReadString(line))
            lines.push_back(line);
        EXPECT_EQ(lines, c.lines) << c.bytes;
        // The call that returns FALSE also empties the line, so the last line read does not
        // linger, and repeating the call at the end is harmless.
        EXPECT_TRUE(line.IsEmpty());
        EXPECT_FALSE(file.ReadString(line));
    }
}

TEST_F(FileTest, LineEndSplitAcrossTheReadAheadIsStillOneLineEnd) {
    // The read-ahead holds 4096 bytes: the CR is its last byte, the LF the next one's first.
    std::string first(4095, 'a');
    PutFile("C:\\Data\\long.txt", first + "\r\nsecond\r\n");
    CStdioFile file("C:\\Data\\long.txt", CFile::modeRead);
    CString line;
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, first);
    // The position counts what the reader has consumed, 4095 characters plus CR and LF, not how
    // far the read-ahead has got.
    EXPECT_EQ(file.GetPosition(), 4097u);
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, "second");
    EXPECT_FALSE(file.ReadString(line));
}

TEST_F(FileTest, BinaryModeKeepsCarriageReturns) {
    PutFile("C:\\Data\\bin.txt", "a\r\nb");
    CStdioFile file("C:\\Data\\bin.txt", CFile::modeRead | CFile::typeBinary);
    CString line;
    ASSERT_TRUE(file.ReadString(line));
    // Only the LF is taken off in binary mode, so the CR remains in the line.
    EXPECT_EQ(line, "a\r");
}

TEST_F(FileTest, WritingAfterReadingContinuesWhereTheReaderStands) {
    PutFile("C:\\Data\\mixed.txt", "first\r\nsecond\r\n");
    CStdioFile file("C:\\Data\\mixed.txt", CFile::modeReadWrite);
    CString line;
    ASSERT_TRUE(file.ReadString(line));
    // The first line ends at offset 7, although the read-ahead may already hold more. Writing must
    // start at 7; the 8 bytes of "SECOND\r\n" then exactly cover the old second line.
    file.WriteString("SECOND\n");
    file.Close();
    EXPECT_EQ(FileBytes("C:\\Data\\mixed.txt"), "first\r\nSECOND\r\n");
}

TEST_F(FileTest, ArchivesStoreIntoAndLoadFromWorldFiles) {
    {
        CFile file("C:\\Data\\state.bin", CFile::modeCreate | CFile::modeWrite);
        // Declared after the file, the archive is destroyed before it, so whatever it still
        // buffers is written while the file is open.
        CArchive ar(&file, CArchive::store);
        ar << static_cast<DWORD>(2) << CString("EXSRV1") << CString("EXSRV2");
    }
    // The layout is a 4-byte little-endian count, then for each string a length byte and 6
    // characters: 4 + 7 + 7 = 18. The size is passed explicitly because the zero bytes would end
    // the text early, and the literal is split so that the E is not read as part of the hex
    // escape.
    EXPECT_EQ(FileBytes("C:\\Data\\state.bin"), std::string("\x02\0\0\0\x06"
                                                            "EXSRV1\x06"
                                                            "EXSRV2",
                                                            18));
    CFile file("C:\\Data\\state.bin", CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    DWORD count = 0;
    CString first, second;
    // Values carry no names or type marks, so they must be loaded in the order and with the types
    // they were stored in.
    ar >> count >> first >> second;
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(first, "EXSRV1");
    EXPECT_EQ(second, "EXSRV2");
}

}  // namespace
