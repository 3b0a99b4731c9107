// The program's main window: the organization's tree, one line per object as its path below
// the organization, and the command that opens the chosen object's property sheet.
#pragma once

#include "directory_access.h"
#include "extension_libraries.h"

#include <mapi/session.h>
#include <mfc/dialog.h>

#include <vector>

namespace vl::admin {

class CMainWindow : public CDialog {
public:
    CMainWindow(ExtensionLibraries& extensions, LPMAPISESSION session, LANGID language);
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnProperties();
    afx_msg void OnTreeChange();
    DECLARE_MESSAGE_MAP()

private:
    ExtensionLibraries& m_extensions;
    LPMAPISESSION m_session;
    LANGID m_language;
    std::vector<TreeItem> m_items;
};

// The line of the tree for an item: its names from the organization down, "Acme/East/Recipients".
std::string TreeLine(const std::vector<TreeItem>& items, std::size_t index);

}  // namespace vl::admin
