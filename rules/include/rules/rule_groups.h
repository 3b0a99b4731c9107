// The five groups of property slots that the settings pages of setup and remote configuration
// show as one check box and one "Advanced..." button each, and the editing of a group's change
// permissions, rules and user lists in its rule dialog.
#pragma once

#include "rules/advanced_rule_dialogs.h"
#include "rules/property_rules.h"
#include "rules/property_user_lists.h"
#include "rules/property_slots.h"

#include <mapi/session.h>

#include <array>
#include <memory>
#include <string>

class CWnd;

namespace vl::rules {

inline constexpr int kRuleGroupCount = 5;

struct RuleGroup {
    int first;  // the group's first slot
    int count;
};
// Postal address, company information, phone numbers, custom attributes, organization.
inline constexpr RuleGroup kRuleGroups[kRuleGroupCount] = {
    {0, 5}, {5, 5}, {10, 8}, {18, 10}, {28, 2}};

// The group's rule dialog.
std::unique_ptr<CAdvancedRuleDialog> MakeAdvancedRuleDialog(int group, CWnd* parent);

// What a settings page edits through the rule dialogs.
struct RuleGroupData {
    std::array<int, kPropertySlotCount>* permissions;
    CPropertyRules* rules;
    CPropertyUserLists* userLists;
    // The custom-attribute dialog's row labels.
    const std::array<std::string, 10>* customNames;
};

// Shows the group's rule dialog with its slots' permissions, rules and user lists, the session
// for the address book and the language in its title; OK stores them back (TRUE), Cancel
// changes nothing (FALSE).
bool EditRuleGroup(int group, CWnd* parent, const RuleGroupData& data, IMAPISession* session,
                   const std::string& language, unsigned itemListTemplate);

// The group check box's state (GetGroupCheckState) over the permissions.
int GroupCheckState(int group, const std::array<int, kPropertySlotCount>& permissions);
// A click on a group's box: a checked group is cleared, any other checked; every permission of
// the group becomes that state (0 nobody, 1 all users). The new state.
int ToggleGroup(int group, bool wasChecked, std::array<int, kPropertySlotCount>& permissions);

}  // namespace vl::rules
