// Restrictions that select table rows, and the sort order set of HrQueryAllRows.
#pragma once

#include "mapi/property_value.h"

inline constexpr ULONG RES_PROPERTY = 0x00000004;

inline constexpr ULONG RELOP_EQ = 4;
inline constexpr ULONG RELOP_NE = 5;

// The rows whose property ulPropTag compares by relop with the value lpProp.
struct SPropertyRestriction {
    ULONG relop;
    ULONG ulPropTag;
    LPSPropValue lpProp;
};

struct SRestriction {
    ULONG rt;
    union {
        SPropertyRestriction resProperty;
    } res;
};
using LPSRestriction = SRestriction*;

struct SSortOrder {
    ULONG ulPropTag;
    ULONG ulOrder;
};

struct SSortOrderSet {
    ULONG cSorts;
    ULONG cCategories;
    ULONG cExpanded;
    SSortOrder aSort[1];
};
using LPSSortOrderSet = SSortOrderSet*;
