// The request dialog: the user's current directory entries on up to four tab pages, each
// slot's control as its change mode and rule allow, and Send.
#pragma once

#include <forms/form_identifiers.h>
#include <language/language_strings.h>
#include <mfc/common_controls.h>
#include <mfc/dialog.h>
#include <mfc/list_controls.h>
#include <rules/mask_edit.h>
#include <rules/property_rules.h>
#include <rules/property_user_lists.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace vl::forms {

class CRequestForm;

class CRequestDialog : public CDialog {
public:
    static constexpr int kPageCount = 4;

    CRequestDialog();
    ~CRequestDialog() override;

    // Makes the dialog hidden, and its working dialog shown.
    BOOL Create();
    BOOL OnInitDialog() override;
    void SetReady();
    // Fills and shows the dialog for the form; FALSE when it cannot be built.
    BOOL ShowForm(CRequestForm& form);
    // The control that carries the slot's value, as its rule type says; -1 for none.
    int ControlIdFor(int slot) const;

    CLanguageStrings& GetTexts() { return m_texts; }
    CPropertyRules& GetRules() { return m_rules; }
    CPropertyUserLists& GetUserLists() { return m_userLists; }
    int GetPageCount() const { return m_pageCount; }
    std::pair<int, int> GetPageSlots(int page) const { return {m_first[page], m_last[page]}; }

    void OnOK() override;
    void OnCancel() override;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnHelp();
    afx_msg void OnSelectManager();
    afx_msg void OnClearManager();
    afx_msg void OnSelectDirectReports();
    afx_msg void OnManagerChange();
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    void ShowPage(int page);
    void FillManagerChoices(CComboBox& combo, const CStringList& items);
    // The text the slot's control shows now.
    std::string ControlText(int slot) const;
    int ManagerChoiceIndex(const std::string& address) const;

    CTabCtrl m_tabs;
    CDialog m_working;
    HANDLE m_ready = nullptr;
    std::array<int, kPageCount> m_first = {0, 10, 18, 28};
    std::array<int, kPageCount> m_last = {9, 17, 27, 29};
    int m_pageCount = 0;
    CLanguageStrings m_texts;
    CPropertyRules m_rules;
    CPropertyUserLists m_userLists;
    std::array<std::unique_ptr<CMaskEdit>, kSlotCount> m_maskEdits;
    // What each slot's control showed once filled: a text the user left alone is no change,
    // even where the control could not show the current value as it is.
    std::array<std::string, kSlotCount> m_shownAtStart;
    bool m_managerChangeable = false;
    bool m_directReportsChangeable = false;
    std::string m_directReportsText;
    CRequestForm* m_form = nullptr;
};

}  // namespace vl::forms
