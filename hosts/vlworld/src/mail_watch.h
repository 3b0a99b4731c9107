// Watching a mailbox for new mail from a process of its own.
#pragma once

#include <string>

namespace vl::vlworld {

// Prints a line per new-mail notification until count have come (0) or the time is up (1).
int WatchMailbox(const std::string& mailboxDn, int count, int timeoutSeconds);

}  // namespace vl::vlworld
