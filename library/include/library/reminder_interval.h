// The reminder interval of the settings record as the settings pages take it from their edit.
#pragma once

#include <string>

namespace vl::library {

// The edit's text as an interval: an unsigned number as it stands (also above the limit, which
// Finish checks), anything else 0 (and the edit then shows "0").
int ReminderDaysFromText(const std::string& text, bool& valid);
// The record holds 0 to 365 days.
bool IsReminderIntervalValid(int days);

}  // namespace vl::library
