/*
 * Exercises FormatMessage against its three text sources: the system's table, a string of the
 * caller and a module's message table. Format makes the call into a buffer of its own and returns
 * count, last error and text together; FromString narrows it to string sources. The tests of
 * allocated buffers call FormatMessage directly, because the buffer argument is then the address
 * of a pointer, and hand the result to LocalFree. The module tests first put the fixture library
 * into a temporary world and load it as a data file, so the library must be released before that
 * world goes away.
 */
#include "win32/format_message.h"

#include "module_fixture.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "win32/memory.h"
#include "win32/module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using vl::win32::testing::ModuleWorld;

// These ids are looked up in VLFixture.dll, so they must agree with the messages built into it.
// The quoted texts leave out the line break that ends a stored message.
constexpr DWORD kObjectMissing = 0xC0000100;  // "The fixture object %1 does not exist."
constexpr DWORD kTwoInserts = 0xC0000101;     // "Insert %1 then %2."
constexpr DWORD kEscapes = 0xC0000102;        // "Percent %% and a break%nand the end%0"
constexpr DWORD kNeighbours = 0xC0000103;     // "Neighbours %1!s!%2 and %10."

// A failed call leaves text empty, so a case that expects failure can compare with "". The error
// is 0 when the call set none, because Format clears it beforehand.
struct Formatted {
    DWORD result = 0;
    DWORD error = 0;
    std::string text;
};

// The size is what FormatMessage is told, so a test can pick one that is just too small.
Formatted Format(DWORD flags, LPCVOID source, DWORD id, DWORD language = 0,
                 const std::vector<const char*>& inserts = {}, DWORD size = 256) {
    // FORMAT_MESSAGE_ARGUMENT_ARRAY makes the call read the va_list pointer as an array of
    // pointer-sized values, hence the two casts. The array holds the callers' pointers, not copies
    // of the strings.
    std::vector<DWORD_PTR> arguments;
    for (const char* insert : inserts)
        arguments.push_back(reinterpret_cast<DWORD_PTR>(insert));
    // The fill is not zero, so the end of the text must come from a terminator the call wrote.
    std::vector<char> buffer(size + 1, 'x');
    // Cleared so that the error read afterwards belongs to this call and not to an earlier one.
    SetLastError(0);
    Formatted formatted;
    // An empty insert list is passed as null, which is how a test asks for a call without
    // arguments.
    formatted.result =
        FormatMessage(flags, source, id, language, buffer.data(), size,
                      arguments.empty() ? nullptr : reinterpret_cast<va_list*>(arguments.data()));
    formatted.error = GetLastError();
    // After a failure the buffer may still hold its fill without a terminator, so it is not read
    // as a string.
    if (formatted.result)
        formatted.text = buffer.data();
    return formatted;
}

// Passing 0 as flags takes the argument array flag away while the inserts are still handed over.
// That is how a test reaches the "not an array" case.
Formatted FromString(const char* text, const std::vector<const char*>& inserts = {},
                     DWORD flags = FORMAT_MESSAGE_ARGUMENT_ARRAY) {
    return Format(FORMAT_MESSAGE_FROM_STRING | flags, text, 0, 0, inserts);
}

TEST(FormatMessageFromSystem, TextsEndInCrLfAndTheReturnCountsTheCharacters) {
    // Four language values lead to the same text, while 0x0407 below is refused instead of falling
    // back to it.
    for (DWORD language : {0x0000u, 0x0400u, 0x0800u, 0x0409u}) {
        SCOPED_TRACE(language);
        Formatted formatted =
            Format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, language);
        // SystemMessageText gives the bare text; the line break is what FormatMessage adds.
        EXPECT_EQ(formatted.text, std::string(vl::win32::SystemMessageText(5)) + "\r\n");
        // The count includes the line break but not the terminator.
        EXPECT_EQ(formatted.result, formatted.text.size());
    }
    Formatted german = Format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0x0407);
    EXPECT_EQ(german.result, 0u);
    EXPECT_EQ(german.error, ERROR_RESOURCE_LANG_NOT_FOUND);
}

TEST(FormatMessageFromSystem, ATextThatDoesNotFitWithItsTerminatorFailsWith122) {
    std::string text = std::string(vl::win32::SystemMessageText(5)) + "\r\n";
    // One more than the length, for the terminator. A text of 19 characters with its line break
    // fits a size of 20; a size of 19 fails outright instead of returning a shortened text.
    DWORD fits = static_cast<DWORD>(text.size()) + 1;
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, {}, fits).text, text);
    Formatted tooSmall = Format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, {}, fits - 1);
    EXPECT_EQ(tooSmall.result, 0u);
    EXPECT_EQ(tooSmall.error, ERROR_INSUFFICIENT_BUFFER);
}

TEST(FormatMessageFromSystem, AnUnknownCodeIsNotFound) {
    Formatted formatted = Format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0xDEAD);
    EXPECT_EQ(formatted.result, 0u);
    EXPECT_EQ(formatted.error, ERROR_MR_MID_NOT_FOUND);
}

