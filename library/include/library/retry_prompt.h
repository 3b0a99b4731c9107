// The question setup asks when a step fails on one server. Window programs only: it is in the
// administration programs' window library (vl_library_ui).
#pragma once

#include <string>

namespace vl::library {

// Shows message with Abort, Retry and Ignore; Ignore counts only after the user confirms that
// the server is to be skipped, otherwise the question comes again. IDABORT, IDRETRY or IDIGNORE.
int RetryPrompt(const std::string& message);

}  // namespace vl::library
