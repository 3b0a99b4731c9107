/*
 * Checks ParseLanguageManagerCommandLine with two tables of argument strings, one to accept and
 * one to refuse. Accepted lines must give the language and the servers in their order; refused
 * lines must give a message of the right kind and leave both results untouched. Names turns the
 * MFC list into a vector so that gtest can compare and print it.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(const CStringList& list) {
    std::vector<std::string> names;
    // GetNext returns the entry and moves the position on; it is null after the last entry, and
    // from the start for an empty list.
    for (POSITION at = list.GetHeadPosition(); at;)
        names.emplace_back(list.GetNext(at));
    return names;
}

TEST(LanguageManagerCommandLine, AcceptsTheKeywordsAnywhereAndSplitsTheServers) {
    struct Case {
        const char* arguments;
        const char* language;
        std::vector<std::string> servers;
    };
    const Case cases[] = {
        {"/language=GERMAN /servers=EXSRV1", "GERMAN", {"EXSRV1"}},
        {"/servers=EXSRV1 /language=GERMAN", "GERMAN", {"EXSRV1"}},
        {"  /language=GERMAN /servers=EXSRV1  ", "GERMAN", {"EXSRV1"}},
        {"/language=GERMAN /servers=EXSRV1,EXSRV2", "GERMAN", {"EXSRV1", "EXSRV2"}},
        // The value ends at the first blank, so a server after ", " is not in the list.
        {"/language=GERMAN /servers=EXSRV1, EXSRV2", "GERMAN", {"EXSRV1"}},
        {"/language=GERMAN /servers=,EXSRV1,,EXSRV2,", "GERMAN", {"EXSRV1", "EXSRV2"}},
        // A name that is not one of the languages is a file name all the same.
        {"/language=Klingon /servers=EXSRV1", "Klingon", {"EXSRV1"}},
        {"/language=GERMAN.OLD /servers=EXSRV1", "GERMAN.OLD", {"EXSRV1"}},
    };
    for (const Case& c : cases) {
        CString language;
        CStringList servers;
        CString message;
        EXPECT_TRUE(ParseLanguageManagerCommandLine(c.arguments, language, servers, message))
            << c.arguments << ": " << message;
        EXPECT_EQ(std::string(language), c.language) << c.arguments;
        EXPECT_EQ(Names(servers), c.servers) << c.arguments;
    }
}

TEST(LanguageManagerCommandLine, RefusesMissingValuesAndNamesThatAreNoFileNames) {
    struct Case {
        std::string arguments;
        std::string messageStart;
    };
    // A part that is absent, empty or spelled in capitals gets the general message. "/servers=
    // EXSRV1" belongs here too, because the blank ends the value before it begins. A value that is
    // present but holds a forbidden character gets the message that names it.
    const std::string invalid = "Invalid command line arguments.\n";
    const std::string badLanguage = "The language name \"";
    const std::string badServer = "The server name \"";
    const Case cases[] = {
        {"/LANGUAGE=GERMAN /servers=EXSRV1", invalid},
        {"/language= /servers=EXSRV1", invalid},
        {"/language=GERMAN", invalid},
        {"/servers=EXSRV1", invalid},
        {"/language=GERMAN /servers=", invalid},
        {"/language=GERMAN /servers=,,", invalid},
        {"/language=GERMAN /servers= EXSRV1", invalid},
        {"/language=..\\..\\WINNT\\WIN /servers=EXSRV1", badLanguage},
        {"/language=../x /servers=EXSRV1", badLanguage},
        {"/language=C:GERMAN /servers=EXSRV1", badLanguage},
        {"/language=GER..MAN /servers=EXSRV1", badLanguage},
        {"/language=GER\tMAN /servers=EXSRV1", badLanguage},
        {std::string("/language=GER\x01MAN /servers=EXSRV1"), badLanguage},
        {"/language=GERMAN /servers=EXSRV1\\ADMIN$", badServer},
        {"/language=GERMAN /servers=EXSRV1,a/b", badServer},
    };
    for (const Case& c : cases) {
        // The earlier value shows that a refusal leaves the language alone; with an empty string,
        // untouched and cleared would look the same.
        CString language = "BEFORE";
        CStringList servers;
        CString message;
        EXPECT_FALSE(
            ParseLanguageManagerCommandLine(c.arguments.c_str(), language, servers, message))
            << c.arguments;
        EXPECT_TRUE(std::string(message).starts_with(c.messageStart))
            << c.arguments << ": " << message;
        EXPECT_EQ(std::string(language), "BEFORE") << c.arguments;
        EXPECT_TRUE(servers.IsEmpty()) << c.arguments;
    }
    CString language;
    CStringList servers;
    CString message;
    // The message repeats the arguments as given, blanks at both ends included.
    ParseLanguageManagerCommandLine("  /language=  ", language, servers, message);
    EXPECT_EQ(std::string(message), invalid + "  /language=  ");
}

}  // namespace