TEST(FormatMessageFromSystem, IgnoringInsertsLeavesThemAsTheyStand) {
    // The system's own text for 317 has insertion points.
    Formatted formatted = Format(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, ERROR_MR_MID_NOT_FOUND);
    // Both markers must survive as written. A caller that fetches a text by code cannot know which
    // inserts it wants, and without the flag the same code fails, as the call below shows.
    EXPECT_NE(formatted.text.find("0x%1"), std::string::npos);
    EXPECT_NE(formatted.text.find("%2."), std::string::npos);
    // Without an argument array there is nothing to insert.
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_MR_MID_NOT_FOUND).error,
              ERROR_INVALID_PARAMETER);
}

TEST(FormatMessageFromString, EscapesAndInsertsFollowThePlatform) {
    // A text from a string gets no line break added, so expected is the complete output. In "%. %!
    // % x" each percent sign drops out and the character after it stays, which leaves two spaces
    // before the x. The %0 case ends the text at once, so even the break written behind it is
    // lost. With FORMAT_MESSAGE_IGNORE_INSERTS, %n is still turned into a break and even an
    // unclosed %1! is copied.
    struct Case {
        const char* text;
        std::vector<const char*> inserts;
        DWORD flags;
        const char* expected;
    } cases[] = {
        {"100%% sure", {}, 0, "100% sure"},
        {"one%ntwo", {}, 0, "one\r\ntwo"},
        {"kept%0 dropped\r\n", {}, 0, "kept"},
        {"%. %! % x", {}, 0, ". !  x"},
        {"ends in %", {}, 0, "ends in %"},
        {"Insert %1 then %2.",
         {"%2 and %%n", "B"},
         FORMAT_MESSAGE_ARGUMENT_ARRAY,
         "Insert %2 and %%n then B."},  // an insert is never expanded again
        {"%1!s!-%2", {"A", "B"}, FORMAT_MESSAGE_ARGUMENT_ARRAY, "A-B"},
        {"Insert %1 then %2.%n", {"A"}, FORMAT_MESSAGE_IGNORE_INSERTS, "Insert %1 then %2.\r\n"},
        {"%1!s! stays", {}, FORMAT_MESSAGE_IGNORE_INSERTS, "%1!s! stays"},
        {"%1! unclosed", {}, FORMAT_MESSAGE_IGNORE_INSERTS, "%1! unclosed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Formatted formatted = FromString(c.text, c.inserts, c.flags);
        EXPECT_EQ(formatted.text, c.expected);
        // The count is that of the expanded text, not of the source: "100%% sure" has ten
        // characters and returns 9.
        EXPECT_EQ(formatted.result, std::strlen(c.expected));
    }
}

TEST(FormatMessageFromString, InsertsNeedAnArrayOfStrings) {
    EXPECT_EQ(FromString("%1", {}, 0).error, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(FromString("%1", {"x"}, 0).error, ERROR_INVALID_PARAMETER);  // not an array
    // A format other than s is refused, and so is one without its closing mark in the next case,
    // although the argument itself is there.
    EXPECT_EQ(FromString("%1!d!", {"x"}).error, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(FromString("%1!s", {"x"}).error, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_STRING, nullptr, 0).error, ERROR_INVALID_PARAMETER);
    // Without a flag that names a source there is nowhere to look, so the call fails before the
    // code 5 matters.
    EXPECT_EQ(Format(0, nullptr, 5).error, ERROR_INVALID_PARAMETER);
}

TEST(FormatMessageAllocated, TheSystemsBufferIsFreedWithLocalFree) {
    // Starts as a non-null junk value, so that the pointer seen later must have been written by
    // the call.
    LPSTR buffer = reinterpret_cast<LPSTR>(0x1);
    DWORD length = FormatMessage(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM,
                                 nullptr, 5, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    ASSERT_NE(length, 0u);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(buffer), std::string(vl::win32::SystemMessageText(5)) + "\r\n");
    // LocalFree answers null for success and gives the pointer back when it fails.
    EXPECT_EQ(LocalFree(buffer), nullptr);
    SetLastError(0);
    EXPECT_EQ(LocalFree(buffer), buffer);  // a second free is refused, not a corruption
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // Set to junk again: the null expected below shows that a failed call clears the pointer, so a
    // caller does not go on to free an old one.
    buffer = reinterpret_cast<LPSTR>(0x1);
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                            0xDEAD, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr),
              0u);
    EXPECT_EQ(buffer, nullptr);
}

class FormatMessageFromModule : public ModuleWorld {
protected:
    // The base must run first, because Place needs the machines it creates.
    void SetUp() override {
        ModuleWorld::SetUp();
        // A message library on a share, loaded for its messages only.
        Place("VLFixture.dll", "EXSRV1", "C:\\exchsrvr\\ADD-INS\\Vellora\\VLFixture.dll");
        m_module = LoadLibraryEx("\\\\EXSRV1\\ADD-INS\\Vellora\\VLFixture.dll", nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE);
        // A fatal failure here skips the test body, but TearDown still runs, which is why it
        // checks for null.
        ASSERT_NE(m_module, nullptr);
    }
    void TearDown() override {
        // Released while the world that holds its file still exists; the base TearDown removes it.
        if (m_module)
            FreeLibrary(m_module);
        ModuleWorld::TearDown();
    }

