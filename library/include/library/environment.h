// A program's process-wide messaging set-up: MAPI initialised by this object and undone by it,
// the service's directory session, and the small system checks its users make before they
// touch the messaging system. One object lives as long as the program.
#pragma once

#include "library/build_kind.h"

#include <dapi/dapi.h>
#include <mfc/object.h>
#include <win32/types.h>

#include <string>

namespace vl::library {

class CEnvironment : public CObject {
public:
    CEnvironment() = default;
    // Undoes this object's MAPI initialisation and ends its directory session.
    ~CEnvironment() override;

    // Checks that the messaging library is there, then initialises MAPI with multithreaded
    // notifications, for a Windows NT service when service is set. Once it has succeeded,
    // further calls return TRUE without initialising again.
    bool InitializeMapi(bool service);

#if VL_BUILD_KIND != 0
    // Setup and the forms ask first. TRUE when the check could be made; isNT then says
    // whether the machine runs Windows NT.
    bool IsWindowsNT(bool& isNT);
#endif

#if VL_BUILD_KIND == 0
    // Only the service holds its directory session here. An empty server or container is not
    // passed, so the directory API takes the local server and its site. A second call keeps
    // the session already held.
    bool InitializeDapi(const std::string& server, const std::string& container);
    // The session for the service's directory object; nullptr until InitializeDapi succeeded.
    DAPI_HANDLE GetDapiSession() const {
        return m_dapiSession;
    }
#endif

#if VL_BUILD_KIND != 1
    // The service and the workstation programs remove files. A path that matches no file
    // counts as removed.
    bool RemoveFile(const std::string& path);
    // The system code of the last failed removal, 0 before any.
    DWORD GetSystemErrorCode() const {
        return m_systemErrorCode;
    }
#endif

    const std::string& GetErrorText() const {
        return m_errorText;
    }

private:
    std::string m_errorText;
    bool m_mapiInitialized = false;
#if VL_BUILD_KIND == 0
    DAPI_HANDLE m_dapiSession = nullptr;
#endif
#if VL_BUILD_KIND != 1
    DWORD m_systemErrorCode = 0;
#endif
};

}  // namespace vl::library
