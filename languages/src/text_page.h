// One page of the language manager's sheet: ten key/value rows with a scroll bar over the
// entries of the texts that belong to the page.
#pragma once

#include "mfc/controls.h"
#include "mfc/cstring.h"
#include "mfc/property_sheet.h"

#include <vector>

struct CPageEntry {
    int index = 0;
    CString section;
    CString key;
    CString value;
};

class CPage : public CPropertyPage {
    DECLARE_DYNCREATE(CPage)
public:
    CPage();
    explicit CPage(LPCSTR caption);

    static constexpr int kRows = 10;

    void SetupScroll();

    std::vector<CPageEntry> m_entries;
    BOOL m_modified = FALSE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnSetActive() override;
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnChangeValue(UINT id);

    DECLARE_MESSAGE_MAP()

private:
    void ShowFromTop();
    void ShowRows(int position);

    CString m_captionText;
    CScrollBar m_scroll;
    BOOL m_filling = FALSE;
};
