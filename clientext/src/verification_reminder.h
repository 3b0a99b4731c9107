// The reminder to check one's directory entries, run each time the client installs the
// command, and the time the command records for it.
#pragma once

#include <win32/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vl::clientext {

// Where the times of the users' last verification are kept, on each workstation.
inline constexpr const char* kLastVerifiedKey = "Software\\Vellora\\Last Verified";

enum class Reminder { None, NotVerified, Due, Overdue };

// The text of the alert, empty for none.
std::string ReminderText(Reminder reminder, std::int64_t days);

// The interval in days at the start of the text (blanks and a sign allowed, the rest ignored);
// none when it holds no number or one outside 32 bits.
std::optional<std::int32_t> ParseInterval(std::string_view text);

// Now on the system's clock, seconds since 1970 (UTC).
std::int64_t CurrentTimeSeconds();

// Shows the alert, modal to the owner, when the user is to be reminded; marks a due or
// overdue reminder as given. Never fails.
void RunVerificationReminder(const std::string& address, HWND owner);

// Records now as the user's last verification; silent on failure.
void RecordVerification(const std::string& address);

}  // namespace vl::clientext
