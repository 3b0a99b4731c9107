// The directory API: sessions, reading and writing directory objects, site information, batch
// import and export, and the events that report their failures.
//
// Ownership: every event, entry and site-information record that a call hands out is one
// allocation of the API and is freed with DAPIFreeMemory (an event with the events chained to
// it). Entries and events passed to a batch callback belong to the batch call, which frees them
// when the callback returns; a callback may free them earlier with DAPIFreeMemory.
#pragma once

#include <win32/types.h>

inline constexpr DWORD DAPI_SIGNATURE = 0x46414400;

// Flags of DAPIRead: with them only attributes that have a value are returned.
inline constexpr DWORD DAPI_READ_DEFINED_ATTRIBUTES = 0x00200000;
// Flags of DAPIWrite: an existing object is changed, and each attribute written gets exactly the
// values given. The stand-in creates objects only by batch import, so both are needed.
inline constexpr DWORD DAPI_WRITE_UPDATE = 0x10000000;
inline constexpr DWORD DAPI_MODIFY_REPLACE_PROPERTIES = 0x20000000;

// A value written as this text clears the attribute.
inline constexpr const char* DAPI_DELETE_VALUE = "~DEL";

enum DAPI_DATA_TYPE : DWORD {
    DAPI_NO_VALUE = 0,
    DAPI_STRING8 = 1,
    DAPI_UNICODE = 2,
    DAPI_BINARY = 3,
    DAPI_INT = 4,
    DAPI_BOOL = 5,
};

union DAPI_VALUE {
    LPSTR pszA;
    LPWSTR pszW;
    LPBYTE lpBinary;
    INT iValue;
    BOOL bValue;
};

// One value of an attribute; further values of the same attribute follow through pNextValue.
struct ATT_VALUE {
    DAPI_DATA_TYPE DapiType;
    DAPI_VALUE Value;
    UINT size;  // bytes; a text's length without its terminating zero
    ATT_VALUE* pNextValue;
};
using PATT_VALUE = ATT_VALUE*;

// The evaluation tag of an entry whose values are an array of attribute values, the only kind.
inline constexpr ULONG VALUE_ARRAY = 1;

struct DAPI_ENTRY {
    ULONG unAttributes;
    ULONG ulEvalTag;
    PATT_VALUE rgEntryValues;  // unAttributes values, one per attribute
};
using PDAPI_ENTRY = DAPI_ENTRY*;

inline constexpr UINT DAPI_MAX_SUBST = 8;

struct DAPI_EVENT {
    DWORD dwDAPIError;
    LPSTR rgpszSubst[DAPI_MAX_SUBST];
    UINT unSubst;
    UINT uiEventType;  // 1 error, 2 warning, 4 information
    DAPI_EVENT* pNextEvent;
};
using PDAPI_EVENT = DAPI_EVENT*;

struct DAPI_HANDLE__;
using DAPI_HANDLE = DAPI_HANDLE__*;
using PDAPI_HANDLE = DAPI_HANDLE*;

struct DAPI_PARMS {
    DWORD dwDAPISignature;
    DWORD dwFlags;
    LPCSTR pszDSAName;    // the directory server; none: this machine or a server the API finds
    LPCSTR pszBasePoint;  // a DN that pszContainer is relative to
    LPCSTR pszContainer;  // the default container; none: the server's site
    LPCSTR pszNTDomain;
    LPCSTR pszCreateTemplate;
    PDAPI_ENTRY pAttributes;
};
using PDAPI_PARMS = DAPI_PARMS*;

struct DAPI_SITE_INFO {
    LPSTR pszDSA;           // the directory server's name
    LPSTR pszSiteName;      // "East"
    LPSTR pszSiteDN;        // "/o=Acme/ou=East"
    LPSTR pszOrganization;  // "Acme"
};
using PDAPI_SITE_INFO = DAPI_SITE_INFO*;

// Batch callbacks answer TRUE to go on and FALSE to stop.
// The export callback gets row 0 with the names of the exported attributes, then each object.
using PDAPI_EXPORT_CALLBACK = BOOL (*)(ULONG ulRow, LPVOID pvContext, PDAPI_ENTRY pEntry);
using PDAPI_ERROR_CALLBACK = BOOL (*)(LPVOID pvContext, PDAPI_EVENT pEvent);

struct BEXPORT_PARMS {
    DWORD dwDAPISignature;
    DWORD dwFlags;
    LPCSTR pszExportFile;  // must be none: exported objects go to the export callback
    LPCSTR pszDSAName;
    LPCSTR pszBasePoint;
    LPCSTR pszParent;         // the container of the objects, relative to the base point
    LPCSTR pszClasses;        // class names, each ended by a zero, the list by an empty one
    PDAPI_ENTRY pAttributes;  // the names of the attributes to export, in their order
    LPVOID pvContext;
    PDAPI_EXPORT_CALLBACK pfnExportCallback;
    PDAPI_ERROR_CALLBACK pfnErrorCallback;
};
using PBEXPORT_PARMS = BEXPORT_PARMS*;

struct BIMPORT_PARMS {
    DWORD dwDAPISignature;
    DWORD dwFlags;
    HWND hwndParent;
    LPCSTR pszImportFile;  // a Windows path as this machine sees it
    LPCSTR pszDSAName;
    LPCSTR pszBasePoint;  // the container the rows' objects are in
    LPCSTR pszContainer;  // relative to the base point, or none
    CHAR chColSep;
    CHAR chQuote;
    CHAR chMVSep;
    UINT uCodePage;  // 0: the world's code page
    LPVOID pvContext;
    PDAPI_ERROR_CALLBACK pfnErrorCallback;
};
using PBIMPORT_PARMS = BIMPORT_PARMS*;

// Each call returns nullptr on success, else the event(s) of its failure.
PDAPI_EVENT DAPIStart(PDAPI_HANDLE phDAPISession, PDAPI_PARMS pDAPIParms);
// Ends the session and sets the handle to none.
void DAPIEnd(PDAPI_HANDLE phDAPISession);
// The object by its DN, or its name relative to the session's container. Without an attribute
// list all attributes that have a value; values and names come back as two parallel entries.
PDAPI_EVENT DAPIRead(DAPI_HANDLE hDAPISession, DWORD dwFlags, LPCSTR pszObjectName,
                     PDAPI_ENTRY pAttList, PDAPI_ENTRY* ppValues, PDAPI_ENTRY* ppAttributes);
// Changes the object that the attribute "Directory Name" names; the outputs are optional.
PDAPI_EVENT DAPIWrite(DAPI_HANDLE hDAPISession, DWORD dwFlags, PDAPI_ENTRY pAttributes,
                      PDAPI_ENTRY pValues, ULONG* pulUSN, LPSTR* ppszAccount, LPSTR* ppszPassword);
PDAPI_EVENT DAPIGetSiteInfo(DWORD dwFlags, LPCSTR pszDSA, PDAPI_SITE_INFO* ppSiteInfo);
// Frees what a call handed out; nullptr and memory it does not know are left alone.
void DAPIFreeMemory(LPVOID lpMem);

// Both return the number of error events the run reported.
DWORD BatchExport(PBEXPORT_PARMS pBexportParms);
DWORD BatchImport(PBIMPORT_PARMS pBimportParms);
