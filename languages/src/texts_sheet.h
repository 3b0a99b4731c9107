// The language manager's main window: the five text pages over one language file, the File
// menu in interactive mode, and the saves to the current folder or to every server's share.
#pragma once

#include "text_page.h"

#include "language/language_strings.h"
#include "mfc/controls.h"
#include "mfc/cstring.h"
#include "mfc/gdi.h"
#include "mfc/menu.h"
#include "mfc/property_sheet.h"

#include <array>
#include <memory>

class CVLTextsApp;

class CVLTextsSheet : public CPropertySheet {
public:
    static constexpr int kPageCount = 5;

    // The pages belong to the caller, which adds them before DoModal.
    CVLTextsSheet(LPCSTR caption, CVLTextsApp& app, std::array<CPage*, kPageCount> pages);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL DestroyWindow() override;

    BOOL LoadLanguage(const CString& path);
    BOOL ReadLanguageFile(const CString& path, CLanguageStrings& table);
    // TRUE when every entry was written; stops at the first write that fails.
    BOOL WriteLanguageFile(const CString& path);
    BOOL IsModified() const;
    CString GetLocalPath(const CString& language) const;
    static CString GetServerPath(const CString& server, const CString& language);
    void FillPages(const CLanguageStrings& table);
    static void AddPageEntry(int index, CPage& page, const CLanguageStrings& table);
    // The pages' texts, saved or not, over the table's; entries on no page keep theirs.
    void CopyPagesToTable(CLanguageStrings& table) const;

    CString m_language = "ENGLISH";

protected:
    afx_msg void OnFileOpen();
    afx_msg void OnFileSave();
    afx_msg void OnFileSaveAs();
    afx_msg void OnFileExit();
    afx_msg void OnClose();
    afx_msg void OnPreview();
    afx_msg void OnPreviewChangeForm();
    afx_msg void OnPreviewValidationForm();

    DECLARE_MESSAGE_MAP()

private:
    // The save question: IDYES, IDNO or IDCANCEL.
    int AskToSave() const;
    // Writes the local file and names it when the write fails.
    BOOL SaveLocal();
    // Writes every server's file; names those that failed. TRUE when all were written.
    BOOL SaveToServers();
    void ShowLoadFailure();
    void SetCaptionForLanguage();
    void CreatePreviewButton();

    CVLTextsApp& m_app;
    std::array<CPage*, kPageCount> m_textPages;
    CMenu m_fileMenu;
    CMenu m_previewMenu;
    // The font outlives the button that draws with it.
    std::unique_ptr<CFont> m_previewFont;
    std::unique_ptr<CButton> m_previewButton;
};
