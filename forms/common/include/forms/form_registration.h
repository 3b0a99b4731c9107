// The form registration values that the form manager writes under a form's class key: each the
// default value of a sub-key named after it.
#pragma once

#include <string>

namespace vl::forms {

// Reads the value name of the class key classKey (below HKEY_CLASSES_ROOT) as a required
// string. On failure errorText is the registry key's text.
bool ReadRegistrationValue(const std::string& classKey, const std::string& name, std::string& value,
                           std::string& errorText);

}  // namespace vl::forms
