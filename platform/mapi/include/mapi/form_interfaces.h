// The interfaces between a mail client and a form that runs in its own process: the form
// object (IPersistMessage, IMAPIForm), the client's message site and view context, and the
// view advise sinks through which a form tells its viewers what happened.
#pragma once

#include "mapi/folder.h"
#include "mapi/form_manager.h"
#include "mapi/message.h"
#include "mapi/session.h"

DEFINE_MAPI_IID(IID_IMAPIViewContext, 0x00020321);
DEFINE_MAPI_IID(IID_IMAPIForm, 0x00020327);
DEFINE_MAPI_IID(IID_IPersistMessage, 0x0002032A);
DEFINE_MAPI_IID(IID_IMAPIViewAdviseSink, 0x0002032B);
DEFINE_MAPI_IID(IID_IMAPIMessageSite, 0x00020370);

// The position rectangle of DoVerb; the class library declares the same structure.
struct RECT;
using LPCRECT = const RECT*;
using LPCLSID = CLSID*;

// ShutdownForm.
inline constexpr ULONG SAVEOPTS_SAVEIFDIRTY = 0;
inline constexpr ULONG SAVEOPTS_NOSAVE = 1;
inline constexpr ULONG SAVEOPTS_PROMPTSAVE = 2;

// DoVerb: the form's primary verb, opening it.
inline constexpr LONG EXCHIVERB_OPEN = 0;

class IMAPIMessageSite;
class IMAPIViewContext;
class IMAPIViewAdviseSink;
class IPersistMessage;
using LPMAPIMESSAGESITE = IMAPIMessageSite*;
using LPMAPIVIEWCONTEXT = IMAPIViewContext*;
using LPMAPIVIEWADVISESINK = IMAPIViewAdviseSink*;
using LPPERSISTMESSAGE = IPersistMessage*;

// How a form is given its message and gives it back.
class IPersistMessage : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr const IID& kIid = IID_IPersistMessage;

    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) = 0;
    virtual HRESULT GetClassID(LPCLSID lpClassID) = 0;
    // S_OK when the form has changes not yet saved, S_FALSE otherwise.
    virtual HRESULT IsDirty() = 0;
    // A new message, composed by the user.
    virtual HRESULT InitNew(LPMAPIMESSAGESITE pMessageSite, LPMESSAGE pMessage) = 0;
    // An existing message with its PR_MSG_STATUS and PR_MESSAGE_FLAGS.
    virtual HRESULT Load(LPMAPIMESSAGESITE pMessageSite, LPMESSAGE pMessage, ULONG ulMessageStatus,
                         ULONG ulMessageFlags) = 0;
    virtual HRESULT Save(LPMESSAGE pMessage, ULONG fSameAsLoad) = 0;
    virtual HRESULT SaveCompleted(LPMESSAGE pMessage) = 0;
    virtual HRESULT HandsOffMessage() = 0;
};

// The form as its viewer drives it.
class IMAPIForm : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr const IID& kIid = IID_IMAPIForm;

    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) = 0;
    virtual HRESULT SetViewContext(LPMAPIVIEWCONTEXT pViewContext) = 0;
    virtual HRESULT GetViewContext(LPMAPIVIEWCONTEXT* ppViewContext) = 0;
    // Saves as ulSaveOptions says (SAVEOPTS_...) and closes the form.
    virtual HRESULT ShutdownForm(ULONG ulSaveOptions) = 0;
    // The parent window is a window handle as a number: it names a window of another process.
    virtual HRESULT DoVerb(LONG iVerb, LPMAPIVIEWCONTEXT lpViewContext, ULONG_PTR hwndParent,
                           LPCRECT lprcPosRect) = 0;
    // The connection numbers are the form's own; Unadvise takes one that Advise returned.
    virtual HRESULT Advise(LPMAPIVIEWADVISESINK pAdvise, ULONG_PTR* pulConnection) = 0;
    virtual HRESULT Unadvise(ULONG_PTR ulConnection) = 0;
};

// What the viewer offers the form about the message it shows.
class IMAPIMessageSite : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr const IID& kIid = IID_IMAPIMessageSite;

    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) = 0;
    // The viewer's session, with a reference for the caller.
    virtual HRESULT GetSession(LPMAPISESSION* ppSession) = 0;
    // A new message for the form pPersistMessage, with its own site and view context, each with
    // a reference for the caller.
    virtual HRESULT NewMessage(ULONG fComposeInFolder, LPMAPIFOLDER pFolderFocus,
                               LPPERSISTMESSAGE pPersistMessage, LPMESSAGE* ppMessage,
                               LPMAPIMESSAGESITE* ppMessageSite,
                               LPMAPIVIEWCONTEXT* ppViewContext) = 0;
    virtual HRESULT DeleteMessage(LPMAPIVIEWCONTEXT pViewContext, LPCRECT prcPosRect) = 0;
    // Saves and submits the site's message with what the form wrote on it.
    virtual HRESULT SubmitMessage(ULONG ulFlags) = 0;
};

// The viewer's side of a shown form; forms pass it on and release it.
class IMAPIViewContext : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr const IID& kIid = IID_IMAPIViewContext;

    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) = 0;
};

// What a form tells the viewers that advised it.
class IMAPIViewAdviseSink : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr const IID& kIid = IID_IMAPIViewAdviseSink;

    virtual HRESULT OnShutdown() = 0;
    virtual HRESULT OnNewMessage() = 0;
    virtual HRESULT OnSubmitted() = 0;
};
