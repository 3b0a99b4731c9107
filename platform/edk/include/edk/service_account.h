// The account a service of this machine logs on as.
#pragma once

#include <win32/types.h>

namespace vl::edk {

// The service's logon name ("ObjectName", e.g. "ACME\\ExchSvc") in a MAPI buffer the caller
// frees. An unknown service gives 0x80070424, its Win32 code 1060 as a result code.
HRESULT GetServiceLogonAccount(LPCSTR serviceName, LPSTR* account);

}  // namespace vl::edk
