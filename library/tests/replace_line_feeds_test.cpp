/*
 * Runs ReplaceLineFeeds over a table of texts, from a real error message to an empty one, and
 * compares each result exactly.
 */
#include "library/error_text.h"

#include <gtest/gtest.h>

namespace vl::library {
namespace {

// The replacement is not searched again: "a\nb" with "\n\n" gives two line feeds, not an endless
// loop. A carriage return stays, so "\r\n" becomes "\r" and two spaces.
TEST(ReplaceLineFeeds, ReplacesEveryLineFeedAndKeepsEverythingElse) {
    struct Case {
        const char* text;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"Could not initialize MAPI.\nNot initialized. (80040605)", "  ",
         "Could not initialize MAPI.  Not initialized. (80040605)"},
        {"a\n\nb\n", "  ", "a    b  "},
        {"\r\n", "  ", "\r  "},
        {"no line feed", "  ", "no line feed"},
        {"", "  ", ""},
        {"a\nb", "", "ab"},
        {"a\nb", "\n\n", "a\n\nb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceLineFeeds(c.text, c.replacement), c.expected) << c.text;
}

}  // namespace
}  // namespace vl::library