    HMODULE m_module = nullptr;
};

TEST_F(FormatMessageFromModule, TheModuleIsSearchedFirstAndTheSystemOnlyWhenAskedFor) {
    constexpr DWORD kBoth = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM;
    std::string systemFive = std::string(vl::win32::SystemMessageText(5)) + "\r\n";
    std::string systemTwo = std::string(vl::win32::SystemMessageText(2)) + "\r\n";
    // An error of 0 means that the last error is not compared. Code 5 exists in both places and
    // the module's text wins; code 2 is missing from the module and comes from the system if that
    // flag is set. A module without the message gives ERROR_MR_MID_NOT_FOUND, one without messages
    // at all ERROR_RESOURCE_DATA_NOT_FOUND.
    struct Case {
        DWORD flags;
        bool ownModule;  // else the running program, which has no resources
        DWORD id;
        std::string text;
        DWORD error;
    } cases[] = {
        {kBoth, true, 5, "The fixture's own text for code 5.\r\n", 0},
        {kBoth, true, 2, systemTwo, 0},
        {FORMAT_MESSAGE_FROM_HMODULE, true, 2, "", ERROR_MR_MID_NOT_FOUND},
        {FORMAT_MESSAGE_FROM_SYSTEM, true, 5, systemFive, 0},
        {FORMAT_MESSAGE_FROM_HMODULE, false, 5, "", ERROR_RESOURCE_DATA_NOT_FOUND},
        {kBoth, false, 5, systemFive, 0},
        {kBoth, true, 0xDEAD, "", ERROR_MR_MID_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.ownModule << " " << c.id);
        // With FORMAT_MESSAGE_FROM_HMODULE a null source means the running program.
        Formatted formatted = Format(c.flags, c.ownModule ? m_module : nullptr, c.id, 0x400);
        EXPECT_EQ(formatted.text, c.text);
        if (c.error) {
            EXPECT_EQ(formatted.error, c.error);
        }
    }
}

TEST_F(FormatMessageFromModule, MessagesKeepTheirLineBreakUnlessTheyEndInPercentZero) {
    constexpr DWORD kFlags =
        FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    EXPECT_EQ(Format(kFlags, m_module, kObjectMissing, 0x400).text,
              "The fixture object %1 does not exist.\r\n");
    // Ignoring inserts does not stop the other escapes: %% becomes one percent sign and %n a
    // break, while the closing %0 drops the final one.
    EXPECT_EQ(Format(kFlags, m_module, kEscapes, 0).text, "Percent % and a break\r\nand the end");
}

TEST_F(FormatMessageFromModule, TheArgumentArrayFillsInsertsUpToTwoDigits) {
    constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY;
    // The first insert looks like a marker itself and must come out unchanged.
    EXPECT_EQ(Format(kFlags, m_module, kTwoInserts, 0, {"%2", "second"}).text,
              "Insert %2 then second.\r\n");
    // %10 has to read both digits and take the tenth insert, J; reading one digit would give "A0".
    EXPECT_EQ(
        Format(kFlags, m_module, kNeighbours, 0, {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"})
            .text,
        "Neighbours AB and J.\r\n");
}

TEST_F(FormatMessageFromModule, AnAllocatedModuleMessageIsFreedWithLocalFree) {
    LPSTR buffer = nullptr;
    DWORD length = FormatMessage(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                     FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 m_module, kObjectMissing, 0x400, reinterpret_cast<LPSTR>(&buffer),
                                 0, nullptr);
    ASSERT_NE(buffer, nullptr);
    // Built from the returned length, so a count that disagrees with the text fails the
    // comparison.
    EXPECT_EQ(std::string(buffer, length), "The fixture object %1 does not exist.\r\n");
    EXPECT_EQ(LocalFree(buffer), nullptr);
}

}  // namespace

namespace {

class SystemMessageLibraries : public ModuleWorld {};

TEST_F(SystemMessageLibraries, AMessageLibraryOfTheSystemFolderIsReadByBareNameAsADataFile) {
    // The fixture stands in for the directory's message library.
    Place("VLFixture.dll", "WKS1", "C:\\WINNT\\system32\\dapi.dll");
    // A bare name has to reach system32 through the same search as for a library with code.
    HMODULE module = LoadLibraryEx("dapi.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    LPSTR buffer = nullptr;
    DWORD length =
        FormatMessage(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                          FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                      module, kObjectMissing, 0x400, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(buffer, length), "The fixture object %1 does not exist.\r\n");
    EXPECT_EQ(LocalFree(buffer), nullptr);
    EXPECT_TRUE(FreeLibrary(module));

    // The other system libraries' files are placeholders without messages.
    HMODULE user = LoadLibraryEx("USER32.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // The placeholder loads, so the failure below comes from its lack of messages and not from the
    // load.
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_HMODULE, user, kObjectMissing).error,
              ERROR_RESOURCE_DATA_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(user));
}

}  // namespace
