/*
 * Checks the message file against the table of event codes: each code needs a text that ends in a
 * line break and uses exactly the insertion points its substitutions fill.
 */
#include "directory/directory_error.h"

#include <rc/resource_file.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace vl::directory {
namespace {

// The insertion points %1 to %9 that a text uses.
std::set<int> InsertionPoints(const std::string& text) {
    // A set, so a point used twice in a text counts once.
    std::set<int> points;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9')
            points.insert(text[i + 1] - '0');
    return points;
}

TEST(MessageTable, EveryEventCodeHasATextWithAsManyInsertionPointsAsSubstitutions) {
    auto library = vl::rc::ResourceFile::LoadFile(VL_DAPI_MESSAGE_FILE);
    for (const EventCodeInfo& info : EventCodes()) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", info.code);
        auto text = library.FindMessage(info.code, vl::rc::kLanguageUserDefault);
        ASSERT_TRUE(text) << code;
        EXPECT_TRUE(text->ends_with("\r\n")) << code;
        std::set<int> expected;
        // Two substitutions expect {1, 2}; a text using %1 and %3 fails although the count agrees.
        for (int i = 1; i <= info.substitutions; ++i)
            expected.insert(i);
        EXPECT_EQ(InsertionPoints(*text), expected) << code << ": " << *text;
    }
}

}  // namespace
}  // namespace vl::directory
