// The product's directory objects, created, probed and removed by one batch import each: a
// temporary import file ("EXCH" prefix, system temporary folder) of a header line and one row,
// imported into the object's container on the directory server and deleted afterwards. Any
// error the import reports fails the call with the first error's event code.
#pragma once

#include <win32/types.h>

namespace vl::edk {

// The mailbox agent named by its recipient path below the site ("/cn=Recipients/cn=ALIAS"):
// its common name is the path's last part without "cn=", its container the site DN followed by
// the part before. The home server is the server's object in the site; the computer name is
// this machine's. Extension-Name and Obj-Users are left out when empty, and the extension data
// (one packed section, or none) goes in as hexadecimal text.
HRESULT CreateMailboxAgent(LPCSTR server, LPCSTR siteDn, LPCSTR recipientPath, LPCSTR displayName,
                           LPCSTR extensionName, LPCSTR account, const BYTE* extensionData,
                           ULONG extensionDataSize);
// A failed probe means that the object is absent.
HRESULT ProbeMailboxAgent(LPCSTR server, LPCSTR siteDn, LPCSTR recipientPath);
HRESULT RemoveMailboxAgent(LPCSTR server, LPCSTR siteDn, LPCSTR recipientPath);

// The administrator extension "name:machineType" in the site's Add-Ins container. The file
// version's two halves are written as its eight bytes in little-endian order, low half first.
HRESULT CreateAdminExtension(LPCSTR server, LPCSTR siteDn, LPCSTR extensionName, LPCSTR machineType,
                             LPCSTR displayName, LPCSTR libraryFile, DWORD fileVersionHigh,
                             DWORD fileVersionLow);
HRESULT ProbeAdminExtension(LPCSTR server, LPCSTR siteDn, LPCSTR extensionName, LPCSTR machineType);
HRESULT RemoveAdminExtension(LPCSTR server, LPCSTR siteDn, LPCSTR extensionName,
                             LPCSTR machineType);

}  // namespace vl::edk
