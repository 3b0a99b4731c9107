// Logging on to a profile and the session that gives access to its stores and address book.
#pragma once

#include "com/unknown.h"
#include "mapi/errors.h"
#include "mapi/guids.h"
#include "mapi/initialize.h"
#include "mapi/message_store.h"
#include "mapi/table.h"

class IAddrBook;
using LPADRBOOK = IAddrBook*;

// MAPILogonEx.
inline constexpr ULONG MAPI_LOGON_UI = 0x00000001;
inline constexpr ULONG MAPI_NEW_SESSION = 0x00000002;
inline constexpr ULONG MAPI_ALLOW_OTHERS = 0x00000008;
inline constexpr ULONG MAPI_EXPLICIT_PROFILE = 0x00000010;
inline constexpr ULONG MAPI_EXTENDED = 0x00000020;
inline constexpr ULONG MAPI_NO_MAIL = 0x00008000;
// MAPI_NT_SERVICE (initialize.h) is also a logon flag.

class IMAPISession : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr const IID& kIid = IID_IMAPISession;

    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) = 0;
    // One row per store: PR_ENTRYID, PR_DISPLAY_NAME, PR_DEFAULT_STORE, PR_MDB_PROVIDER.
    virtual HRESULT GetMsgStoresTable(ULONG ulFlags, LPMAPITABLE* lppTable) = 0;
    // A private store opens only for the accounts its mailbox allows; MAPI_E_LOGON_FAILED
    // otherwise.
    virtual HRESULT OpenMsgStore(ULONG_PTR ulUIParam, ULONG cbEntryID, LPENTRYID lpEntryID,
                                 LPCIID lpInterface, ULONG ulFlags, LPMDB* lppMDB) = 0;
    virtual HRESULT OpenAddressBook(ULONG_PTR ulUIParam, LPCIID lpInterface, ULONG ulFlags,
                                    LPADRBOOK* lppAdrBook) = 0;
    // Folders and messages of the stores, and address book entries.
    virtual HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface,
                              ULONG ulFlags, ULONG* lpulObjType, LPUNKNOWN* lppUnk) = 0;
    // The address book entry of the session's mailbox, in a buffer freed with MAPIFreeBuffer.
    virtual HRESULT QueryIdentity(ULONG* lpcbEntryID, LPENTRYID* lppEntryID) = 0;
    // Ends this logon; the objects opened through the session fail afterwards with
    // MAPI_E_END_OF_SESSION.
    virtual HRESULT Logoff(ULONG_PTR ulUIParam, ULONG ulFlags, ULONG ulReserved) = 0;
};
using LPMAPISESSION = IMAPISession*;

// Logs on to the named profile, or with MAPI_LOGON_UI and no name to the profile the user
// picks in the profile choice (MAPI_E_USER_CANCEL when he cancels it). Without
// MAPI_NEW_SESSION an existing shared session (one made with MAPI_ALLOW_OTHERS) is returned.
HRESULT MAPILogonEx(ULONG_PTR ulUIParam, LPSTR lpszProfileName, LPSTR lpszPassword, ULONG flFlags,
                    LPMAPISESSION* lppSession);
