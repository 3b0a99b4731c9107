// The account and reminder checks of the wizard.
#include "setup/wizard_checks.h"

#include <charconv>

namespace vl::setup {

std::string CheckServiceAccount(const std::string& account, const std::string& password,
                                const std::string& confirmation) {
    if (password != confirmation)
        return "The 'Password' entry does not match the 'Confirm Password' entry.  Please "
               "re-enter the password.";
    if (password.empty() || account.empty())
        return "You must enter a valid account name and password.";
    return std::string();
}

int ReminderDaysFromText(const std::string& text, bool& valid) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    auto [last, error] = std::from_chars(text.data(), end, value);
    // A number too large for an interval is still refused at Finish, never wrapped around.
    valid = !text.empty() && error == std::errc() && last == end && value <= 0x7FFFFFFFu;
    return valid ? static_cast<int>(value) : 0;
}

bool IsReminderIntervalValid(int days) {
    return days >= 0 && days <= 365;
}

}  // namespace vl::setup
