// The tree of the organization and the opening of property sheets.
#include "main_window.h"

#include "admin_resources.h"
#include "object_sheet.h"

#include <mfc/message_box.h>
#include <mfc/window_api.h>

namespace vl::admin {

// Fills a list box with the organization's tree and opens the property sheet of the selected line.
// OnInitDialog reads the tree into m_items and adds one line per item in that order, so a row
// number doubles as an index into m_items. The selection and properties handlers both rely on
// this, and a list box that sorted its lines would break it. The sheet runs modally inside
// OnProperties.
BEGIN_MESSAGE_MAP(CMainWindow, CDialog)
ON_BN_CLICKED(IDC_PROPERTIES, OnProperties)
ON_CONTROL(LBN_DBLCLK, IDC_TREE, OnProperties)
ON_LBN_SELCHANGE(IDC_TREE, OnTreeChange)
END_MESSAGE_MAP()

std::string TreeLine(const std::vector<TreeItem>& items, std::size_t index) {
    std::vector<std::string> names{items[index].name};
    int depth = items[index].depth;
    // Items stand in tree order, parents before children, so the nearest earlier item of smaller
    // depth is the parent. From Recipients at depth 2 the walk takes East at 1, then Acme at 0,
    // and stops; siblings are passed over.
    for (std::size_t at = index; at-- > 0 && depth > 0;)
        if (items[at].depth < depth) {
            names.insert(names.begin(), items[at].name);
            depth = items[at].depth;
        }
    std::string line;
    for (const std::string& name : names)
        line += (line.empty() ? "" : "/") + name;
    return line;
}

CMainWindow::CMainWindow(ExtensionLibraries& extensions, LPMAPISESSION session, LANGID language)
    : CDialog(IDD_MAIN), m_extensions(extensions), m_session(session), m_language(language) {}

BOOL CMainWindow::OnInitDialog() {
    CDialog::OnInitDialog();
    // Extensions pick addresses on the program's own session.
    m_extensions.SetConnection({m_session, m_hWnd, 0});
    std::string error;
    if (!ReadOrganizationTree(m_items, error))
        AfxMessageBox(error.c_str(), MB_OK | MB_ICONSTOP);
    HWND tree = ::GetDlgItem(m_hWnd, IDC_TREE);
    for (std::size_t i = 0; i < m_items.size(); ++i)
        ::SendMessage(tree, LB_ADDSTRING, 0,
                      reinterpret_cast<LPARAM>(TreeLine(m_items, i).c_str()));
    OnTreeChange();
    return TRUE;
}

void CMainWindow::OnTreeChange() {
    auto index = static_cast<int>(SendDlgItemMessage(IDC_TREE, LB_GETCURSEL, 0, 0));
    // LB_GETCURSEL gives -1 when no line is selected, which disables the button and blanks the
    // status.
    bool chosen = index >= 0 && index < static_cast<int>(m_items.size());
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PROPERTIES), chosen);
    SetDlgItemText(IDC_STATUS,
                   chosen ? m_items[static_cast<std::size_t>(index)].objectClass.c_str() : "");
}

void CMainWindow::OnProperties() {
    auto index = static_cast<int>(SendDlgItemMessage(IDC_TREE, LB_GETCURSEL, 0, 0));
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return;
    ObjectSheet sheet(m_items[static_cast<std::size_t>(index)], m_extensions, this, m_language);
    sheet.Run();
}

}  // namespace vl::admin
