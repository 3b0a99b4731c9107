// One Windows NT service on a machine: opened, created, stopped, deleted and queried, with the
// text of the last failure. The administration programs only.
#pragma once

#include "library/build_kind.h"
#include "library/user_data.h"

#if VL_BUILD_KIND == 1

#include <win32/service.h>

#include <string>

namespace vl::library {

class CService : public CUserData {
    DECLARE_SERIAL(CService)
public:
    CService() = default;
    // Closes an open service handle.
    ~CService() override;

    // The service name, the display name, then the CUserData part.
    void Serialize(CArchive& ar) override;
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;

    // Opens the service with full access. exists is FALSE only when the manager says there is
    // no such service; a caller that wants it gone treats that as nothing to do.
    bool Open(SC_HANDLE manager, bool& exists);
    // Creates the service, own process and started automatically, depending on the one
    // service named by dependency (none when empty), running as the account.
    bool Create(SC_HANDLE manager, const std::string& programPath, const std::string& dependency,
                const std::string& account, const std::string& password);
    // Sends the stop control and returns; it does not wait for the service to stop.
    bool Stop();
    // Deletes the service (marked for deletion while it runs) and closes the handle.
    bool Delete();
    // With query the status the manager keeps, else the service's answer to an interrogation.
    // active, when given, becomes FALSE only when the service is not running.
    bool QueryStatus(SERVICE_STATUS& status, bool query, bool* active = nullptr);
    bool IsStopped(bool& stopped);
    // "the service "name"" by its display name, else its service name, else "a service".
    std::string Describe(bool capitalised) const;

    const std::string& GetServiceName() const { return m_serviceName; }
    void SetServiceName(const std::string& name) { m_serviceName = name; }
    const std::string& GetDisplayName() const { return m_displayName; }
    void SetDisplayName(const std::string& name) { m_displayName = name; }
    SC_HANDLE GetHandle() const { return m_handle; }

private:
    // FALSE with the misuse text when no handle is open.
    bool CheckHandle(const char* opening);
    void CloseHandle();

    std::string m_serviceName;
    std::string m_displayName;
    SC_HANDLE m_handle = nullptr;
};

}  // namespace vl::library

#endif
