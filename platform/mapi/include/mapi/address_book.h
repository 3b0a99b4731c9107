// IAddrBook: the address book of a session, over the organization's directory. It opens
// containers and entries, makes one-off entries, resolves names and shows the address dialog.
#pragma once

#include "mapi/address_book_entries.h"
#include "mapi/prop.h"
#include "mapi/rows.h"

// IMAPISession::OpenAddressBook.
inline constexpr ULONG AB_NO_DIALOG = 0x00000001;

// ADRPARM::ulFlags.
inline constexpr ULONG DIALOG_MODAL = 0x00000001;
inline constexpr ULONG ADDRESS_ONE = 0x00000008;
inline constexpr ULONG AB_RESOLVE = 0x00000010;
inline constexpr ULONG AB_SELECTONLY = 0x00000020;

// What the address dialog shows. Only modal dialogs are offered.
struct ADRPARM {
    ULONG ulFlags;
    LPSTR lpszCaption;
    ULONG cDestFields;       // destination wells; none with ADDRESS_ONE
    LPSTR* lppszDestTitles;  // a title per well
    // The recipient type each well gives its entries; null gives MAPI_TO, MAPI_CC, MAPI_BCC.
    ULONG* lpulDestComps;
};
using LPADRPARM = ADRPARM*;

class IAddrBook : public IMAPIProp {
public:
    using Base = IMAPIProp;
    static constexpr const IID& kIid = IID_IAddrBook;

    // An empty identifier opens the root container; otherwise the global address list, an
    // entry of the directory or a one-off entry. lpulObjType receives MAPI_ABCONT,
    // MAPI_MAILUSER or MAPI_DISTLIST.
    virtual HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface,
                              ULONG ulFlags, ULONG* lpulObjType, LPUNKNOWN* lppUnk) = 0;
    // The one-off entry identifier of an address, in a buffer freed with MAPIFreeBuffer.
    virtual HRESULT CreateOneOff(LPSTR lpszName, LPSTR lpszAdrType, LPSTR lpszAddress,
                                 ULONG ulFlags, ULONG* lpcbEntryID, LPENTRYID* lppEntryID) = 0;
    // Resolves each entry that has no PR_ENTRYID by its PR_DISPLAY_NAME: a distinguished name,
    // or a display name (one equal to it, else the only one that begins with it). A resolved
    // entry's values are replaced by a new buffer (the old one is freed with MAPIFreeBuffer)
    // with PR_ENTRYID, PR_DISPLAY_NAME, PR_ADDRTYPE, PR_EMAIL_ADDRESS, PR_OBJECT_TYPE and
    // PR_DISPLAY_TYPE, followed by its other values. A name that several entries match fails
    // with MAPI_E_AMBIGUOUS_RECIP, one that none matches with MAPI_E_NOT_FOUND; the other
    // entries are resolved all the same. No dialog is shown: ulFlags must be 0.
    virtual HRESULT ResolveName(ULONG_PTR ulUIParam, ULONG ulFlags, LPSTR lpszNewEntryTitle,
                                LPADRLIST lpAdrList) = 0;
    // Shows the address dialog over *lpulUIParam with *lppAdrList as the wells' first
    // entries. On success that list is freed (FreePadrlist) and replaced by the picked
    // entries, each with the values of a resolved entry and, with wells, PR_RECIPIENT_TYPE;
    // null when nothing was picked. Cancelling fails with MAPI_E_USER_CANCEL and leaves the
    // list alone.
    virtual HRESULT Address(ULONG_PTR* lpulUIParam, LPADRPARM lpAdrParms,
                            LPADRLIST* lppAdrList) = 0;
};
using LPADRBOOK = IAddrBook*;

// Frees each entry's values (MAPIFreeBuffer) and then the list.
void FreePadrlist(LPADRLIST lpAdrList);
