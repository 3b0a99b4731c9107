// IMAPITable: rows of a folder's contents, a folder's sub-folders, a message's recipients or
// the session's stores. Tables are live: a table sees later changes on its next read.
#pragma once

#include "com/unknown.h"
#include "mapi/errors.h"
#include "mapi/guids.h"
#include "mapi/restriction.h"
#include "mapi/rows.h"

using BOOKMARK = ULONG;
inline constexpr BOOKMARK BOOKMARK_BEGINNING = 0;
inline constexpr BOOKMARK BOOKMARK_CURRENT = 1;
inline constexpr BOOKMARK BOOKMARK_END = 2;

inline constexpr ULONG TBL_NOADVANCE = 0x00000001;

class IMAPITable : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr const IID& kIid = IID_IMAPITable;

    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) = 0;
    virtual HRESULT SetColumns(LPSPropTagArray lpPropTagArray, ULONG ulFlags) = 0;
    virtual HRESULT GetRowCount(ULONG ulFlags, ULONG* lpulCount) = 0;
    virtual HRESULT SeekRow(BOOKMARK bkOrigin, LONG lRowCount, LONG* lplRowsSought) = 0;
    // Null removes the restriction. The position returns to the beginning.
    virtual HRESULT Restrict(LPSRestriction lpRestriction, ULONG ulFlags) = 0;
    // Up to lRowCount rows from the position on, which moves past them (not with
    // TBL_NOADVANCE). The row set is freed with FreeProws.
    virtual HRESULT QueryRows(LONG lRowCount, ULONG ulFlags, LPSRowSet* lppRows) = 0;
};
using LPMAPITABLE = IMAPITable*;

// Sets the columns and the restriction when given, then reads every row from the beginning.
// crowsMax 0 means no limit; a table with more rows fails with MAPI_E_TABLE_TOO_BIG. Sorting
// is not offered: a sort order fails with MAPI_E_TOO_COMPLEX.
HRESULT HrQueryAllRows(LPMAPITABLE lpTable, LPSPropTagArray lpPropTags,
                       LPSRestriction lpRestriction, LPSSortOrderSet lpSortOrderSet, LONG crowsMax,
                       LPSRowSet* lppRows);
