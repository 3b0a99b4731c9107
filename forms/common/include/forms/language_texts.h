// The language texts of the forms by their keys, and the label keys of the property slots.
#pragma once

#include <language/language_strings.h>

#include <string>
#include <string_view>

namespace vl::forms {

// The table's text of the key ("SendButton"); the empty text for a key the table lacks.
std::string LanguageText(const CLanguageStrings& texts, std::string_view key);

// The key of property slot 0 to 29's label: "Address" to "CustomAttribute10", "Manager",
// "DirectReports".
std::string_view SlotLabelKey(int slot);

}  // namespace vl::forms
