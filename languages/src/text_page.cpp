/*
 * Shows a window of ten rows over m_entries and writes the user's edits straight back into it. The
 * scroll position is the index of the entry in the top row, so drawing and editing both depend on
 * it. Entries may be filled before the page has a window; the first activation then displays them.
 * m_modified records user edits, while m_filling keeps the page's own updates from counting as
 * such.
 */
#include "text_page.h"

#include "texts_resources.h"

#include "mfc/data_exchange.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CPage, CPropertyPage)
ON_WM_VSCROLL()
ON_CONTROL_RANGE(EN_CHANGE, IDC_ROW_VALUE, IDC_ROW_VALUE + CPage::kRows - 1, OnChangeValue)
END_MESSAGE_MAP()

CPage::CPage() : CPropertyPage(IDD_TEXT_PAGE) {}

CPage::CPage(LPCSTR caption) : CPropertyPage(IDD_TEXT_PAGE), m_captionText(caption) {
    // The title points into m_captionText's buffer, so that member must not change while the page
    // is in use.
    m_psp.pszTitle = m_captionText;
}

void CPage::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ROW_SCROLL, m_scroll);
}

void CPage::SetupScroll() {
    // A page not yet created has no controls to fill; OnSetActive does it later.
    if (!m_hWnd)
        return;
    ShowFromTop();
    m_modified = FALSE;
}

BOOL CPage::OnSetActive() {
    // The first activation makes the window and binds the bar inside the base activation.
    bool bound = m_scroll.m_hWnd != nullptr;
    if (bound)
        ShowFromTop();
    BOOL result = CPropertyPage::OnSetActive();
    if (!bound && m_scroll.m_hWnd)
        ShowFromTop();
    return result;
}

void CPage::ShowFromTop() {
    // The range ends at the last index and a page is ten rows, so 30 entries give 0 to 29 and a
    // highest position of 20.
    SCROLLINFO info{
        sizeof(SCROLLINFO), SIF_ALL, 0, static_cast<int>(m_entries.size()) - 1, kRows, 0, 0};
    m_scroll.SetScrollInfo(&info);
    ShowRows(0);
}

void CPage::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    if (!m_scroll.m_hWnd)
        return;
    int current = m_scroll.GetScrollPos();
    int limit = std::max(0, static_cast<int>(m_entries.size()) - kRows);
    int wanted = current;
    switch (nSBCode) {
        case SB_LINEUP:
            wanted = current - 1;
            break;
        case SB_LINEDOWN:
            wanted = current + 1;
            break;
        case SB_PAGEUP:
            wanted = current - kRows;
            break;
        case SB_PAGEDOWN:
            wanted = current + kRows;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            wanted = static_cast<int>(nPos);
            break;
        case SB_TOP:
            wanted = 0;
            break;
        case SB_BOTTOM:
            wanted = limit;
            break;
        default:
            return;
    }
    // The limit keeps the last screen full, and it is 0 when all entries fit in the ten rows.
    wanted = std::clamp(wanted, 0, limit);
    // The bar does not move by itself, and OnChangeValue reads this position to find the entry
    // behind a row.
    m_scroll.SetScrollPos(wanted);
    ShowRows(wanted);
}

void CPage::ShowRows(int position) {
    // Filling the edits is no edit.
    BOOL modified = m_modified;
    // SetDlgItemText raises EN_CHANGE at once, and without this flag OnChangeValue would store the
    // text being filled in as an edit.
    m_filling = TRUE;
    for (int r = 0; r < kRows; ++r) {
        std::size_t at = static_cast<std::size_t>(position + r);
        bool shown = at < m_entries.size();
        GetDlgItem(IDC_ROW_KEY + r)->EnableWindow(shown);
        GetDlgItem(IDC_ROW_VALUE + r)->EnableWindow(shown);
        SetDlgItemText(IDC_ROW_KEY + r, shown ? LPCSTR(m_entries[at].key) : "");
        SetDlgItemText(IDC_ROW_VALUE + r, shown ? LPCSTR(m_entries[at].value) : "");
    }
    m_filling = FALSE;
    m_modified = modified;
}

void CPage::OnChangeValue(UINT id) {
    if (m_filling || m_entries.empty() || !m_scroll.m_hWnd)
        return;
    // With the bar at 5, a change in id 1013 is row 2 and so entry 7.
    std::size_t at = static_cast<std::size_t>(m_scroll.GetScrollPos()) + (id - IDC_ROW_VALUE);
    if (at >= m_entries.size())
        return;
    GetDlgItemText(static_cast<int>(id), m_entries[at].value);
    m_modified = TRUE;
}
