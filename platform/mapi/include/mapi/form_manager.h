// IMAPIFormMgr: the forms of a session, found by message class, and the forms libraries.
#pragma once

#include "mapi/folder.h"
#include "mapi/form_container.h"
#include "mapi/form_info.h"
#include "mapi/session.h"

DEFINE_MAPI_IID(IID_IMAPIFormMgr, 0x00020322);

// The forms libraries that OpenFormContainer opens; only the organization's is kept.
using HFRMREG = ULONG;
inline constexpr HFRMREG HFRMREG_ENTERPRISE = 4;

// ResolveMessageClass.
inline constexpr ULONG MAPIFORM_EXACTMATCH = 0x00000020;

// CreateForm.
inline constexpr ULONG MAPI_DIALOG = 0x00000008;

class IMAPIFormMgr : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr const IID& kIid = IID_IMAPIFormMgr;

    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) = 0;
    // The form of the message class in the organization forms library; without
    // MAPIFORM_EXACTMATCH the form of the nearest base class ("IPM.A" for "IPM.A.B") will do.
    // The form is made ready on this workstation: its files in the local forms cache, its
    // registration values under its class key. MAPI_E_NOT_FOUND without a form. The folder is
    // not used: folders have no forms of their own here.
    virtual HRESULT ResolveMessageClass(LPCSTR szMsgClass, ULONG ulFlags, LPMAPIFOLDER pFolderFocus,
                                        LPMAPIFORMINFO* ppResult) = 0;
    // Makes the form ready on this workstation (as ResolveMessageClass does), starts its
    // program through COM (the class's LocalServer32, as this process's account) and asks its
    // class object for refiidToAsk. The HRESULT of the activation when it fails
    // (CO_E_SERVER_EXEC_FAILURE, CO_E_SERVER_START_TIMEOUT, REGDB_E_CLASSNOTREG), or the class
    // object's. ulUIParam is not used.
    virtual HRESULT CreateForm(ULONG_PTR ulUIParam, ULONG ulFlags,
                               LPMAPIFORMINFO pfrminfoToActivate, REFIID refiidToAsk,
                               LPVOID* ppvObj) = 0;
    // HFRMREG_ENTERPRISE with no identifier opens the organization forms library.
    virtual HRESULT OpenFormContainer(HFRMREG hfrmreg, LPUNKNOWN lpunk,
                                      LPMAPIFORMCONTAINER* lppfcnt) = 0;
};
using LPMAPIFORMMGR = IMAPIFormMgr*;

// The form manager of one of our sessions, which it keeps a reference to; its calls fail
// with MAPI_E_END_OF_SESSION after the session's logoff.
HRESULT MAPIOpenFormMgr(LPMAPISESSION pSession, LPMAPIFORMMGR* ppmgr);
