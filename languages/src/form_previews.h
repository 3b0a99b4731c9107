// The two forms' dialogs as the language manager shows them: the forms' own templates with the
// texts of the pages, saved or not, and no data. Closing them does nothing.
#pragma once

#include "language/language_strings.h"
#include "mfc/dialog.h"

#include <array>

class CDlgChangeFormPreview : public CDialog {
public:
    static constexpr int kTabCount = 4;

    explicit CDlgChangeFormPreview(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;

    CLanguageStrings m_texts;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void ShowTab(int tab);

    static constexpr std::array<int, kTabCount> kFirstRow = {0, 10, 18, 28};
    static constexpr std::array<int, kTabCount> kLastRow = {9, 17, 27, 29};
};

class CDlgValidationFormPreview : public CDialog {
public:
    explicit CDlgValidationFormPreview(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;

    CLanguageStrings m_texts;
};
