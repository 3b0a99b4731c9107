// The subjects, bodies and importance of the service's replies, with texts that name themselves
// so that every part of a body shows where it came from.
#include "service/request_messages.h"

#include <language/language_strings.h>

#include <gtest/gtest.h>

#include <string>

namespace vl::service {
namespace {

// Text i reads "T<i>"; the texts with a placeholder keep it.
class RepliesTest : public ::testing::Test {
protected:
    RepliesTest() { NameTexts(table); }
    // Fills the whole table first and then overwrites the texts that take a name, so the order
    // matters. In the replies below %s becomes the person greeted and %a the other name: with
    // "Bob" and "Ann" passed, text 15 reads "T15(Ann)" and text 16 "T16(Bob)".
    static void NameTexts(CLanguageStrings& table) {
        for (int i = 0; i < CLanguageStrings::kCount; ++i)
            table.SetText(i, "T" + std::to_string(i));
        table.SetText(1, "T1(%s)");
        table.SetText(15, "T15(%s)");
        table.SetText(16, "T16(%a)");
        table.SetText(17, "T17(%a)");
        table.SetText(18, "T18(%a)");
    }
    CLanguageStrings table;
};

// The display name serves only when both names are empty. With one of them present the two are
// still joined by a space, which gives " Doe" or "John ".
TEST_F(RepliesTest, GreetingUsesTheNamesOrTheDisplayName) {
    EXPECT_EQ(GreetingName("John Doe", "John", "Doe"), "John Doe");
    EXPECT_EQ(GreetingName("John Doe", "", ""), "John Doe");
    EXPECT_EQ(GreetingName("John Doe", "", "Doe"), " Doe");
    EXPECT_EQ(GreetingName("John Doe", "John", ""), "John ");
}

// An error selects subject T14; otherwise authorization selects T12 and its absence T13.
// Importance is normal only when something was found and no error occurred. The error's own words
// do not appear in the body; they only switch the closing text, from T16 to T18 with authorization
// and from T29 to T30 without.
TEST_F(RepliesTest, RequestRepliesHaveTheirSubjectBodyAndImportance) {
    // The lists arrive already formatted and go in unchanged. Their leading line feed makes the
    // blank line under the heading: "T19\n" and this list give "T19\n\nT31: a T27".
    const std::string rejected = "\nT31: a T27";
    const std::string found = "\nT32: b";
    struct Case {
        const char* what;
        bool authorization;
        std::string rejected;
        std::string found;
        std::string error;
        const char* subject;
        std::string body;
        LONG importance;
    } cases[] = {
        {"nothing allowed, no authorization", false, rejected, "", "", "T13",
         "T15(Ann)\n\nT19\n" + rejected + "\n\nT24\nT26", kImportanceHigh},
        {"nothing requested, authorization", true, "", "", "", "T12", "T15(Ann)\n\nT25\nT26",
         kImportanceHigh},
        {"form sent", true, rejected, found, "", "T12",
         "T15(Ann)\n\nT19\n" + rejected + "\n\nT21\n" + found + "\n\nT16(Bob)", kImportanceNormal},
        {"form not sent", true, "", found, "failed", "T14",
         "T15(Ann)\n\nT21\n" + found + "\n\nT18(Bob)", kImportanceHigh},
        {"written", false, "", found, "", "T13", "T15(Ann)\n\nT20\n" + found + "\n\n\nT29\n",
         kImportanceNormal},
        {"writing failed", false, rejected, found, "failed", "T14",
         "T15(Ann)\n\nT19\n" + rejected + "\n\nT20\n" + found + "\n\n\nT30\n", kImportanceHigh},
    };
    // Each row is checked with non-fatal expectations and labelled by its description, so one
    // wrong row does not hide the others.
    for (const Case& c : cases) {
        ReplyMail mail =
            RequestReply(table, c.authorization, "Bob", "Ann", c.rejected, c.found, c.error, "");
        EXPECT_EQ(mail.subject, c.subject) << c.what;
        EXPECT_EQ(mail.body, c.body) << c.what;
        EXPECT_EQ(mail.importance, c.importance) << c.what;
    }
}

// All rows share the rejected list. The comments under T23 come last when nothing was accepted,
// but before T29 when changes were written, and the heading is left out when there are none.
// Modified entries get their own section, T22, after the accepted ones.
TEST_F(RepliesTest, AnswerRepliesHaveTheirSubjectBodyAndImportance) {
    const std::string rejected = "\nT31: a T28";
    const std::string accepted = "\nT32: b";
    const std::string modified = "\nT33: c";
    struct Case {
        const char* what;
        std::string accepted;
        std::string modified;
        std::string error;
        std::string comments;
        const char* subject;
        std::string body;
        LONG importance;
    } cases[] = {
        {"nothing accepted, comments last", "", "", "", "Sorry", "T13",
         "T15(Ann)\n\nT17(Bob)\n\nT19\n" + rejected + "\n\nT24\nT26\nT23\nSorry\n\n",
         kImportanceHigh},
        {"written, comments before the commit text", accepted, modified, "", "Fine", "T13",
         "T15(Ann)\n\nT17(Bob)\n\nT19\n" + rejected + "\n\nT20\n" + accepted + "\n\nT22\n" +
             modified + "\n\n\nT23\nFine\n\n\nT29\n",
         kImportanceNormal},
        {"writing failed, no comments", accepted, "", "failed", "", "T14",
         "T15(Ann)\n\nT17(Bob)\n\nT19\n" + rejected + "\n\nT20\n" + accepted + "\n\n\nT30\n",
         kImportanceHigh},
    };
    // The call takes the error before the modified list, while the struct holds them the other way
    // round. Both are strings, so a swap would compile.
    for (const Case& c : cases) {
        ReplyMail mail = AuthorizationReply(table, "Bob", "Ann", rejected, c.accepted, c.error,
                                            c.modified, c.comments);
        EXPECT_EQ(mail.subject, c.subject) << c.what;
        EXPECT_EQ(mail.body, c.body) << c.what;
        EXPECT_EQ(mail.importance, c.importance) << c.what;
    }
}

// The first flag marks an answer, the second that authorization is required. With both set the
// list stands under T20 and T17 names Bob; with only the second it stands under T21. The body ends
// with the blank line after the list, so the closing texts of the full replies are not part of it.
TEST_F(RepliesTest, AnAnswerListsItsChangesAsAcceptedEvenWhenAuthorizationIsRequired) {
    EXPECT_EQ(ReplyBody(table, true, true, "Bob", "Ann", "", "\nx", ""),
              "T15(Ann)\n\nT17(Bob)\n\nT20\n\nx\n\n");
    EXPECT_EQ(ReplyBody(table, false, true, "Bob", "Ann", "", "\nx", ""),
              "T15(Ann)\n\nT21\n\nx\n\n");
}

}  // namespace
}  // namespace vl::service
