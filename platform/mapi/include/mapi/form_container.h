// IMAPIFormContainer: a forms library into which forms are installed and from which they are
// removed.
#pragma once

#include "com/unknown.h"
#include "mapi/errors.h"
#include "mapi/guids.h"

DEFINE_MAPI_IID(IID_IMAPIFormContainer, 0x0002032E);

// InstallForm.
inline constexpr ULONG MAPIFORM_INSTALL_OVERWRITE = 0x00000010;

class IMAPIFormContainer : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr const IID& kIid = IID_IMAPIFormContainer;

    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) = 0;
    // Installs the form that the configuration file describes, with copies of its files: the
    // file and the originals may go once this returns. A form of the same message class is
    // replaced with MAPIFORM_INSTALL_OVERWRITE and makes the call fail with MAPI_E_COLLISION
    // without it; a file the configuration lists that is missing fails the call, and nothing
    // is installed. The window is not used.
    virtual HRESULT InstallForm(ULONG_PTR ulUIParam, ULONG ulFlags, LPCSTR szCfgPathName) = 0;
    // The form of exactly this message class (letter case counts); MAPI_E_NOT_FOUND without one.
    virtual HRESULT RemoveForm(LPCSTR szMessageClass) = 0;
};
using LPMAPIFORMCONTAINER = IMAPIFormContainer*;
