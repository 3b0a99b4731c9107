// Language texts by key.
#include "forms/language_texts.h"

#include <array>

namespace vl::forms {

namespace {

// Connects property slots with their label texts. A slot number picks a key from this array by
// position, and LanguageText finds the text for a key in the language table. The order is
// therefore the slot numbering: slot 0 is Address, slot 18 is CustomAttribute1, slot 27 is
// CustomAttribute10 and slot 29 is DirectReports. Inserting or moving an entry shifts the labels
// of other slots.
constexpr std::array<std::string_view, 30> kSlotLabelKeys = {"Address",
                                                             "City",
                                                             "State",
                                                             "ZipCode",
                                                             "Country",
                                                             "Title",
                                                             "Company",
                                                             "Department",
                                                             "Office",
                                                             "Assistant",
                                                             "BusinessPhone",
                                                             "BusinessPhone2",
                                                             "FaxNumber",
                                                             "AssistantPhone",
                                                             "HomePhone",
                                                             "HomePhone2",
                                                             "MobileNumber",
                                                             "PagerNumber",
                                                             "CustomAttribute1",
                                                             "CustomAttribute2",
                                                             "CustomAttribute3",
                                                             "CustomAttribute4",
                                                             "CustomAttribute5",
                                                             "CustomAttribute6",
                                                             "CustomAttribute7",
                                                             "CustomAttribute8",
                                                             "CustomAttribute9",
                                                             "CustomAttribute10",
                                                             "Manager",
                                                             "DirectReports"};

}  // namespace

// Compares the key with the entries in turn, by exact characters and case, and returns a copy of
// the first match's text. An empty result can mean a missing key or a key whose text is empty; the
// caller cannot tell these apart.
std::string LanguageText(const CLanguageStrings& texts, std::string_view key) {
    for (int i = 0; i < CLanguageStrings::kCount; ++i) {
        if (std::string_view(texts.GetKey(i)) == key)
            return std::string(texts.GetText(i));
    }
    return {};
}

// The range test comes before the indexing, so -1 and 30 give an empty view. The views point at
// string literals and stay valid for the whole run.
std::string_view SlotLabelKey(int slot) {
    return slot >= 0 && slot < static_cast<int>(kSlotLabelKeys.size()) ? kSlotLabelKeys[slot]
                                                                       : std::string_view();
}

}  // namespace vl::forms
