// The modal dialog in which the administrator picks one of the system's languages.
#pragma once

#include "mfc/cstring.h"
#include "mfc/dialog.h"

class CDlgLanguage : public CDialog {
public:
    explicit CDlgLanguage(CWnd* pParent = nullptr);

    // The chosen name after IDOK; the caller may preset it. Never empty after IDOK.
    CString m_language;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
};
