// The checks the wizard makes when the user leaves its account and settings pages.
#pragma once

#include <string>

namespace vl::setup {

// Empty when the entries may be kept, else the text the page shows (stop icon). The password
// and its confirmation compare exactly, before the account and password are required.
std::string CheckServiceAccount(const std::string& account, const std::string& password,
                                const std::string& confirmation);
// The reminder edit's text as an interval: an unsigned number as it stands (also above the
// limit, which Finish checks), anything else 0 (and the edit then shows "0").
int ReminderDaysFromText(const std::string& text, bool& valid);
// Finish is refused outside 0 to 365 days.
bool IsReminderIntervalValid(int days);

}  // namespace vl::setup
