/*
 * Loads one language file into the pages, tracks whether they have unsaved edits and writes them
 * back. A load goes from file to CLanguageStrings to page entries, while a save writes the page
 * entries directly. Interactive mode works on a file in the current folder; otherwise the command
 * line gives the language and the servers whose files are written. Both modes close through
 * OnCommand, which saves and sets the exit code, except for the File menu's exit command.
 * m_language names the file in paths, caption and messages, so it is set before each load or save.
 */
#include "texts_sheet.h"

#include "form_previews.h"
#include "texts_app.h"
#include "texts_resources.h"

#include "remote/language_dialog.h"

#include "mfc/common_controls.h"
#include "mfc/message_box.h"
#include "win32/files.h"

#include <vector>

namespace {

// The table indexes of each page's entries, in display order.
const std::vector<int>& PageIndexes(int page) {
    // The lists are built on the first call. No index is on two pages, so each text has one entry
    // to edit and save; 59, 71 and 72 are on none.
    static const std::array<std::vector<int>, CVLTextsSheet::kPageCount> kPages = [] {
        std::array<std::vector<int>, CVLTextsSheet::kPageCount> pages;
        pages[0] = {31, 32, 33, 34, 35, 36, 37, 39, 38};
        for (int i = 40; i <= 58; ++i)
            pages[0].push_back(i);
        pages[0].push_back(66);
        pages[0].push_back(67);
        pages[1] = {3, 4, 6, 11, 60};
        pages[2] = {0, 5, 8, 9, 10, 68, 69, 70, 73};
        pages[3] = {1, 2, 61, 65, 7, 62, 63, 64};
        for (int i = 12; i <= 30; ++i)
            pages[4].push_back(i);
        return pages;
    }();
    return kPages[static_cast<std::size_t>(page)];
}

BOOL FileExists(const CString& path) {
    DWORD attributes = GetFileAttributes(path);
    // A failed query also counts as no file, for example when a server cannot be reached.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

BEGIN_MESSAGE_MAP(CVLTextsSheet, CPropertySheet)
ON_COMMAND(ID_FILE_OPEN_LANGUAGE, OnFileOpen)
ON_COMMAND(ID_FILE_SAVE_LANGUAGE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_LANGUAGE_AS, OnFileSaveAs)
ON_COMMAND(ID_FILE_EXIT_LANGUAGE, OnFileExit)
ON_WM_CLOSE()
ON_COMMAND(IDC_PREVIEW_BUTTON, OnPreview)
ON_COMMAND(ID_PREVIEW_CHANGE_FORM, OnPreviewChangeForm)
ON_COMMAND(ID_PREVIEW_VALIDATION_FORM, OnPreviewValidationForm)
END_MESSAGE_MAP()

CVLTextsSheet::CVLTextsSheet(LPCSTR caption, CVLTextsApp& app, std::array<CPage*, kPageCount> pages)
    : CPropertySheet(caption), m_app(app), m_textPages(pages) {
    // The flags are read when the sheet is created, so they are set here: no Apply button and no
    // Help button.
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    m_psh.dwFlags &= ~PSH_HASHELP;
}

BOOL CVLTextsSheet::OnInitDialog() {
    BOOL result = CPropertySheet::OnInitDialog();
    // The doubled ampersand shows as a single one instead of marking an accelerator.
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->SetWindowText("Save && Close");
    if (m_app.m_interactive && m_fileMenu.LoadMenu(IDR_FILE_MENU)) {
        SetMenu(&m_fileMenu);
        CRect item;
        // The menu bar takes its height from the client area, so the window grows by the height of
        // one menu item to keep the controls in view.
        if (GetMenuItemRect(m_hWnd, m_fileMenu, 0, item)) {
            CRect window;
            GetWindowRect(window);
            SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() + item.Height(),
                         SWP_NOMOVE | SWP_NOZORDER);
        }
    }
    if (m_previewMenu.CreatePopupMenu()) {
        m_previewMenu.AppendMenu(MF_STRING, ID_PREVIEW_CHANGE_FORM, "&Change form...");
        m_previewMenu.AppendMenu(MF_STRING, ID_PREVIEW_VALIDATION_FORM, "&Validation form...");
    }
    BOOL loaded;
    if (m_app.m_interactive) {
        loaded = LoadLanguage(GetLocalPath(m_language));
    } else {
        m_language = m_app.m_language;
        // Texts are read from a server only when exactly one is given. With two or more the path
        // is empty, LoadLanguage returns FALSE and the pages get the texts of a fresh table.
        loaded = LoadLanguage(m_app.m_servers.GetCount() == 1
                                  ? GetServerPath(m_app.m_servers.GetHead(), m_language)
                                  : CString());
    }
    // This follows the load because FillPages clears the modified flags and ShowLoadFailure sets
    // one again.
    if (!loaded)
        ShowLoadFailure();
    CreatePreviewButton();
    return result;
}

void CVLTextsSheet::CreatePreviewButton() {
    CWnd* ok = GetDlgItem(IDOK);
    CTabCtrl* tabs = GetTabControl();
    if (!ok || !tabs)
        return;
    CRect okRect;
    ok->GetWindowRect(okRect);
    ScreenToClient(okRect);
    CRect tabRect;
    tabs->GetWindowRect(tabRect);
    ScreenToClient(tabRect);
    // The button starts at the left edge of the tabs and copies OK's width and height: with tabs
    // at 10 and OK 75 wide it spans 10 to 85.
    CRect rect(tabRect.left, okRect.top, tabRect.left + okRect.Width(), okRect.bottom);
    auto button = std::make_unique<CButton>();
    // On failure the local pointer frees the object and m_previewButton stays null, which
    // OnPreview and DestroyWindow check for.
    if (!button->Create("&Preview >", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, rect,
                        this, IDC_PREVIEW_BUTTON))
        return;
    LOGFONT description{};
    if (CFont* font = GetFont(); font && font->GetLogFont(&description)) {
        auto own = std::make_unique<CFont>();
        if (own->CreateFontIndirect(&description)) {
            button->SetFont(own.get());
            // The window holds just the font's handle, so the CFont has to stay alive as a member.
            m_previewFont = std::move(own);
        }
    }
    // Tabbing reaches it after the page's controls and before OK.
    if (CWnd* page = GetActivePage())
        button->SetWindowPos(page, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    m_previewButton = std::move(button);
}

BOOL CVLTextsSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam);
    if (id != IDOK && id != IDCANCEL)
        return CPropertySheet::OnCommand(wParam, lParam);
    // Every way out counts as not saved until the save below succeeds.
    m_app.m_exitCode = 1;
    if (id == IDCANCEL) {
        if (!IsModified())
            return CPropertySheet::OnCommand(wParam, lParam);
        int answer = AskToSave();
        // Cancel in the question keeps the sheet open, No closes it without saving, and Yes goes
        // on to the save below.
        if (answer == IDCANCEL)
            return TRUE;
        if (answer == IDNO)
            return CPropertySheet::OnCommand(wParam, lParam);
    }
    // A save that did not reach every file keeps the sheet open, with the edits, so the
    // administrator can try again or leave without the exit code claiming a save.
    BOOL saved = m_app.m_interactive ? SaveLocal() : SaveToServers();
    if (!saved) {
        // One server's success clears the flags of all pages even if another server failed.
        // Setting one again makes a later Cancel ask about saving.
        m_textPages[0]->m_modified = TRUE;
        return TRUE;
    }
    m_app.m_exitCode = 0;
    // The base closes with OK either way; the texts are saved.
    return CPropertySheet::OnCommand(MAKEWPARAM(IDOK, HIWORD(wParam)), lParam);
}

