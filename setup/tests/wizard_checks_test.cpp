// The wizard's checks of the service account and of the reminder interval.
#include "setup/wizard_checks.h"

#include <gtest/gtest.h>

namespace vl::setup {
namespace {

// The two password entries are compared first: "a" against an empty confirmation gives the
// mismatch text even though the account is empty too. Only when they agree does an empty account
// or password give the other text. The comparison is case-sensitive, as "Secret" against "secret"
// shows.
TEST(WizardChecks, TheAccountNeedsAMatchingPassword) {
    const std::string mismatch =
        "The 'Password' entry does not match the 'Confirm Password' "
        "entry.  Please re-enter the password.";
    const std::string missing = "You must enter a valid account name and password.";
    struct Case {
        const char* account;
        const char* password;
        const char* confirmation;
        std::string expected;
    } cases[] = {
        {"ACME\\ExchSvc", "secret", "secret", ""},
        {"", "", "", missing},  // not the mismatch text
        {"ACME\\ExchSvc", "", "", missing},
        {"", "secret", "secret", missing},
        {"ACME\\ExchSvc", "Secret", "secret", mismatch},
        {"", "a", "", mismatch},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckServiceAccount(c.account, c.password, c.confirmation), c.expected)
            << c.account << "/" << c.password << "/" << c.confirmation;
}

// Reading the text and limiting the interval are separate steps: "366" reads as a valid 366, and
// IsReminderIntervalValid then refuses it. A sign, a blank, a letter, empty text or a number too
// large for an int gives 0 days and not valid.
TEST(WizardChecks, TheReminderIsAnUnsignedNumberAndFinishKeepsItWithinAYear) {
    struct Case {
        const char* text;
        bool valid;
        int days;
    } cases[] = {
        {"0", true, 0},   {"365", true, 365},        {"366", true, 366}, {"007", true, 7},
        {"", false, 0},   {"-1", false, 0},          {"+5", false, 0},   {"12a", false, 0},
        {" 5", false, 0}, {"99999999999", false, 0},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected result, so a call that leaves valid unwritten
        // fails the case.
        bool valid = !c.valid;
        EXPECT_EQ(ReminderDaysFromText(c.text, valid), c.days) << c.text;
        EXPECT_EQ(valid, c.valid) << c.text;
    }
    EXPECT_TRUE(IsReminderIntervalValid(0));
    EXPECT_TRUE(IsReminderIntervalValid(365));
    EXPECT_FALSE(IsReminderIntervalValid(366));
    EXPECT_FALSE(IsReminderIntervalValid(-1));
}

}  // namespace
}  // namespace vl::setup
