// The settings pages' groups of property slots and their rule dialogs.
#include "rules/rule_groups.h"

#include <algorithm>

namespace vl::rules {

// The case numbers must follow the order of kRuleGroups, which EditRuleGroup indexes with the same
// number. Any number outside 0 to 3 gives the organization dialog.
std::unique_ptr<CAdvancedRuleDialog> MakeAdvancedRuleDialog(int group, CWnd* parent) {
    switch (group) {
        case 0:
            return std::make_unique<CDlgPostalAddressAdvanced>(parent);
        case 1:
            return std::make_unique<CDlgCompanyInfoAdvanced>(parent);
        case 2:
            return std::make_unique<CDlgPhoneNumbersAdvanced>(parent);
        case 3:
            return std::make_unique<CDlgCustomAdvanced>(parent);
        default:
            return std::make_unique<CDlgOrganizationAdvanced>(parent);
    }
}

// Copies the group's slots into the dialog's rows and writes them back only on OK, so a cancel
// leaves data untouched. Permissions, rules and user lists must be present; customNames may be
// null.
bool EditRuleGroup(int group, CWnd* parent, const RuleGroupData& data, IMAPISession* session,
                   const std::string& language, unsigned itemListTemplate) {
    const RuleGroup& g = kRuleGroups[group];
    std::unique_ptr<CAdvancedRuleDialog> dialog = MakeAdvancedRuleDialog(group, parent);
    // The dialog has its group's rows from its construction.
    const int rows = std::min(g.count, static_cast<int>(dialog->m_rows.size()));
    for (int i = 0; i < rows; ++i) {
        AdvancedRuleRow& row = dialog->m_rows[i];
        const int slot = g.first + i;
        row.modifiableBy = (*data.permissions)[slot];
        CString mask;
        data.rules->GetRule(slot, row.inputType, row.items, mask);
        row.mask = std::string(mask);
        data.userLists->GetList(slot, row.userList);
        if (group == 3 && data.customNames)
            row.label = (*data.customNames)[i];
    }
    // The session has to be set before DoModal, because the organization dialog opens the address
    // book while it initialises.
    dialog->m_mailbox.SetSession(session);
    dialog->m_captionSuffix = language;
    dialog->m_itemListTemplate = itemListTemplate;
    if (dialog->DoModal() != IDOK)
        return false;
    for (int i = 0; i < rows; ++i) {
        const AdvancedRuleRow& row = dialog->m_rows[i];
        const int slot = g.first + i;
        (*data.permissions)[slot] = row.modifiableBy;
        // Labels are not written back; in the custom group they have gained accelerator marks.
        data.rules->SetRule(slot, row.inputType, row.items, CString(row.mask.c_str()));
        data.userLists->SetList(slot, row.userList);
    }
    return true;
}

int GroupCheckState(int group, const std::array<int, kPropertySlotCount>& permissions) {
    const RuleGroup& g = kRuleGroups[group];
    return GetGroupCheckState(&permissions[g.first], g.count);
}

// Gives the whole group mode 1 or 0 and returns it as the new check state. A slot set to selected
// users, mode 2, loses that mode, but its user list is not touched.
int ToggleGroup(int group, bool wasChecked, std::array<int, kPropertySlotCount>& permissions) {
    const RuleGroup& g = kRuleGroups[group];
    const int next = wasChecked ? 0 : 1;
    for (int slot = g.first; slot < g.first + g.count; ++slot)
        permissions[slot] = next;
    return next;
}

}  // namespace vl::rules