void CVLTextsSheet::OnClose() {
    // The close box is the Cancel button, with its save question.
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

BOOL CVLTextsSheet::DestroyWindow() {
    if (m_app.m_interactive && m_fileMenu.GetSafeHmenu()) {
        // A window destroys the menu attached to it, so the menu is detached before it is
        // destroyed here.
        SetMenu(nullptr);
        m_fileMenu.DestroyMenu();
    }
    if (m_previewMenu.GetSafeHmenu())
        m_previewMenu.DestroyMenu();
    if (m_previewButton) {
        // The font goes after the button that draws with it.
        m_previewButton->DestroyWindow();
        m_previewButton.reset();
    }
    m_previewFont.reset();
    return CPropertySheet::DestroyWindow();
}

BOOL CVLTextsSheet::LoadLanguage(const CString& path) {
    CLanguageStrings table;
    // An empty path counts as a failed load. The pages are filled either way, from the file or
    // from the untouched table.
    BOOL result = path.IsEmpty() ? FALSE : ReadLanguageFile(path, table);
    FillPages(table);
    SetCaptionForLanguage();
    return result;
}

BOOL CVLTextsSheet::ReadLanguageFile(const CString& path, CLanguageStrings& table) {
    if (!FileExists(path))
        return FALSE;
    LPCSTR before = m_app.m_pszProfileName;
    // GetProfileString reads the file this member names. It is borrowed for the loop and put back,
    // because it points into the caller's string.
    m_app.m_pszProfileName = path;
    // A key the file does not have comes back as "" and replaces the text the table held.
    for (int index = 0; index < CLanguageStrings::kCount; ++index)
        table.SetText(index,
                      m_app.GetProfileString(table.GetSection(index), table.GetKey(index), ""));
    m_app.m_pszProfileName = before;
    return TRUE;
}

BOOL CVLTextsSheet::WriteLanguageFile(const CString& path) {
    LPCSTR before = m_app.m_pszProfileName;
    m_app.m_pszProfileName = path;
    BOOL written = TRUE;
    for (CPage* page : m_textPages) {
        // Once a write fails, written stays FALSE and the remaining pages are skipped. If page 2
        // fails, pages 0 and 1 are already marked unmodified while 2 to 4 keep their flags.
        for (auto entry = page->m_entries.rbegin(); written && entry != page->m_entries.rend();
             ++entry)
            written = m_app.WriteProfileString(entry->section, entry->key, entry->value);
        if (written)
            page->m_modified = FALSE;
    }
    m_app.m_pszProfileName = before;
    return written;
}

BOOL CVLTextsSheet::IsModified() const {
    for (const CPage* page : m_textPages)
        if (page->m_modified)
            return TRUE;
    return FALSE;
}

CString CVLTextsSheet::GetLocalPath(const CString& language) const {
    char folder[MAX_PATH + 1] = {};
    DWORD length = GetCurrentDirectory(MAX_PATH, folder);
    // When the folder does not fit, the return value is the size needed rather than a length, so
    // it must not be used to read the buffer.
    return CString(folder, length > MAX_PATH ? 0 : static_cast<int>(length)) + "\\" + language +
           ".INI";
}

CString CVLTextsSheet::GetServerPath(const CString& server, const CString& language) {
    CString path;
    // Format takes variable arguments, so the strings are passed as plain LPCSTR pointers.
    path.Format("\\\\%s\\ADD-INS\\VLADMIN\\i386\\%s.INI", LPCSTR(server), LPCSTR(language));
    return path;
}

void CVLTextsSheet::FillPages(const CLanguageStrings& table) {
    for (int page = 0; page < kPageCount; ++page) {
        CPage& target = *m_textPages[static_cast<std::size_t>(page)];
        target.m_entries.clear();
        for (int index : PageIndexes(page))
            AddPageEntry(index, target, table);
        target.SetupScroll();
        // SetupScroll returns early for a page without a window, so the flag is cleared here for
        // those pages too.
        target.m_modified = FALSE;
    }
    // Before the sheet has a window there is no page to activate.
    if (m_hWnd)
        SetActivePage(0);
}

void CVLTextsSheet::AddPageEntry(int index, CPage& page, const CLanguageStrings& table) {
    page.m_entries.push_back(
        {index, table.GetSection(index), table.GetKey(index), table.GetText(index)});
}

void CVLTextsSheet::CopyPagesToTable(CLanguageStrings& table) const {
    // An index names its section and key, so the text is all that differs.
    for (const CPage* page : m_textPages)
        for (const CPageEntry& entry : page->m_entries)
            table.SetText(entry.index, entry.value);
}

void CVLTextsSheet::OnPreview() {
    if (!m_previewButton || !m_previewMenu.GetSafeHmenu())
        return;
    CRect rect;
    m_previewButton->GetWindowRect(rect);
    // The menu opens at the button's top right corner in screen coordinates, and its commands come
    // back to this sheet's message map.
    m_previewMenu.TrackPopupMenu(TPM_LEFTALIGN, rect.right, rect.top, this);
}

void CVLTextsSheet::OnPreviewChangeForm() {
    CDlgChangeFormPreview preview(this);
    // The texts are copied before DoModal because the dialog reads them while it is being created.
    // Accelerators it assigns stay in its own copy and do not reach the pages.
    CopyPagesToTable(preview.m_texts);
    preview.DoModal();
}

void CVLTextsSheet::OnPreviewValidationForm() {
    CDlgValidationFormPreview preview(this);
    CopyPagesToTable(preview.m_texts);
    preview.DoModal();
}

void CVLTextsSheet::OnFileOpen() {
    if (IsModified()) {
        int answer = AskToSave();
        // No drops the edits and goes on; Cancel or a failed save leaves the current language
        // open.
        if (answer == IDCANCEL || (answer == IDYES && !SaveLocal()))
            return;
    }
    CDlgLanguage dialog(this);
    dialog.m_language = m_language;
    if (dialog.DoModal() != IDOK)
        return;
    // The new name is kept even if the load fails, so a later save creates the file under that
    // name.
    m_language = dialog.m_language;
    if (!LoadLanguage(GetLocalPath(m_language)))
        ShowLoadFailure();
}

void CVLTextsSheet::OnFileSave() {
    SaveLocal();
}

void CVLTextsSheet::OnFileSaveAs() {
    CDlgLanguage dialog(this);
    dialog.m_language = m_language;
    if (dialog.DoModal() != IDOK)
        return;
    // Only Yes overwrites; No and Cancel both end the command with m_language unchanged.
    if (FileExists(GetLocalPath(dialog.m_language)) &&
        AfxMessageBox(dialog.m_language + ".INI file already exists.\nDo you want to replace it ?",
                      MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
        return;
    m_language = dialog.m_language;
    SaveLocal();
    SetCaptionForLanguage();
}

void CVLTextsSheet::OnFileExit() {
    if (IsModified()) {
        int answer = AskToSave();
        if (answer == IDCANCEL || (answer == IDYES && !SaveLocal()))
            return;
    }
    // This closes the sheet without passing through OnCommand, which would ask a second time after
    // a No.
    EndDialog(IDCANCEL);
}

int CVLTextsSheet::AskToSave() const {
    CString question;
    question.Format("Save changes to %s.INI ?", LPCSTR(m_language));
    return AfxMessageBox(question, MB_YESNOCANCEL | MB_ICONQUESTION);
}

BOOL CVLTextsSheet::SaveLocal() {
    CString path = GetLocalPath(m_language);
    if (WriteLanguageFile(path))
        return TRUE;
    AfxMessageBox("Failed to save " + m_language + ".INI to:\n" + path, MB_OK | MB_ICONSTOP);
    return FALSE;
}

BOOL CVLTextsSheet::SaveToServers() {
    CString failed;
    for (POSITION at = m_app.m_servers.GetHeadPosition(); at;) {
        const CString& server = m_app.m_servers.GetNext(at);
        CString path = GetServerPath(server, m_language);
        // A failure does not stop the loop: if the second of three servers fails, the first and
        // third still get the new texts and the message lists just the second path.
        if (!WriteLanguageFile(path))
            failed += "\n" + path;
    }
    if (failed.IsEmpty())
        return TRUE;
    AfxMessageBox("Failed to save " + m_language + ".INI to:" + failed, MB_OK | MB_ICONSTOP);
    return FALSE;
}

void CVLTextsSheet::ShowLoadFailure() {
    AfxMessageBox("Failed to open " + m_language + ".INI file. Loading defaults...", MB_OK);
    // With a page marked modified, leaving the sheet asks about saving the texts shown even if the
    // user typed nothing.
    m_textPages[0]->m_modified = TRUE;
}

void CVLTextsSheet::SetCaptionForLanguage() {
    SetTitle(CString(m_app.m_pszAppName) + " - [" + m_language + "]");
}
