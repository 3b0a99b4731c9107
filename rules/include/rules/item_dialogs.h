// The small dialogs that edit one property rule's details: its input mask, its choice list and
// one choice item (typed through the mask when the rule has one). Each is titled with the
// property name and, in brackets, the language whose rule file is edited.
#pragma once

#include "rules/mask_edit.h"
#include "rules/rule_dialog_ids.h"

#include <mfc/dialog.h>
#include <mfc/list_controls.h>
#include <mfc/string_list.h>

#include <string>

namespace vl::rules {

class CDlgInputMask : public CDialog {
public:
    explicit CDlgInputMask(CWnd* parent = nullptr);

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Any text is a mask, the empty one too.
    void OnOK() override;

    std::string m_propertyName;  // as the row shows it, "&" included
    std::string m_captionSuffix;
    std::string m_mask;
};

class CDlgNewItem : public CDialog {
public:
    explicit CDlgNewItem(CWnd* parent = nullptr);

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Takes the trimmed text; an empty one is refused and the dialog stays.
    void OnOK() override;

    std::string m_mask;
    std::string m_propertyName;
    std::string m_captionSuffix;
    std::string m_itemText;  // the item being edited, or empty for a new one

private:
    CMaskEdit m_maskEdit;
    bool m_masked = false;
};

class CDlgItemList : public CDialog {
public:
    // kItemListDialog, or kSetupItemListDialog in setup.
    explicit CDlgItemList(UINT templateId = kItemListDialog, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

    std::string m_mask;  // for the items typed in the item dialog
    CStringList m_items;
    std::string m_propertyName;
    std::string m_captionSuffix;

protected:
    afx_msg void OnAdd();
    afx_msg void OnEdit();
    afx_msg void OnRemove();
    afx_msg void OnMoveUp();
    afx_msg void OnMoveDown();
    afx_msg void OnSelectionChange();
    DECLARE_MESSAGE_MAP()

private:
    CListBox& List();
    void UpdateButtons();
    // The item dialog for text; TRUE and the new text on IDOK.
    bool AskItem(std::string& text);
    void Move(int by);
};

}  // namespace vl::rules
