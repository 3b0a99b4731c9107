// The directory administration program's extension interface: what the program hands a
// property-page extension library (its connection and a table of host functions) and what the
// library hands back (a table of entries and one record per page). Native layouts: pointers are
// pointers, so a 64-bit host and library agree without any packing of their own.
#pragma once

#include "mapi/session.h"
#include "mfc/window_types.h"

// The record the program passes to ADMIN_Initialize.
struct ADMIN_AdministratorConnection {
    LPMAPISESSION lpMapiSession;  // the administrator's session, for address-book picks
    HWND hwndAdministrator;       // the program's main window
    ULONG_PTR ulReserved;
};

// What a sheet is opened for, given to the load-pages entry.
struct ADMIN_ObjectInfo {
    ULONG ulObjectClass;
    LPCWSTR lpszObjectDN;    // the object the sheet edits
    LPCWSTR lpszSiteDN;      // its site
    LPCWSTR lpszServerName;  // the object's home server
    LCID lcid;               // the program's language; the primary language is its low 10 bits
    LPCWSTR lpszOrganization;
    ULONG ulReserved;
};

// The host functions, by index. Each returns 0 for success. A section the object does not
// hold has the size 0 (with the result 0): a non-zero result from 0 or 1 is a failure to read
// the object, never a missing section. Writing replaces the section of the packed section's
// name, or appends it when the object has none of that name.
using ADMIN_PFNGETEXTDATASIZE = DWORD (*)(HWND hwndPage, LPCWSTR lpszSection, ULONG* lpcbSize);
using ADMIN_PFNGETEXTDATA = DWORD (*)(HWND hwndPage, LPCWSTR lpszSection, BYTE* lpbData,
                                      ULONG cbData);
using ADMIN_PFNSETEXTDATA = DWORD (*)(HWND hwndPage, const BYTE* lpbPacked, ULONG cbPacked,
                                      BOOL fNewSection);
using ADMIN_PFNPAGEWINDOW = DWORD (*)(HWND hwndPage);
using ADMIN_PFNPAGECONTROL = DWORD (*)(HWND hwndPage, int nControlId);
using ADMIN_PFNUNUSED = DWORD (*)();

inline constexpr int ADMIN_HOST_FUNCTION_COUNT = 13;

struct ADMIN_AdministratorFunction {
    ADMIN_PFNGETEXTDATASIZE pfnGetObjectDataSize;  // 0: size of a named extension-data section
    ADMIN_PFNGETEXTDATA pfnGetObjectData;          // 1: reads a section into the buffer
    ADMIN_PFNSETEXTDATA pfnSetObjectData;          // 2: writes a packed section (new or replaced)
    ADMIN_PFNUNUSED pfnUnused3;
    ADMIN_PFNUNUSED pfnUnused4;
    ADMIN_PFNPAGEWINDOW pfnInvalidateData;    // 5: the page's data changed (Apply is enabled)
    ADMIN_PFNPAGECONTROL pfnSetIconControl;   // 6: the page's icon control
    ADMIN_PFNPAGECONTROL pfnSetTitleControl;  // 7: the page's title control
    ADMIN_PFNUNUSED pfnUnused8;
    ADMIN_PFNUNUSED pfnUnused9;
    ADMIN_PFNUNUSED pfnUnused10;
    ADMIN_PFNUNUSED pfnUnused11;
    ADMIN_PFNUNUSED pfnUnused12;
};
static_assert(sizeof(ADMIN_AdministratorFunction) == ADMIN_HOST_FUNCTION_COUNT * sizeof(void*));

// One page of the extension: the program creates it from the library's dialog template as a
// child of the sheet, with the dialog procedure and lParam as its WM_INITDIALOG parameter.
struct ADMIN_SheetInfo {
    HINSTANCE hInstance;
    UINT uiDialogId;
    DLGPROC lpfnDlgProc;
    UINT uiTitleId;  // string resource of the tab's title
    LPARAM lParam;
    LANGID wLangId;
};

// The entries the library hands back.
using ADMIN_PFNRETURNTRUE = BOOL (*)(ULONG_PTR);
using ADMIN_PFNLOADPAGES = BOOL (*)(const ADMIN_ObjectInfo* lpObjectInfo, ULONG ulFlags,
                                    ADMIN_SheetInfo** lppSheetInfo, UINT* lpcSheets,
                                    void** lppReserved);
using ADMIN_PFNSHOWSTANDARDPAGE = BOOL (*)(UINT uiStandardPageId);
using ADMIN_PFNRETURNMINUSONE = int (*)();
using ADMIN_PFNPAGEENTRY = BOOL (*)(ULONG_PTR ulUnused, HWND hwndPage);
using ADMIN_PFNDOHELP = void (*)(ULONG_PTR ulUnused, HWND hwndPage);
using ADMIN_PFNFREEPAGES = void (*)(ULONG_PTR ulUnused);

inline constexpr ULONG ADMIN_EXTENSION_VERSION = 13;

struct ADMIN_ExtensionFunction {
    ULONG ulVersion;  // ADMIN_EXTENSION_VERSION
    ADMIN_PFNRETURNTRUE pfnInitialize;
    ADMIN_PFNRETURNTRUE pfnInitializeInModule;
    ADMIN_PFNLOADPAGES pfnLoadPages;
    ADMIN_PFNSHOWSTANDARDPAGE pfnShowStandardPage;
    ADMIN_PFNRETURNMINUSONE pfnReserved;
    ADMIN_PFNPAGEENTRY pfnHasHelp;
    ADMIN_PFNDOHELP pfnDoHelp;
    ADMIN_PFNPAGEENTRY pfnApply;
    ADMIN_PFNPAGEENTRY pfnConfirm;
    ADMIN_PFNFREEPAGES pfnFreePages;
};

// The library's exported entry, found by name.
using ADMIN_PFNINITIALIZE = BOOL (*)(const ADMIN_AdministratorConnection* lpConnection,
                                     const ADMIN_AdministratorFunction* lpHostFunctions,
                                     const ADMIN_ExtensionFunction** lppExtensionFunctions);
inline constexpr char ADMIN_INITIALIZE_ENTRY[] = "ADMIN_Initialize";
