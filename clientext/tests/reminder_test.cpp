// The verification reminder against the world's clock: its states, the texts and the mark it
// leaves, and the registry failures that lead to the not-verified text.
#include "extension_fixture.h"
#include "verification_reminder.h"

#include <win32/errors.h>
#include <mapi/mapi.h>
#include <mapi/profiles.h>
#include <win32/registry.h>

#include <gtest/gtest.h>

namespace vl::clientext::testing {

namespace {

constexpr std::int64_t kDay = 86400;
constexpr const char* kNotVerified =
    "You have not verified your profile address book details. Please do so.";
constexpr const char* kDue =
    "You must verify your profile address book details as soon as possible.";

// The number is the days since the last verification, not the days past the limit: 45 days against
// an interval of 30 reads 45, not 15.
std::string Overdue(int days) {
    return "It has been " + std::to_string(days) +
           " day(s) since you have verified your profile address book details. Please do so as "
           "soon as possible.";
}

}  // namespace

// Each install stands for a new viewer window opening, which is when the reminder is considered.
class ReminderTest : public ExtensionTest {
protected:
    // Makes a new extension object each time, so a reminder that stays away on the next call does
    // so because of the stored mark and not because of something the object remembers.
    HRESULT InstallViewer() {
        com::Ptr<IExchExt> extension = NewExtension();
        UINT base = kCommandBase;
        return InstallIn(extension.Get(), EECONTEXT_VIEWER, base);
    }
    // The stored times are unsigned 32-bit seconds, so the current time is brought to the same
    // type.
    static DWORD Now() { return static_cast<DWORD>(CurrentTimeSeconds()); }
};

TEST_F(ReminderTest, StatesAgainstTheClock) {
    struct Case {
        const char* name;
        std::optional<std::string> interval;
        // Seconds before now, so a negative number puts the stored time in the future.
        std::optional<std::int64_t> storedAgo;  // none: no value
        std::optional<std::string> alert;
        std::optional<DWORD> after;  // the value afterwards; nullopt: as before
    };
    // Pins both sides of the limit. With an interval of 30, 29 days and 23 hours give no alert,
    // exactly 30 days give the due text, and 45 days give the overdue text with its count. Those
    // two alerts set the value to 0, while the not-verified text leaves the stored time as it was.
    const Case cases[] = {
        {"within", "30", 29 * kDay + 23 * 3600, std::nullopt, std::nullopt},
        {"due", "30", 30 * kDay, kDue, 0},
        {"overdue", "30", 45 * kDay, Overdue(45), 0},
        {"blanks and sign", "  +30 days", 45 * kDay, Overdue(45), 0},
        {"future", "30", -10 * kDay, std::nullopt, std::nullopt},
        {"off", "0", 400 * kDay, std::nullopt, std::nullopt},
        {"never verified", "30", std::nullopt, kNotVerified, std::nullopt},
        {"not a number", "abc", 45 * kDay, kNotVerified, std::nullopt},
        {"empty", "", 45 * kDay, kNotVerified, std::nullopt},
        {"beyond 32 bits", "99999999999", 45 * kDay, kNotVerified, std::nullopt},
        {"not published", std::nullopt, 45 * kDay, kNotVerified, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetInterval(c.interval);
        // A value of another name makes the key exist even in the row that stores no time, so that
        // row tests a missing value and not a missing key.
        win32::WriteRegistryValue("WKS1", "HKLM\\Software\\Vellora\\Last Verified", "x", REG_SZ,
                                  win32::RegistryString("keeps the key"));
        RegDeleteValue(HKEY_LOCAL_MACHINE, "Software\\Vellora\\Last Verified");
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vellora\\Last Verified", 0,
                               KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
        // Takes away the time left by the row before; without this "never verified" would find
        // one.
        RegDeleteValue(key, kAddress);
        RegCloseKey(key);
        std::optional<DWORD> stored;
        if (c.storedAgo) {
            stored = static_cast<DWORD>(Now() - *c.storedAgo);
            SetLastVerified(*stored);
        }
        if (c.alert)
            ExpectAlert(*c.alert);
        EXPECT_EQ(InstallViewer(), S_OK);
        // Tests whether a value is given, not whether it is nonzero, so an expected 0 counts.
        // Otherwise the stored time must be unchanged, or still missing if none was stored.
        EXPECT_EQ(LastVerified(), c.after ? c.after : stored);
        // Checked in each row, so that an alert that did not come is reported under its own name
        // and not at the end of the test.
        EXPECT_EQ(m_automation.Unused(), std::vector<std::string>{});
    }
}

TEST_F(ReminderTest, AGivenReminderIsGivenOnceUntilTheCommandRecordsANewTime) {
    SetInterval("30");
    SetLastVerified(Now() - static_cast<DWORD>(31 * kDay));
    ExpectAlert(Overdue(31));
    EXPECT_EQ(InstallViewer(), S_OK);
    // The 0 marks the reminder as given. The second install below has no alert arranged because it
    // must stay silent.
    EXPECT_EQ(LastVerified(), 0u);
    EXPECT_EQ(InstallViewer(), S_OK);

    // The command records the time; thirty days on the reminder is due again.
    RecordVerification(kAddress);
    ASSERT_TRUE(LastVerified());
    EXPECT_NEAR(static_cast<double>(*LastVerified()), Now(), 5);
    // Thirty days after the new time is exactly the interval, which gives the due text and not a
    // count of days.
    MoveClock(30 * kDay);
    ExpectAlert(kDue);
    EXPECT_EQ(InstallViewer(), S_OK);
}

TEST_F(ReminderTest, ATimePast2038StillReminds) {
    // 2040-01-01, past the end of signed 32-bit seconds.
    constexpr std::int64_t k2040 = 2208988800;
    // The offset is the distance from now to the target, so the moved clock starts at 2208988800.
    // That is above 2147483647, the signed 32-bit limit, but fits the unsigned DWORD.
    MoveClock(k2040 - CurrentTimeSeconds());
    SetInterval("30");
    // 40 days earlier is 2205532800, also past the signed limit, so both times would turn negative
    // if read as signed.
    SetLastVerified(static_cast<DWORD>(k2040 - 40 * kDay));
    ExpectAlert(Overdue(40));
    EXPECT_EQ(InstallViewer(), S_OK);
    EXPECT_EQ(LastVerified(), 0u);
}

// Nothing writes a time here, so the whole key is missing, unlike the "never verified" row above.
// Giving the reminder must not create it.
TEST_F(ReminderTest, AMissingTimesKeyGivesTheNotVerifiedTextAndIsNotCreated) {
    SetInterval("30");
    ExpectAlert(kNotVerified);
    EXPECT_EQ(InstallViewer(), S_OK);
    EXPECT_FALSE(win32::ReadRegistryValue("WKS1", "HKLM\\Software\\Vellora\\Last Verified", ""));
    HKEY key = nullptr;
    // Opening the key tells a missing key from one that exists without a default value, which the
    // read above cannot.
    EXPECT_EQ(
        RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vellora\\Last Verified", 0, KEY_READ, &key),
        ERROR_FILE_NOT_FOUND);
}

TEST_F(ReminderTest, NoAddressNoReminder) {
    SetInterval("30");
    // The user's address comes from the session. Without it there is no time to look up, so no
    // alert is arranged and the install answers S_FALSE instead of S_OK.
    m_callback.failSession = true;
    EXPECT_EQ(InstallViewer(), S_FALSE);
}

// Needs no library, session or registry, so it runs without the fixture.
TEST(ReminderInterval, ParsesTheNumberAtTheStartWithinBounds) {
    // Leading blanks and one sign are allowed and reading stops at the first character that is no
    // digit, so " \t7x" gives 7, while "- 3" has no digit after its sign and gives none. The
    // bounds are those of 32 bits: 2147483647 passes and 2147483648 does not. The lowest value is
    // written as -2147483647 - 1 because 2147483648 does not fit an int before the minus is
    // applied.
    struct Case {
        const char* text;
        std::optional<std::int32_t> interval;
    } cases[] = {{"30", 30},
                 {" \t7x", 7},
                 {"-5", -5},
                 {"+0", 0},
                 {"2147483647", 2147483647},
                 {"2147483648", std::nullopt},
                 {"-2147483648", -2147483647 - 1},
                 {"", std::nullopt},
                 {"abc", std::nullopt},
                 {"- 3", std::nullopt},
                 {"999999999999999999999999", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseInterval(c.text), c.interval) << c.text;
}

}  // namespace vl::clientext::testing

namespace vl::clientext::testing {

TEST_F(ReminderTest, AnAddressLongerThan255CharactersIsTakenWhole) {
    // With the 33 characters before it the address is 313 long, so a cut at 255 falls inside the
    // alias and still gives a plausible value name.
    const std::string alias(280, 'l');
    const std::string address = std::string("/o=Acme/ou=East/cn=Recipients/cn=") + alias;
    m_organization->Mailbox({.site = "East",
                             .alias = alias,
                             .displayName = "Long Name",
                             .server = "EXSRV1",
                             .ntAccount = "ACME\\jdoe"});
    ASSERT_EQ(mapi::CreateMailboxProfile("Long", address, "EXSRV1"), S_OK);
    com::Ptr<IMAPISession> session;
    ASSERT_EQ(MAPILogonEx(0, const_cast<LPSTR>("Long"), nullptr,
                          MAPI_EXTENDED | MAPI_NO_MAIL | MAPI_NEW_SESSION, session.Out()),
              S_OK);
    // The callback only borrows this session, which is released when the test body ends.
    m_callback.session = session.Get();
    SetInterval("30");
    // Only the whole address names the time; its first 255 characters name another value.
    DWORD longAgo = Now() - static_cast<DWORD>(45 * kDay);
    win32::WriteRegistryValue("WKS1", "HKLM\\Software\\Vellora\\Last Verified", address, REG_DWORD,
                              std::span<const BYTE>(reinterpret_cast<const BYTE*>(&longAgo), 4));
    // A lookup by the shortened name would find this fresh time and stay silent, so the alert for
    // 45 days shows that the whole address was used.
    DWORD recent = Now();
    win32::WriteRegistryValue("WKS1", "HKLM\\Software\\Vellora\\Last Verified",
                              address.substr(0, 255), REG_DWORD,
                              std::span<const BYTE>(reinterpret_cast<const BYTE*>(&recent), 4));
    ExpectAlert(Overdue(45));
    EXPECT_EQ(InstallViewer(), S_OK);
    auto value =
        win32::ReadRegistryValue("WKS1", "HKLM\\Software\\Vellora\\Last Verified", address);
    ASSERT_TRUE(value);
    // Four zero bytes are the DWORD 0, so the mark too was written under the whole address.
    EXPECT_EQ(value->data, std::vector<BYTE>(4, 0));
    // The local session goes away at the end of this body, so the callback is given back the
    // fixture's own before that.
    m_callback.session = m_session.Get();
}

}  // namespace vl::clientext::testing

namespace vl::clientext::testing {

TEST_F(ReminderTest, AUserWhoCannotWriteTheMarkIsRemindedInEveryWindowWhileItIsDue) {
    SetInterval("30");
    DWORD stored = Now() - static_cast<DWORD>(45 * kDay);
    SetLastVerified(stored);
    // Makes the write of the mark fail as it would for a user without the right to it.
    AddFault({.operation = "RegSetValueEx", .code = ERROR_ACCESS_DENIED});
    // The mark cannot be stored, so the time stays 45 days old and the second window finds the
    // reminder due again. Each window needs an alert arranged of its own.
    for (int window = 0; window < 2; ++window) {
        ExpectAlert(Overdue(45));
        EXPECT_EQ(InstallViewer(), S_OK);
    }
    ClearFaults();
    // The old time is still there, neither set to 0 nor lost.
    EXPECT_EQ(LastVerified(), stored);

    // Within the interval such a user is left alone as everyone is.
    SetLastVerified(Now() - static_cast<DWORD>(2 * kDay));
    AddFault({.operation = "RegSetValueEx", .code = ERROR_ACCESS_DENIED});
    // Two days are well within the 30, so no alert is arranged: failing writes alone must not
    // bring up a reminder.
    EXPECT_EQ(InstallViewer(), S_OK);
    ClearFaults();
}

}  // namespace vl::clientext::testing
