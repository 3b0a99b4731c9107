/*
 * Tables of inputs and expected texts pin down helpers that add or remove one trailing backslash,
 * replace text in place, and join a name and a value into a caption. The helpers that edit their
 * argument get a fresh copy of the case's text, and the original is printed when a check fails.
 */
#include "library/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace vl::library {
namespace {

TEST(Backslashes, AddOneOnlyWhenMissingAndRemoveOnlyTheLast) {
    struct Case {
        const char* text;
        const char* added;
        const char* removed;
    } cases[] = {
        {"", "\\", ""},
        {"C:\\exchsrvr", "C:\\exchsrvr\\", "C:\\exchsrvr"},
        {"C:\\exchsrvr\\", "C:\\exchsrvr\\", "C:\\exchsrvr"},
        {"\\\\EXSRV1\\ADD-INS\\\\", "\\\\EXSRV1\\ADD-INS\\\\", "\\\\EXSRV1\\ADD-INS\\"},
        {"\\", "\\", ""},
    };
    for (const Case& c : cases) {
        std::string added = c.text;
        // Adding and removing start from separate copies, so removal is tried on the original text
        // and not on the result of adding.
        AddBackslash(added);
        EXPECT_EQ(added, c.added) << c.text;
        std::string removed = c.text;
        RemoveBackslash(removed);
        EXPECT_EQ(removed, c.removed) << c.text;
    }
}

TEST(ReplaceAll, ReplacesNonOverlappingMatchesAndNeverSearchesTheReplacementAgain) {
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"a%1b%1", "%1", "x", "axbx"},
        {"a%1b%1", "%1", "%1%1", "a%1%1b%1%1"},
        {"aaaa", "aa", "b", "bb"},
        {"aaa", "aa", "b", "ba"},
        {"%1%1", "%1", "", ""},
        {"no marker", "%1", "x", "no marker"},
        {"", "%1", "x", ""},
        {"%", "%1", "x", "%"},
        {"ends in %1", "%1", "one", "ends in one"},
        {"%12", "%1", "x", "x2"},
        {"Case %A", "%a", "x", "Case %A"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // The scan goes left to right and resumes behind the inserted text: "aaa" gives "b" plus
        // the leftover "a". Searching the replacement again would never finish for "%1" replaced
        // by "%1%1".
        ReplaceAll(text, c.search, c.replacement);
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.search << " / " << c.replacement;
    }
}

TEST(ReplaceAll, AnEmptySearchChangesNothing) {
    std::string text = "abc";
    // An empty text is found at every position, so a plain find-and-replace loop would make no
    // progress on it.
    ReplaceAll(text, "", "x");
    EXPECT_EQ(text, "abc");
}

TEST(MakeBracketedCaption, TrimsTheNameAndBracketsTheValue) {
    EXPECT_EQ(MakeBracketedCaption("  Address  ", "Mask"), "Address - [Mask]");
    // Blanks, tabs and line ends go from the name, while the value keeps its blanks.
    EXPECT_EQ(MakeBracketedCaption("\tCity\r\n", " List "), "City - [ List ]");
    EXPECT_EQ(MakeBracketedCaption("   ", "Mask"), " - [Mask]");
    EXPECT_EQ(MakeBracketedCaption("Zip Code", ""), "Zip Code - []");
}

}  // namespace
}  // namespace vl::library
