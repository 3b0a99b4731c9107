// A machine of the network, known by its name.
#pragma once

#include "library/user_data.h"

#include <string>

namespace vl::library {

class CServer : public CUserData {
    DECLARE_SERIAL(CServer)
public:
    CServer() = default;
    ~CServer() override = default;

    // The machine name, the second name, then the CUserData part.
    void Serialize(CArchive& ar) override;
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;

    // The computer name without leading backslashes.
    const std::string& GetMachineName() const { return m_machineName; }
    void SetMachineName(const std::string& name) { m_machineName = name; }
    // Kept and archived; nothing of the system sets it.
    const std::string& GetSecondName() const { return m_secondName; }
    void SetSecondName(const std::string& name) { m_secondName = name; }

protected:
    std::string m_machineName;
    std::string m_secondName;
};

}  // namespace vl::library
