// The language manager's application: parses the arguments, runs the sheet, ends with the
// exit code that tells the administrator extension whether the texts were saved.
#pragma once

#include "mfc/cstring.h"
#include "mfc/string_list.h"
#include "mfc/win_app.h"

class CVLTextsApp : public CWinApp {
public:
    CVLTextsApp();

    BOOL InitInstance() override;
    int ExitInstance() override;

    CString m_language;
    CStringList m_servers{10};
    int m_interactive = 1;
    int m_exitCode = 1;
};

CVLTextsApp& TextsApp();
