// IMsgStore: one private store per mailbox, and the organization's public store.
#pragma once

#include "mapi/advise.h"
#include "mapi/prop.h"

// PR_MDB_PROVIDER of the two kinds of store.
inline constexpr MAPIUID pbExchangeProviderPrimaryUserGuid = {{0x54, 0x94, 0xA1, 0xC0, 0x29, 0x7F,
                                                               0x10, 0x1B, 0xA5, 0x87, 0x08, 0x00,
                                                               0x2B, 0x2A, 0x25, 0x17}};
inline constexpr MAPIUID pbExchangeProviderPublicGuid = {{0x78, 0xB2, 0xFA, 0x70, 0xAF, 0xF7, 0x11,
                                                          0xCD, 0x9B, 0xC8, 0x00, 0xAA, 0x00, 0x2F,
                                                          0xC4, 0x5A}};

// OpenMsgStore.
inline constexpr ULONG MDB_NO_DIALOG = 0x00000001;
inline constexpr ULONG MDB_WRITE = 0x00000004;
inline constexpr ULONG MDB_NO_MAIL = 0x00000080;

class IMsgStore : public IMAPIProp {
public:
    using Base = IMAPIProp;
    static constexpr const IID& kIid = IID_IMsgStore;

    // fnevNewMail for mail delivered into the folder lpEntryID (the whole store when null),
    // by this process or another. The sink is called on the notification thread until
    // Unadvise or the store's release; after either no call runs or will run.
    virtual HRESULT Advise(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulEventMask,
                           LPMAPIADVISESINK lpAdviseSink, ULONG_PTR* lpulConnection) = 0;
    virtual HRESULT Unadvise(ULONG_PTR ulConnection) = 0;
    // No entry identifier opens the root folder.
    virtual HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface,
                              ULONG ulFlags, ULONG* lpulObjType, LPUNKNOWN* lppUnk) = 0;
    // The folder that receives messages of the class: the Inbox for every class. Both buffers
    // are freed with MAPIFreeBuffer.
    virtual HRESULT GetReceiveFolder(LPSTR lpszMessageClass, ULONG ulFlags, ULONG* lpcbEntryID,
                                     LPENTRYID* lppEntryID, LPSTR* lppszExplicitClass) = 0;
};
using LPMDB = IMsgStore*;
