// The messaging environment: MAPI and directory start-up with the text of their failures.
#include "library/environment.h"

#include "library/error_text.h"

#include <mapi/initialize.h>
#include <mfc/file_find.h>
#include <win32/files.h>
#include <win32/last_error.h>
#include <win32/module.h>
#include <win32/system.h>

namespace vl::library {

namespace {

#if VL_BUILD_KIND == 0
// The flags every directory session of the service starts with.
constexpr DWORD kDapiStartFlags = 0x00800020;
#endif

}  // namespace

CEnvironment::~CEnvironment() {
    if (m_mapiInitialized)
        MAPIUninitialize();
#if VL_BUILD_KIND == 0
    if (m_dapiSession)
        DAPIEnd(&m_dapiSession);
#endif
}

bool CEnvironment::InitializeMapi(bool service) {
    // The forms carry the service's start-up: a text of an earlier failure does not outlive a
    // later success. The administration programs keep it.
    if constexpr (kBuildKind != BuildKind::Administration)
        m_errorText.clear();
    if (m_mapiInitialized)
        return true;
    // Loaded only to see that it is there: a machine without messaging is reported with the
    // system's reason before MAPI is called at all.
    HMODULE library = LoadLibrary("Mapi32.dll");
    if (!library) {
        m_errorText = "Could not load MAPI32.DLL.\n" + Win32ErrorText(GetLastError());
        return false;
    }
    FreeLibrary(library);
    MAPIINIT init{};
    init.ulVersion = MAPI_INIT_VERSION;
    init.ulFlags = MAPI_MULTITHREAD_NOTIFICATIONS | (service ? MAPI_NT_SERVICE : 0);
    HRESULT hr = MAPIInitialize(&init);
    if (FAILED(hr)) {
        m_errorText = "Could not initialize MAPI.";
        AppendMapiErrorText(m_errorText, hr);
        return false;
    }
    m_mapiInitialized = true;
    return true;
}

#if VL_BUILD_KIND != 0

bool CEnvironment::IsWindowsNT(bool& isNT) {
    isNT = false;
    OSVERSIONINFO info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionEx(&info)) {
        m_errorText =
            "Could not retrieve information about the version of Windows running on "
            "this machine.\n" +
            Win32ErrorText(GetLastError());
        return false;
    }
    isNT = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
    return true;
}

#endif

#if VL_BUILD_KIND == 0

bool CEnvironment::InitializeDapi(const std::string& server, const std::string& container) {
    // The directory object works with the session already held; a second one would leak it.
    if (m_dapiSession)
        return true;
    DAPI_PARMS parms{};
    parms.dwDAPISignature = DAPI_SIGNATURE;
    parms.dwFlags = kDapiStartFlags;
    parms.pszDSAName = server.empty() ? nullptr : server.c_str();
    parms.pszContainer = container.empty() ? nullptr : container.c_str();
    PDAPI_EVENT event = DAPIStart(&m_dapiSession, &parms);
    if (!event && m_dapiSession)
        return true;
    // A session handed out together with an event is not used, so it is ended, not kept.
    if (m_dapiSession)
        DAPIEnd(&m_dapiSession);
    m_dapiSession = nullptr;
    m_errorText = "Could not initialize DAPI.";
    if (event) {
        // The service has no directory message texts: the code's MAPI text stands in.
        AppendMapiErrorText(m_errorText, static_cast<HRESULT>(event->dwDAPIError));
        DAPIFreeMemory(event);
    }
    return false;
}

#endif

#if VL_BUILD_KIND != 1

bool CEnvironment::RemoveFile(const std::string& path) {
    m_errorText.clear();
    {
        CFileFind finder;
        if (!finder.FindFile(path.c_str()))
            return true;
    }  // the search is closed before the file goes
    if (DeleteFile(path.c_str()))
        return true;
    m_systemErrorCode = GetLastError();
    m_errorText = "Could not remove the file: " + path + "\n" + Win32ErrorText(m_systemErrorCode);
    return false;
}

#endif

}  // namespace vl::library
