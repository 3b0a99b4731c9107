// The five dialogs that edit, for each property of a group, who may change it ("Modifiable
// by"), how it is entered ("Input Type"), its user list and its mask or choice list. They hold
// the data their caller fills in and reads back after IDOK; Cancel drops what they changed.
// GetGroupCheckState gives the state of a group's check box from its modes.
#pragma once

#include "rules/rule_dialog_ids.h"

#include <library/mailbox.h>
#include <mfc/dialog.h>
#include <mfc/string_list.h>

#include <string>
#include <vector>

namespace vl::rules {

// 1 (checked) when every mode is non-zero or there are none, 0 when every mode is 0, else 2.
int GetGroupCheckState(const int* modes, int count);

// One property row: the members the caller fills and reads back.
struct AdvancedRuleRow {
    int modifiableBy = 1;  // 0 None, 1 All users, 2 Selected users
    int inputType = 0;     // the rule's type
    CStringList items;     // the choice list
    CStringList userList;  // e-mail addresses
    std::string mask;
    std::string label;  // the custom dialog's row labels only
};

class CAdvancedRuleDialog : public CDialog {
public:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    std::vector<AdvancedRuleRow> m_rows;
    // The caller sets the session; the dialog never logs on or off.
    library::CMailbox m_mailbox;
    std::string m_captionSuffix;  // the language whose rule file is edited
    // The item list dialog's template: kSetupItemListDialog in setup.
    UINT m_itemListTemplate = kItemListDialog;

protected:
    CAdvancedRuleDialog(UINT templateId, int base, int rows, CWnd* parent);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    virtual bool HasInputType(int row) const;
    // The texts of the input combo.
    virtual std::vector<const char*> InputTypes() const;
    virtual const char* MaskListQuestion() const {
        return "Do you want to edit the mask/list now ?";
    }
    virtual void OnMaskList(int row);
    void OnModifiableByChange(int row);
    void OnInputTypeChange(int row);
    void OnUsers(int row);
    // The address-book pick into a list of addresses; Cancel leaves it.
    void PickRecipients(CStringList& list);
    // Fills a combo; a missing one is reported with format when it is not null.
    void FillCombo(int id, const std::vector<const char*>& texts, const char* missingFormat);
    void SetBracketedTitle();

    int m_base;
    bool m_promptsMuted = false;
};

class CDlgPostalAddressAdvanced : public CAdvancedRuleDialog {
public:
    explicit CDlgPostalAddressAdvanced(CWnd* parent = nullptr);
};

class CDlgCompanyInfoAdvanced : public CAdvancedRuleDialog {
public:
    explicit CDlgCompanyInfoAdvanced(CWnd* parent = nullptr);
};

class CDlgPhoneNumbersAdvanced : public CAdvancedRuleDialog {
public:
    explicit CDlgPhoneNumbersAdvanced(CWnd* parent = nullptr);
};

// The rows' labels are the custom attributes' names, which the caller sets in m_rows.
class CDlgCustomAdvanced : public CAdvancedRuleDialog {
public:
    explicit CDlgCustomAdvanced(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
};

// Manager and Direct Reports. Without a session or an address book it shows why and closes as
// cancelled, so nothing outside the combos' ranges is handed back.
class CDlgOrganizationAdvanced : public CAdvancedRuleDialog {
public:
    explicit CDlgOrganizationAdvanced(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;

protected:
    bool HasInputType(int row) const override { return row == 0; }
    std::vector<const char*> InputTypes() const override;
    const char* MaskListQuestion() const override { return "Do you want to edit the list now ?"; }
    void OnMaskList(int row) override;
};

inline constexpr UINT kPostalAddressAdvancedDialog = 107;
inline constexpr UINT kCompanyInfoAdvancedDialog = 108;
inline constexpr UINT kPhoneNumbersAdvancedDialog = 109;
inline constexpr UINT kCustomAdvancedDialog = 110;
inline constexpr UINT kOrganizationAdvancedDialog = 131;

}  // namespace vl::rules
