// Abort, Retry or Ignore for a step that failed on one server.
#include "library/retry_prompt.h"

#include <mfc/message_box.h>

namespace vl::library {

int RetryPrompt(const std::string& message) {
    for (;;) {
        int chosen = AfxMessageBox(message.c_str(), MB_ABORTRETRYIGNORE | MB_ICONSTOP);
        if (chosen != IDIGNORE)
            return chosen;
        if (AfxMessageBox("Are you sure you want to skip this server and continue with the next "
                          "one?",
                          MB_YESNO | MB_ICONEXCLAMATION) == IDYES)
            return IDIGNORE;
    }
}

}  // namespace vl::library
