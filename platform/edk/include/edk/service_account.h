// The account a service of a machine logs on as.
#pragma once

#include <win32/types.h>

namespace vl::edk {

// The service's logon name ("ObjectName", e.g. "ACME\\ExchSvc") in a MAPI buffer the caller
// frees, as the service control manager of the server keeps it: serverName "NAME" or
// "\\NAME", null or empty for this machine. An unknown service gives 0x80070424, its Win32
// code 1060 as a result code; an unreachable server its Win32 code likewise.
HRESULT GetServiceLogonAccount(LPCSTR serverName, LPCSTR serviceName, LPSTR* account);

}  // namespace vl::edk
