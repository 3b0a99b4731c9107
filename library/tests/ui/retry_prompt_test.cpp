/*
 * Checks the answer that RetryPrompt returns by scripting the message boxes it should raise, in
 * order, before each call, and comparing the script with what happened once the test ends.
 */
#include "library/retry_prompt.h"

#include <mfc/automation.h>
#include <mfc/message_box.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace vl::library {
namespace {

constexpr const char* kFailure = "Could not copy the file.\nAccess is denied. (5)";
constexpr const char* kSkip =
    "Are you sure you want to skip this server and continue with the next one?";

class RetryPrompts : public ::testing::Test {
protected:
    void ExpectQuestion(int answer) {
        m_automation.ExpectMessageBox(
            {kFailure, std::nullopt, MB_ABORTRETRYIGNORE, MB_ICONSTOP, answer});
    }
    void ExpectSkipConfirmation(int answer) {
        m_automation.ExpectMessageBox({kSkip, std::nullopt, MB_YESNO, MB_ICONEXCLAMATION, answer});
    }
    // The return value alone would not reveal a skipped confirmation, so leftover expectations
    // fail the test as well.
    void TearDown() override {
        EXPECT_TRUE(m_automation.Failures().empty());
        EXPECT_TRUE(m_automation.Unused().empty());
    }
    ui::Automation m_automation;
};

TEST_F(RetryPrompts, AbortAndRetryAreReturnedAtOnce) {
    // No confirmation is scripted for these two answers, since only Ignore should lead to one.
    for (int answer : {IDABORT, IDRETRY}) {
        ExpectQuestion(answer);
        EXPECT_EQ(RetryPrompt(kFailure), answer);
    }
}

TEST_F(RetryPrompts, IgnoreCountsOnlyAfterTheConfirmation) {
    ExpectQuestion(IDIGNORE);
    ExpectSkipConfirmation(IDYES);
    EXPECT_EQ(RetryPrompt(kFailure), IDIGNORE);
}

TEST_F(RetryPrompts, IgnoreThenNoAsksTheQuestionAgain) {
    ExpectQuestion(IDIGNORE);
    ExpectSkipConfirmation(IDNO);
    // A second refusal shows that the prompt loops rather than asking just once more: five boxes
    // in all, ending with Retry.
    ExpectQuestion(IDIGNORE);
    ExpectSkipConfirmation(IDNO);
    ExpectQuestion(IDRETRY);
    EXPECT_EQ(RetryPrompt(kFailure), IDRETRY);
}

}  // namespace
}  // namespace vl::library
