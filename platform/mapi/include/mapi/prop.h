// IMAPIProp: the property interface that messages, folders, stores and address book entries
// share.
#pragma once

#include "com/unknown.h"
#include "mapi/errors.h"
#include "mapi/guids.h"
#include "mapi/property_value.h"

inline constexpr ULONG KEEP_OPEN_READONLY = 0x00000001;
inline constexpr ULONG KEEP_OPEN_READWRITE = 0x00000002;
inline constexpr ULONG FORCE_SAVE = 0x00000004;

class IMAPIProp : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr const IID& kIid = IID_IMAPIProp;

    // The record of this object's last failure with that result, or null when it has none.
    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) = 0;
    virtual HRESULT SaveChanges(ULONG ulFlags) = 0;
    // All properties when lpPropTagArray is null. A property the object does not have comes
    // back as PT_ERROR with MAPI_E_NOT_FOUND, and the result is MAPI_W_ERRORS_RETURNED.
    virtual HRESULT GetProps(LPSPropTagArray lpPropTagArray, ULONG ulFlags, ULONG* lpcValues,
                             LPSPropValue* lppPropArray) = 0;
    virtual HRESULT GetPropList(ULONG ulFlags, LPSPropTagArray* lppPropTagArray) = 0;
    virtual HRESULT OpenProperty(ULONG ulPropTag, LPCIID lpiid, ULONG ulInterfaceOptions,
                                 ULONG ulFlags, LPUNKNOWN* lppUnk) = 0;
    virtual HRESULT SetProps(ULONG cValues, LPSPropValue lpPropArray,
                             LPSPropProblemArray* lppProblems) = 0;
    virtual HRESULT DeleteProps(LPSPropTagArray lpPropTagArray,
                                LPSPropProblemArray* lppProblems) = 0;
};
using LPMAPIPROP = IMAPIProp*;
