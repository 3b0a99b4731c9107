// Reading the form registration values.
#include "forms/form_registration.h"

#include <library/registry_key.h>

namespace vl::forms {

bool ReadRegistrationValue(const std::string& classKey, const std::string& name, std::string& value,
                           std::string& errorText) {
    library::CRegistryKey key;
    // The class key first, so that a form without any registration fails on it.
    if (!key.Open(classKey, HKEY_CLASSES_ROOT, KEY_READ, false)) {
        errorText = key.GetErrorText();
        return false;
    }
    library::CRegistryKey valueKey;
    if (!valueKey.Open(classKey + "\\" + name, HKEY_CLASSES_ROOT, KEY_READ, false) ||
        !valueKey.ReadString(value, "", true)) {
        errorText = valueKey.GetErrorText();
        return false;
    }
    return true;
}

}  // namespace vl::forms
