// "New Form": the published forms of the organization forms library, one to compose in.
#pragma once

#include <mfc/dialog.h>

#include <string>
#include <vector>

namespace vl::mailclient {

struct PublishedForm {
    std::string displayName;
    std::string messageClass;
};

// The forms a user may compose: those of the library that are not hidden, by display name.
std::vector<PublishedForm> PublishedForms();

class CNewFormDialog : public CDialog {
public:
    CNewFormDialog(std::vector<PublishedForm> forms, CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    // The chosen form's message class after IDOK.
    const std::string& Chosen() const { return m_chosen; }

protected:
    afx_msg void OnSelectionChanged();
    DECLARE_MESSAGE_MAP()

private:
    int Selected() const;
    std::vector<PublishedForm> m_forms;
    std::string m_chosen;
};

}  // namespace vl::mailclient
