// IMAPIContainer: an object that holds others, with tables of them and opening by entry
// identifier.
#pragma once

#include "mapi/prop.h"
#include "mapi/table.h"

class IMAPIContainer : public IMAPIProp {
public:
    using Base = IMAPIProp;
    static constexpr const IID& kIid = IID_IMAPIContainer;

    virtual HRESULT GetContentsTable(ULONG ulFlags, LPMAPITABLE* lppTable) = 0;
    virtual HRESULT GetHierarchyTable(ULONG ulFlags, LPMAPITABLE* lppTable) = 0;
    // lpInterface null opens the entry's own interface; lpulObjType receives its MAPI_ type.
    virtual HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface,
                              ULONG ulFlags, ULONG* lpulObjType, LPUNKNOWN* lppUnk) = 0;
};
using LPMAPICONTAINER = IMAPIContainer*;
