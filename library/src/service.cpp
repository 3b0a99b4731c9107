// A service on a machine and its manager.
#include "library/service.h"

#if VL_BUILD_KIND == 1

#include "library/binary_value.h"
#include "library/error_text.h"
#include "library/service_manager.h"

#include <mfc/archive.h>
#include <win32/errors.h>
#include <win32/last_error.h>

namespace vl::library {

// Controls Windows services through a service manager handle and one handle per service, with
// failures reported as false and a text in m_errorText. CServiceManager opens the manager and
// keeps CService elements, found or created by name in AddService. A service must get its handle
// from Open or Create before Stop, Delete, QueryStatus or IsStopped can work; CheckHandle guards
// this. Only the names and the CUserData part are archived, so a loaded service has to be opened
// again.
IMPLEMENT_SERIAL(CService, CUserData, 1)
IMPLEMENT_SERIAL(CServiceManager, CCollection, 1)

CService::~CService() {
    CloseHandle();
}

void CService::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << CString(m_serviceName) << CString(m_displayName);
    } else {
        CString name, display;
        ar >> name >> display;
        m_serviceName = name;
        m_displayName = display;
    }
    CUserData::Serialize(ar);
}

void CService::AssertValid() const {}

void CService::Dump(CDumpContext&) const {}

// Nulling the handle allows repeated calls, and the destructor, Open, Create and Delete all rely
// on that.
void CService::CloseHandle() {
    if (m_handle)
        CloseServiceHandle(m_handle);
    m_handle = nullptr;
}

// Prefers the display name, then the service name, and falls back to a general phrase, so messages
// read well even for an unnamed service. For example, a display name of Spooler gives: the service
// "Spooler".
std::string CService::Describe(bool capitalised) const {
    const std::string& name = !m_displayName.empty() ? m_displayName : m_serviceName;
    if (name.empty())
        return capitalised ? "A service" : "a service";
    return std::string(capitalised ? "The service " : "the service ") + '"' + name + '"';
}

// The opening must end in a space, because the description follows it directly.
bool CService::CheckHandle(const char* opening) {
    if (m_handle)
        return true;
    m_errorText =
        opening + Describe(false) + " without a valid service handle.\n" + SupportContactText();
    return false;
}

// When it returns false, exists tells an absent service from one that could not be opened. It is
// false only for ERROR_SERVICE_DOES_NOT_EXIST, and access denied leaves it true. With a null
// manager or an empty name it is not set at all.
bool CService::Open(SC_HANDLE manager, bool& exists) {
    if (!manager || m_serviceName.empty()) {
        m_errorText =
            "An attempt was made to open " + Describe(false) + " " +
            (manager ? "without a valid service name." : "without a valid Service Manager.") +
            "\n" + SupportContactText();
        return false;
    }
    exists = true;
    CloseHandle();
    m_handle = OpenService(manager, m_serviceName.c_str(), SERVICE_ALL_ACCESS);
    if (m_handle)
        return true;
    // The code is saved before the texts are built, since later calls may change the thread's last
    // error.
    DWORD code = GetLastError();
    exists = code != ERROR_SERVICE_DOES_NOT_EXIST;
    m_errorText = "Could not access " + Describe(false) + ".\n" + Win32ErrorText(code);
    return false;
}

// Registers an automatically started service in its own process, under the names already set on
// this object, so those must be set first. The new handle stays open with full access for the
// other methods.
bool CService::Create(SC_HANDLE manager, const std::string& programPath,
                      const std::string& dependency, const std::string& account,
                      const std::string& password) {
    // A handle still open would be lost with the new one.
    CloseHandle();
    CBinaryValue dependencies;
    dependencies.AppendText(dependency);
    m_handle = CreateService(manager, m_serviceName.c_str(), m_displayName.c_str(),
                             SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                             SERVICE_ERROR_NORMAL, programPath.c_str(), nullptr, nullptr,
                             reinterpret_cast<LPCSTR>(dependencies.GetData()), account.c_str(),
                             password.c_str());
    if (m_handle)
        return true;
    m_errorText =
        "Could not create the service " + m_displayName + "\n" + Win32ErrorText(GetLastError());
    return false;
}

