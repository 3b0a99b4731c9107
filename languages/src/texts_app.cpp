/*
 * Runs the sheet as a modal dialog inside InitInstance and hands its result to the process as the
 * exit code. The sheet reads m_interactive, m_language and m_servers, so these are set before
 * DoModal.
 */
#include "texts_app.h"

#include "command_line.h"
#include "texts_sheet.h"

#include "mfc/message_box.h"

#include <string>

CVLTextsApp::CVLTextsApp() : CWinApp(nullptr) {}

CVLTextsApp& TextsApp() {
    return *static_cast<CVLTextsApp*>(AfxGetApp());
}

BOOL CVLTextsApp::InitInstance() {
    CPage fields("Property Fields");
    CPage common("Common");
    CPage change("Change Form");
    CPage validation("Validation Form");
    CPage confirmation("Confirmation messages");
    CVLTextsSheet sheet(m_pszAppName, *this,
                        {&fields, &common, &change, &validation, &confirmation});
    Enable3dControls();
    // Failure is the starting value; the sheet sets 0 when a save has succeeded and it closes.
    m_exitCode = 1;
    m_interactive = 1;
    CString arguments = m_lpCmdLine ? m_lpCmdLine : "";
    std::string trimmed(arguments);
    bool interactive = trimmed.find_first_not_of(' ') == std::string::npos;
    CString message;
    if (!interactive &&
        !ParseLanguageManagerCommandLine(arguments, m_language, m_servers, message)) {
        AfxMessageBox(message, MB_OK);
        return FALSE;
    }
    if (!interactive)
        m_interactive = 0;
    // The tab order has to match the array given to the sheet, which picks each page's entries by
    // position.
    for (CPage* page : {&fields, &common, &change, &validation, &confirmation})
        sheet.AddPage(page);
    m_pMainWnd = &sheet;
    sheet.DoModal();
    // The sheet is a local, so the application must not keep a pointer to it.
    m_pMainWnd = nullptr;
    return FALSE;
}

int CVLTextsApp::ExitInstance() {
    CWinApp::ExitInstance();
    return m_exitCode;
}
