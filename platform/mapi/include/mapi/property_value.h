// Property values and the arrays that carry them: SPropValue with its typed union, tag arrays,
// problem arrays, entry identifiers and lists of them.
#pragma once

#include "mapi/property_tags.h"
#include "win32/types.h"

struct MAPIUID {
    BYTE ab[16];
};
using LPMAPIUID = MAPIUID*;

// An entry identifier: four flag bytes, then the provider's own bytes.
struct ENTRYID {
    BYTE abFlags[4];
    BYTE ab[1];
};
using LPENTRYID = ENTRYID*;

struct SBinary {
    ULONG cb;
    LPBYTE lpb;
};
using LPSBinary = SBinary*;

struct SBinaryArray {
    ULONG cValues;
    SBinary* lpbin;
};
using ENTRYLIST = SBinaryArray;
using LPENTRYLIST = ENTRYLIST*;

struct SLongArray {
    ULONG cValues;
    LONG* lpl;
};

struct SLPSTRArray {
    ULONG cValues;
    LPSTR* lppszA;
};

struct SWStringArray {
    ULONG cValues;
    LPWSTR* lppszW;
};

union PV {
    LONG l;
    ULONG ul;
    USHORT b;
    FILETIME ft;
    LPSTR lpszA;
    LPWSTR lpszW;
    SBinary bin;
    SLongArray MVl;
    SLPSTRArray MVszA;
    SWStringArray MVszW;
    SBinaryArray MVbin;
    SCODE err;
    LONG x;
};

struct SPropValue {
    ULONG ulPropTag;
    ULONG dwAlignPad;
    PV Value;
};
using LPSPropValue = SPropValue*;

struct SPropTagArray {
    ULONG cValues;
    ULONG aulPropTag[1];
};
using LPSPropTagArray = SPropTagArray*;

inline constexpr ULONG CbNewSPropTagArray(ULONG count) {
    return static_cast<ULONG>(offsetof(SPropTagArray, aulPropTag) + count * sizeof(ULONG));
}
// A tag array of a fixed size, declared in place; pass it as (LPSPropTagArray)&name.
#define SizedSPropTagArray(count, name) \
    struct {                            \
        ULONG cValues;                  \
        ULONG aulPropTag[count];        \
    } name

struct SPropProblem {
    ULONG ulIndex;
    ULONG ulPropTag;
    SCODE scode;
};

struct SPropProblemArray {
    ULONG cProblem;
    SPropProblem aProblem[1];
};
using LPSPropProblemArray = SPropProblemArray*;
