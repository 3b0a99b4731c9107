// CVLExtSetupApp: writes the client extension library into the system folder, registers it
// with the mail client and deletes the client's caches, after one confirmation.
#pragma once

#include "resource_file.h"
#include "setup_registry.h"

#include <mfc/win_app.h>

#include <optional>
#include <string>

namespace vl::clientext_setup {

class CVLExtSetupApp : public CWinApp {
public:
    BOOL InitInstance() override;

private:
    // The steps up to the caches; false with the reason in error.
    bool Install(std::string& error);
    // Undoes what this run changed, and only that.
    void Rollback();

    std::string m_libraryFile;
    CEnvironment m_environment;
    CRegistryKey m_key;
    std::string m_systemFolder;
    bool m_placedLibrary = false;
    bool m_hadLibrary = false;
    bool m_wroteValue = false;
    std::optional<std::string> m_previousValue;
};

}  // namespace vl::clientext_setup
