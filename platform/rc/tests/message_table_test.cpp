// MESSAGETABLE statements: texts by full message code, ending in CR LF, found by language.
#include "rc/message_table.h"

#include "rc/resource_error.h"
#include "script_fixture.h"

#include <gtest/gtest.h>

namespace {

using MessageTableTest = ScriptTest;

// The C++ literal spells the break as \\r\\n, so the script sees the escape \r\n. Message
// 0x80000066 thus shows both a break decoded inside the text and the line ending added after it.
TEST_F(MessageTableTest, TextsEndInCrLfAndKeepTheirInserts) {
    auto file = Compile(
        "MESSAGETABLE\n"
        "BEGIN\n"
        "  0x40000064, \"The Vellora service started successfully.\"\n"
        "  0xC0000065, \"The Vellora service failed to initialize properly. %1\"\n"
        "  0x80000066, \"Two\\r\\nlines\"\n"
        "END\n");
    EXPECT_EQ(file.FindMessage(0x40000064), "The Vellora service started successfully.\r\n");
    EXPECT_EQ(file.FindMessage(0xC0000065),
              "The Vellora service failed to initialize properly. %1\r\n");
    EXPECT_EQ(file.FindMessage(0x80000066), "Two\r\nlines\r\n");
    // The full code is the id: the same number with other severity bits is another message.
    EXPECT_EQ(file.FindMessage(0x64), std::nullopt);
    // An absent code that shares its severity bits with a stored message must give nothing, not
    // the nearest entry.
    EXPECT_EQ(file.FindMessage(0x40000067), std::nullopt);
}

TEST_F(MessageTableTest, TablesAreFoundByLanguage) {
    auto file = Compile(
        "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n"
        "MESSAGETABLE BEGIN 100, \"English\" END\n"
        "MESSAGETABLE LANGUAGE 7, 1 BEGIN 100, \"Deutsch\" END\n");
    // A language id is the sublanguage times 1024 plus the primary language, so LANGUAGE 7, 1
    // becomes 0x0400 + 7 = 0x0407. The second table's own clause overrides the LANGUAGE statement
    // above it.
    EXPECT_EQ(file.FindMessage(100, 0x0409), "English\r\n");
    EXPECT_EQ(file.FindMessage(100, 0x0407), "Deutsch\r\n");
    // The neutral and the default languages take the first table.
    EXPECT_EQ(file.FindMessage(100, vl::rc::kLanguageNeutral), "English\r\n");
    EXPECT_EQ(file.FindMessage(100, vl::rc::kLanguageUserDefault), "English\r\n");
    EXPECT_EQ(file.FindMessage(100, 0x040C), std::nullopt);

    // Neither statement gives a name, so both become table 1 in language 0 and collide, although
    // their message ids differ.
    EXPECT_EQ(Failure("MESSAGETABLE BEGIN 100, \"a\" END\nMESSAGETABLE BEGIN 101, \"b\" END\n"),
              Where("script.rc", 2) + "MESSAGETABLE 1 (language 0x0000) is defined twice");
    // Ids are compared by value: 0x64 is 100, and the error points at the second entry.
    EXPECT_EQ(Failure("MESSAGETABLE\nBEGIN\n 100, \"a\"\n 0x64, \"b\"\nEND\n"),
              Where("script.rc", 4) + "message 100 is defined twice");
}

TEST_F(MessageTableTest, TruncatedTableIsCorrupt) {
    // Looking for the last id makes the search pass over the first entry. Each shorter length,
    // from empty to one byte missing, has to throw rather than report the message as absent.
    auto data = vl::rc::EncodeMessageTable({{1, "one\r\n"}, {2, "two\r\n"}});
    for (std::size_t size = 0; size < data.size(); ++size) {
        auto head = std::span<const std::byte>(data).first(size);
        EXPECT_THROW(vl::rc::FindInMessageTable(head, 2), vl::rc::ResourceError) << size;
    }
}

}  // namespace
