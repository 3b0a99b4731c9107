// The service control manager of one machine, local or remote, and the collection of the
// services its user works with. The administration programs only.
#pragma once

#include "library/build_kind.h"
#include "library/collection.h"

#if VL_BUILD_KIND == 1

#include "library/service.h"

#include <string>

namespace vl::library {

class CServiceManager : public CCollection {
    DECLARE_SERIAL(CServiceManager)
public:
    // The services get user data of the class (none when nullptr).
    explicit CServiceManager(CRuntimeClass* userDataClass = nullptr);
    // Closes the manager; the collection deletes its services, closing theirs.
    ~CServiceManager() override;

    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;

    // Opens the manager of the machine (empty: this one) for reading and writing.
    bool Open();
    SC_HANDLE GetHandle() const { return m_handle; }
    // The service of that name (exact comparison), found or created, given the display name
    // and marked.
    CService* AddService(const std::string& name, const std::string& displayName);

    const std::string& GetMachineName() const { return m_machineName; }
    void SetMachineName(const std::string& machine) { m_machineName = machine; }

private:
    std::string m_machineName;
    SC_HANDLE m_handle = nullptr;
};

}  // namespace vl::library

#endif
