// The reminder interval's checks.
#include "library/reminder_interval.h"

#include <charconv>

namespace vl::library {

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

}  // namespace vl::library
