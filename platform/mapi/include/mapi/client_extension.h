// The mail client's extension interfaces: the extension object a library hands the client
// (IExchExt, IExchExtCommands) and the callback through which it reaches the client's window,
// menu, toolbars, session and new messages (IExchExtCallback).
#pragma once

#include "mapi/address_book.h"
#include "mapi/form_interfaces.h"
#include "mapi/session.h"

struct HMENU__;
using HMENU = HMENU__*;
struct TBBUTTON;
using LPTBBUTTON = TBBUTTON*;

// Identifiers of our own making; extensions compare them, nothing depends on their value.
DEFINE_GUID(IID_IExchExt, 0x00020D10, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x46);
DEFINE_GUID(IID_IExchExtCommands, 0x00020D11, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x46);
DEFINE_GUID(IID_IExchExtUserEvents, 0x00020D12, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x46);
DEFINE_GUID(IID_IExchExtCallback, 0x00020D13, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x46);

// The contexts in which the client offers an extension its windows and events.
inline constexpr ULONG EECONTEXT_SESSION = 0x00000001;
inline constexpr ULONG EECONTEXT_VIEWER = 0x00000002;
inline constexpr ULONG EECONTEXT_REMOTEVIEWER = 0x00000003;
inline constexpr ULONG EECONTEXT_SEARCHVIEWER = 0x00000004;
inline constexpr ULONG EECONTEXT_ADDRBOOK = 0x00000005;
inline constexpr ULONG EECONTEXT_SENDNOTEMESSAGE = 0x00000006;
inline constexpr ULONG EECONTEXT_READNOTEMESSAGE = 0x00000007;
inline constexpr ULONG EECONTEXT_SENDPOSTMESSAGE = 0x00000008;
inline constexpr ULONG EECONTEXT_READPOSTMESSAGE = 0x00000009;
inline constexpr ULONG EECONTEXT_READREPORTMESSAGE = 0x0000000A;
inline constexpr ULONG EECONTEXT_SENDRESENDMESSAGE = 0x0000000B;
inline constexpr ULONG EECONTEXT_PROPERTYSHEETS = 0x0000000C;
inline constexpr ULONG EECONTEXT_ADVANCEDCRITERIA = 0x0000000D;
inline constexpr ULONG EECONTEXT_TASK = 0x0000000E;

// Install's flags: the object is installed when the client starts or when the user turns the
// extension on.
inline constexpr ULONG EE_MODAL = 0x00000001;

// The client's toolbars.
inline constexpr ULONG EETBID_STANDARD = 0x00000001;

// QueryHelpText.
inline constexpr ULONG EECQHT_STATUS = 0x00000001;
inline constexpr ULONG EECQHT_TOOLTIP = 0x00000002;

// The client's menu command before which extensions put their items (Tools, Options...).
inline constexpr UINT EECMDID_ToolsOptions = 154;

// One toolbar of a window: InstallCommands takes button indexes from itbbBase.
struct TBENTRY {
    HWND hwnd;  // null when the window shows no such toolbar
    ULONG tbid;
    ULONG ulFlags;
    UINT itbbBase;
};
using LPTBENTRY = TBENTRY*;

class IExchExtCallback : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr const IID& kIid = IID_IExchExtCallback;

    // The window of the context.
    virtual HRESULT GetWindow(HWND* phwnd) = 0;
    virtual HRESULT GetMenu(HMENU* phmenu) = 0;
    // The toolbar window of that identifier; E_FAIL when the window shows none.
    virtual HRESULT GetToolbar(ULONG tbid, HWND* phwndToolbar) = 0;
    // The client's session (AddRef'd, released by the caller) and, when asked, its address book.
    virtual HRESULT GetSession(LPMAPISESSION* ppses, LPADRBOOK* ppab) = 0;
    // The menu that holds the client's command and its position there (min and max alike).
    virtual HRESULT GetMenuPos(ULONG cmdid, HMENU* phmenu, ULONG* pmposMin, ULONG* pmposMax,
                               ULONG ulFlags) = 0;
    // A new message of the client for a form, its message site and view context (each AddRef'd,
    // released by the caller).
    virtual HRESULT GetNewMessageSite(ULONG fComposeInFolder, LPMAPIFOLDER pfldFocus,
                                      LPPERSISTMESSAGE ppermsg, LPMESSAGE* ppmsg,
                                      LPMAPIMESSAGESITE* ppmms, LPMAPIVIEWCONTEXT* ppmvc,
                                      ULONG ulFlags) = 0;
};
using LPEXCHEXTCALLBACK = IExchExtCallback*;

class IExchExt : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr const IID& kIid = IID_IExchExt;

    // S_OK to take part in the context, S_FALSE not to.
    virtual HRESULT Install(LPEXCHEXTCALLBACK lpeecb, ULONG mecontext, ULONG ulFlags) = 0;
};
using LPEXCHEXT = IExchExt*;

class IExchExtCommands : public IUnknown {
public:
    using Base = IUnknown;
    static constexpr const IID& kIid = IID_IExchExtCommands;

    // Adds the extension's items to the window's menu and toolbars; command identifiers are
    // taken from *pcmdidBase, button indexes from each toolbar entry's itbbBase.
    virtual HRESULT InstallCommands(LPEXCHEXTCALLBACK lpeecb, HWND hwnd, HMENU hmenu,
                                    UINT* pcmdidBase, LPTBENTRY lptbeArray, UINT ctbe,
                                    ULONG ulFlags) = 0;
    virtual void InitMenu(LPEXCHEXTCALLBACK lpeecb) = 0;
    // S_OK when the extension carried out the command, S_FALSE to leave it to the client.
    virtual HRESULT DoCommand(LPEXCHEXTCALLBACK lpeecb, UINT cmdid) = 0;
    virtual HRESULT Help(LPEXCHEXTCALLBACK lpeecb, UINT cmdid) = 0;
    virtual HRESULT QueryHelpText(UINT cmdid, ULONG ulFlags, LPSTR psz, UINT cch) = 0;
    virtual HRESULT QueryButtonInfo(ULONG tbid, UINT itbb, LPTBBUTTON ptbb, LPSTR lpsz, UINT cch,
                                    ULONG ulFlags) = 0;
    virtual HRESULT ResetToolbar(ULONG tbid, ULONG ulFlags) = 0;
};
using LPEXCHEXTCOMMANDS = IExchExtCommands*;

// The library's entry point, found by the ordinal its registration names: a new object.
using LPFNEXCHEXTENTRY = LPEXCHEXT (*)();
