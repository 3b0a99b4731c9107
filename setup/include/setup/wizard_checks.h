// The checks the wizard makes when the user leaves its account and settings pages.
#pragma once

#include <library/reminder_interval.h>

#include <string>

namespace vl::setup {

// Empty when the entries may be kept, else the text the page shows (stop icon). The password
// and its confirmation compare exactly, before the account and password are required.
std::string CheckServiceAccount(const std::string& account, const std::string& password,
                                const std::string& confirmation);
// The reminder checks are the settings record's, shared with remote configuration.
using library::IsReminderIntervalValid;
using library::ReminderDaysFromText;

}  // namespace vl::setup
