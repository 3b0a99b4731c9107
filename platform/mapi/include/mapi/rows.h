// Rows of tables and the address lists that ModifyRecipients takes: both are counted arrays of
// property-value arrays.
#pragma once

#include "mapi/property_value.h"

struct SRow {
    ULONG ulAdrEntryPad;
    ULONG cValues;
    LPSPropValue lpProps;
};
using LPSRow = SRow*;

struct SRowSet {
    ULONG cRows;
    SRow aRow[1];
};
using LPSRowSet = SRowSet*;

inline constexpr ULONG CbNewSRowSet(ULONG count) {
    return static_cast<ULONG>(offsetof(SRowSet, aRow) + count * sizeof(SRow));
}

struct ADRENTRY {
    ULONG ulReserved1;
    ULONG cValues;
    LPSPropValue rgPropVals;
};
using LPADRENTRY = ADRENTRY*;

struct ADRLIST {
    ULONG cEntries;
    ADRENTRY aEntries[1];
};
using LPADRLIST = ADRLIST*;

inline constexpr ULONG CbNewADRLIST(ULONG count) {
    return static_cast<ULONG>(offsetof(ADRLIST, aEntries) + count * sizeof(ADRENTRY));
}

// Recipient types (PR_RECIPIENT_TYPE).
inline constexpr ULONG MAPI_TO = 1;
inline constexpr ULONG MAPI_CC = 2;
inline constexpr ULONG MAPI_BCC = 3;
