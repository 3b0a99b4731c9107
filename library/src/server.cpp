// A machine of the network.
#include "library/server.h"

#include <mfc/archive.h>

namespace vl::library {

// Stores a server's two names ahead of its CUserData part, as strings converted through CString;
// loading must read them back in that same order.
IMPLEMENT_SERIAL(CServer, CUserData, 1)

void CServer::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << CString(m_machineName) << CString(m_secondName);
    } else {
        CString machine, second;
        ar >> machine >> second;
        m_machineName = machine;
        m_secondName = second;
    }
    CUserData::Serialize(ar);
}

void CServer::AssertValid() const {}

void CServer::Dump(CDumpContext&) const {}

}  // namespace vl::library