// Success means that the stop request was accepted, not that the service has ended; it may still
// be stopping. IsStopped tells when it is done.
bool CService::Stop() {
    if (!CheckHandle("An attempt was made to stop "))
        return false;
    SERVICE_STATUS status{};
    if (ControlService(m_handle, SERVICE_CONTROL_STOP, &status))
        return true;
    m_errorText = "Could not stop " + Describe(false) + "\n" + Win32ErrorText(GetLastError());
    return false;
}

bool CService::Delete() {
    if (!CheckHandle("An attempt was made to remove "))
        return false;
    if (DeleteService(m_handle)) {
        // DeleteService only marks the service; it disappears once it has stopped and its open
        // handles are closed, so ours is let go at once. After a failure the handle stays open for
        // another try.
        CloseHandle();
        return true;
    }
    m_errorText = "Could not remove " + Describe(false) + "\n" + Win32ErrorText(GetLastError());
    return false;
}

// With query true the manager's stored state is read; otherwise the service itself is asked to
// report. The optional active becomes false only when the call fails with
// ERROR_SERVICE_NOT_ACTIVE, so after any other failure true does not prove that the service runs.
bool CService::QueryStatus(SERVICE_STATUS& status, bool query, bool* active) {
    if (!CheckHandle("An attempt was made to retrieve the status of "))
        return false;
    if (active)
        *active = true;
    BOOL done = query ? QueryServiceStatus(m_handle, &status)
                      : ControlService(m_handle, SERVICE_CONTROL_INTERROGATE, &status);
    if (done)
        return true;
    DWORD code = GetLastError();
    if (active && code == ERROR_SERVICE_NOT_ACTIVE)
        *active = false;
    m_errorText =
        query ? "Could not query the status of " + Describe(false) + ".\n"
              : "Could not interrogate " + Describe(false) + ".\nThe service is not responding.\n";
    m_errorText += Win32ErrorText(code);
    return false;
}

bool CService::IsStopped(bool& stopped) {
    // Checked here although QueryStatus checks too, so that the message names this operation. On
    // failure stopped is left unchanged.
    if (!CheckHandle("An attempt was made to check the operating state of "))
        return false;
    SERVICE_STATUS status{};
    if (!QueryStatus(status, true))
        return false;
    stopped = status.dwCurrentState == SERVICE_STOPPED;
    return true;
}

CServiceManager::CServiceManager(CRuntimeClass* userDataClass)
    : CCollection(RUNTIME_CLASS(CService), userDataClass) {}

CServiceManager::~CServiceManager() {
    // The services close their handles before the manager's goes.
    RemoveAll();
    if (m_handle)
        CloseServiceHandle(m_handle);
}

void CServiceManager::AssertValid() const {}

void CServiceManager::Dump(CDumpContext&) const {}

// An empty machine name is passed as null, which means the local machine. A manager opened earlier
// is closed first, and m_handle is null after a failure.
bool CServiceManager::Open() {
    if (m_handle)
        CloseServiceHandle(m_handle);
    // For a service manager GENERIC_WRITE includes the right to create services, which
    // CService::Create needs.
    m_handle = OpenSCManager(m_machineName.empty() ? nullptr : m_machineName.c_str(),
                             SERVICES_ACTIVE_DATABASE, GENERIC_READ | GENERIC_WRITE);
    if (m_handle)
        return true;
    m_errorText = "Could not access the service manager.\n" + Win32ErrorText(GetLastError());
    return false;
}

// Reuses the first element with this name, so adding it twice updates the display name and does
// not make a second element. The element is marked in both cases. Null means that no CService
// could be created.
CService* CServiceManager::AddService(const std::string& name, const std::string& displayName) {
    CService* service = nullptr;
    for (int i = 0; i < GetSize() && !service; ++i) {
        auto* candidate = DYNAMIC_DOWNCAST(CService, GetAt(i));
        if (candidate && candidate->GetServiceName() == name)
            service = candidate;
    }
    // CreateElement works from the runtime class given to the constructor, hence the checked
    // downcast.
    if (!service)
        service = DYNAMIC_DOWNCAST(CService, CreateElement());
    if (!service)
        return nullptr;
    service->SetServiceName(name);
    service->SetDisplayName(displayName);
    service->SetMark();
    return service;
}

}  // namespace vl::library

#endif
