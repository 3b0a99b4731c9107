/*
 * Checks ReplacePlaceholder, which changes a text in place in one pass from left to right. A table
 * of cases covers repeated, partial and missing matches, and a separate test covers two empty
 * strings.
 */
#include "language/placeholder.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplacePlaceholder, ReplacesEveryOccurrenceAndNeverScansTheReplacement) {
    struct Case {
        const char* text;
        const char* placeholder;
        const char* replacement;
        const char* expected;
        const char* why;
    };
    // For "%s%s" with "%", the first match leaves "%%s" and the scan goes on at 1, where "%s"
    // matches again and gives "%%".
    const Case cases[] = {
        {"Dear %s,", "%s", "John Doe", "Dear John Doe,", "the greeting"},
        {"%a%a", "%a", "Ann", "AnnAnn", "twice in a row"},
        {"by %a and %a.", "%a", "Ann", "by Ann and Ann.", "twice apart"},
        {"Dear %s,", "%s", "100%s", "Dear 100%s,", "a replacement holding the placeholder"},
        {"%s%s", "%s", "%", "%%", "a replacement that forms one with the next character"},
        {"Dear %s,", "%s", "", "Dear ,", "an empty replacement"},
        {"Dear %S,", "%s", "x", "Dear %S,", "case-sensitive"},
        {"(Change was rejected by %a)", "%s", "x", "(Change was rejected by %a)",
         "the other placeholder stays"},
        {"", "%s", "x", "", "an empty text"},
        {"%", "%s", "x", "%", "a placeholder cut off at the end"},
        {"%%s", "%s", "x", "%x", "a lone percent sign before"},
        {"Dear %s,", "", "x", "Dear %s,", "an empty placeholder changes nothing"},
        {"Gr\xC3\xBC\xC3\x9F %s", "%s", "J\xC3\xBCrgen", "Gr\xC3\xBC\xC3\x9F J\xC3\xBCrgen",
         "UTF-8 text"},
    };
    for (const Case& c : cases) {
        CString text = c.text;
        ReplacePlaceholder(text, c.placeholder, c.replacement);
        EXPECT_EQ(text, c.expected) << c.why;
    }
}

// An empty placeholder would match at 0, and an empty replacement would never move the position
// on; the early return prevents that.
TEST(ReplacePlaceholder, EmptyPlaceholderWithEmptyReplacementEnds) {
    CString text = "abc";
    ReplacePlaceholder(text, "", "");
    EXPECT_EQ(text, "abc");
}

}  // namespace
