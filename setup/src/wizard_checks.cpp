// The account and reminder checks of the wizard.
#include "setup/wizard_checks.h"

namespace vl::setup {

// Returns the message for the first failed check, or an empty string if none fails. Two empty
// passwords match, so it is the second check that turns them down.
std::string CheckServiceAccount(const std::string& account, const std::string& password,
                                const std::string& confirmation) {
    if (password != confirmation)
        return "The 'Password' entry does not match the 'Confirm Password' entry.  Please "
               "re-enter the password.";
    if (password.empty() || account.empty())
        return "You must enter a valid account name and password.";
    return std::string();
}

}  // namespace vl::setup
