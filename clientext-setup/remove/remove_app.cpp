// CVLExtRemoveApp: removes the client extension's registration, its library and, when the
// library went, the client's caches, after one confirmation.
#include "setup_registry.h"

#include <mfc/message_box.h>
#include <mfc/win_app.h>
#include <mfc/window_messages.h>
#include <win32/errors.h>
#include <win32/resource.h>

#include <string>

namespace vl::clientext_setup {

namespace {

constexpr const char* kConfirmation =
    "This utility will remove the 'Request Properties Change' item from your Exchange/Outlook "
    "client.\nYour client application must be closed first.\n\nDo you wish to continue?";
constexpr const char* kFailure = "Could not remove the extension.\n";
constexpr const char* kContact = "\n\nPlease contact your administrator.";

class CVLExtRemoveApp : public CWinApp {
public:
    BOOL InitInstance() override;
};

void Failed(const std::string& reason) {
    AfxMessageBox((kFailure + reason + kContact).c_str(), MB_ICONSTOP);
}

// Returns FALSE on every path, success included: in MFC that ends the program without entering a
// message loop, and all the work is done by then. The order is registration, library, caches, and
// a step that fails ends the run without restoring the earlier ones.
BOOL CVLExtRemoveApp::InitInstance() {
    Enable3dControls();
    char name[MAX_PATH] = "";
    // The library's file name comes from string resource 1. It is loaded before the question is
    // asked, so a program without it stops before anything is changed.
    if (LoadString(AfxGetResourceHandle(), 1, name, sizeof name) == 0) {
        Failed("Failed to load the data.");
        return FALSE;
    }
    if (AfxMessageBox(kConfirmation, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return FALSE;

    CRegistryKey key;
    // KEY_SET_VALUE is the right that deleting a value needs; nothing is read from the key.
    if (!key.Open(kExtensionsKey, HKEY_LOCAL_MACHINE, KEY_SET_VALUE) ||
        !key.DeleteValue(kRegistrationName)) {
        Failed(key.GetErrorText());
        return FALSE;
    }
    key.Close();

    CEnvironment environment;
    std::string folder;
    bool found = false;
    // The name is appended directly, so folder has to end in a separator. A library that is absent
    // is no error: found stays false, the caches are left alone and the run still reports success.
    if (!environment.GetSystemFolder(folder) || !environment.FileExists(folder + name, found)) {
        Failed(environment.GetErrorText());
        return FALSE;
    }
    if (found) {
        if (!environment.RemoveFile(folder + name)) {
            // Access denied is how Windows answers the deletion of a library that a running
            // program has loaded, hence the advice to close the client instead of the general
            // failure text.
            if (environment.GetSystemErrorCode() == ERROR_ACCESS_DENIED)
                AfxMessageBox((environment.GetErrorText() +
                               "\n\nPlease close your Exchange or Outlook client program and run "
                               "this utility again.")
                                  .c_str(),
                              MB_ICONSTOP);
            else
                Failed(environment.GetErrorText());
            return FALSE;
        }
        DeleteExtensionCaches(environment);
    }
    AfxMessageBox("The extension was successfully removed.", MB_ICONINFORMATION);
    return FALSE;
}

// The global application object: constructing it registers it with MFC, whose startup code then
// calls InitInstance.
CVLExtRemoveApp theApp;

}  // namespace

}  // namespace vl::clientext_setup
