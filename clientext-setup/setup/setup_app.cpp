/*
 * Installs a library carried inside the program's own resources and registers it with the mail
 * client. InitInstance asks for consent, then runs Install, which stops at the first step that
 * fails and passes the reason back as text. Install records in member flags what it has changed so
 * far, and Rollback goes by those flags, so it can be called after a failure at any step. The file
 * is put in place before the registration is written, so the registration does not name a library
 * that has yet to arrive.
 */
#include "setup_app.h"

#include "resource.h"

#include <library/error_text.h>
#include <mfc/message_box.h>
#include <win32/errors.h>
#include <win32/files.h>
#include <win32/last_error.h>
#include <win32/resource.h>

namespace vl::clientext_setup {

namespace {

constexpr const char* kConfirmation =
    "This setup file will add a menu item and a toolbar button to your Exchange/Outlook "
    "client.\nThis menu item will automatically display a form allowing you to change your "
    "properties.\n\nWould you like to continue?";
constexpr const char* kSuccess =
    "The Exchange/Outlook client extension for property change "
    "requests was installed successfully.";
constexpr const char* kFailure =
    "Could not install the Exchange/Outlook client extension for "
    "property change requests.\n";

}  // namespace

BOOL CVLExtSetupApp::InitInstance() {
    Enable3dControls();
    char name[MAX_PATH] = "";
    std::string error;
    if (LoadString(AfxGetResourceHandle(), IDS_LIBRARY_FILE, name, sizeof name) == 0) {
        error = "Failed to load the data.";
    } else {
        m_libraryFile = name;
        // Declining skips Rollback, as nothing has been changed yet.
        if (AfxMessageBox(kConfirmation, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return FALSE;
        if (Install(error)) {
            AfxMessageBox(kSuccess, MB_ICONINFORMATION);
            return FALSE;
        }
    }
    AfxMessageBox((kFailure + error).c_str(), MB_ICONSTOP);
    Rollback();
    return FALSE;
}

bool CVLExtSetupApp::Install(std::string& error) {
    if (!m_environment.GetSystemFolder(m_systemFolder)) {
        error = m_environment.GetErrorText();
        return false;
    }
    CResourceFile library;
    if (!library.Load(AfxGetResourceHandle(), IDR_LIBRARY, "Binary")) {
        error = library.GetErrorText();
        return false;
    }
    // Written beside its place and renamed into it, so that a library in use, or a write that
    // fails half-way, leaves the installed one as it was.
    const std::string target = m_systemFolder + m_libraryFile;
    char temporary[MAX_PATH] = "";
    // With 0 as the unique number, GetTempFileName creates the empty file itself to reserve the
    // name, so from here on each failure up to the move has to delete it. WriteToFile then
    // overwrites that file.
    if (GetTempFileName(m_systemFolder.c_str(), "VLX", 0, temporary) == 0) {
        error = "Could not create or write data to the file: " + target + "\n" +
                library::Win32ErrorText(GetLastError());
        return false;
    }
    if (!library.WriteToFile(temporary)) {
        error = library.GetErrorText();
        DeleteFile(temporary);
        return false;
    }
    // Has to be asked before the move, after which the target exists in either case. Rollback
    // needs the answer to tell a first installation from a replacement.
    if (!m_environment.FileExists(target, m_hadLibrary)) {
        error = m_environment.GetErrorText();
        DeleteFile(temporary);
        return false;
    }
    // Both names lie in the system folder, so this is a rename within one volume and not a copy.
    // Without the flag it would fail whenever an earlier library is present.
    if (!MoveFileEx(temporary, target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        // The error text is built before DeleteFile, which may overwrite the last error code.
        error = "Could not create or write data to the file: " + target + "\n" +
                library::Win32ErrorText(GetLastError());
        DeleteFile(temporary);
        return false;
    }
    // Set only once the move has succeeded. If opening the key fails next, Rollback deletes the
    // library of a first installation.
    m_placedLibrary = true;

    if (!m_key.Open(kExtensionsKey, HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS)) {
        error = m_key.GetErrorText();
        return false;
    }
    m_previousValue = m_key.ExistingString(kRegistrationName);
    if (!m_key.WriteString(kRegistrationName, RegistrationData(m_systemFolder, m_libraryFile))) {
        error = m_key.GetErrorText();
        return false;
    }
    m_wroteValue = true;
    DeleteExtensionCaches(m_environment);
    return true;
}

void CVLExtSetupApp::Rollback() {
    if (m_key.IsOpen() && m_wroteValue) {
        bool undone = m_previousValue ? m_key.WriteString(kRegistrationName, *m_previousValue)
                                      : m_key.DeleteValue(kRegistrationName);
        if (!undone)
            AfxMessageBox(m_key.GetErrorText().c_str(), MB_ICONSTOP);
    }
    // An earlier installation's library was replaced by a working one and stays.
    if (m_placedLibrary && !m_hadLibrary) {
        const std::string path = m_systemFolder + m_libraryFile;
        if (!DeleteFile(path.c_str())) {
            // Saved at once, before other calls can change it. A file that is already gone is the
            // state wanted, so it raises no message.
            DWORD code = GetLastError();
            if (code != ERROR_FILE_NOT_FOUND)
                AfxMessageBox(
                    ("Could not remove the file: " + path + "\n" + library::Win32ErrorText(code))
                        .c_str(),
                    MB_ICONSTOP);
        }
    }
}

namespace {

CVLExtSetupApp theApp;

}  // namespace

}  // namespace vl::clientext_setup
