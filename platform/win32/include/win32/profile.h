// The private-profile functions: INI files of the world's machines, read and written by
// section and key without regard to case.
#pragma once

#include "win32/types.h"

// A null section lists the section names and a null key the keys of the section, each name
// followed by a zero and the list by one more. A file named without a folder is in the
// Windows folder.
DWORD GetPrivateProfileString(LPCSTR appName, LPCSTR keyName, LPCSTR defaultValue,
                              LPSTR returnedString, DWORD size, LPCSTR fileName);
UINT GetPrivateProfileInt(LPCSTR appName, LPCSTR keyName, INT defaultValue, LPCSTR fileName);
// A null key deletes the section and a null value the key; the file is made on the first write.
BOOL WritePrivateProfileString(LPCSTR appName, LPCSTR keyName, LPCSTR string, LPCSTR fileName);
