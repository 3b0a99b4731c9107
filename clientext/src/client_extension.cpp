// The extension object: its interfaces, the menu item and the toolbar button of the command.
#include "client_extension.h"

#include "module.h"
#include "new_request_command.h"
#include "resource.h"
#include "user_address.h"
#include "verification_reminder.h"

#include <mfc/menu.h>
#include <mfc/message_box.h>
#include <mfc/toolbar.h>
#include <mfc/window_api.h>
#include <win32/resource.h>

#include <algorithm>
#include <climits>

namespace vl::clientext {

namespace {

// The string into the caller's buffer, which is left terminated whatever its size (a buffer
// of no characters has no room for anything and is not touched).
void LoadInto(UINT id, LPSTR buffer, UINT size) {
    // Beyond having no room, a size of zero has a special meaning for LoadString, which would then
    // store a pointer in the buffer.
    if (!buffer || size == 0)
        return;
    // Set first so that the caller gets an empty string if the load fails. The size is limited
    // below because LoadString takes an int, and a larger UINT would turn negative.
    buffer[0] = '\0';
    LoadString(Module(), id, buffer, static_cast<int>(std::min<UINT>(size, INT_MAX)));
}

}  // namespace

// The two interfaces are separate bases with different addresses, so each pointer needs its own
// cast. IUnknown is given through IExchExt each time, which keeps the object's identity the same
// for whoever asks. A successful query adds a reference that the caller must release.
HRESULT CClientExtension::QueryInterface(REFIID riid, void** ppvObj) {
    if (!ppvObj)
        return E_INVALIDARG;
    if (riid == IID_IUnknown || riid == IID_IExchExt) {
        *ppvObj = static_cast<IExchExt*>(this);
    } else if (riid == IID_IExchExtCommands) {
        *ppvObj = static_cast<IExchExtCommands*>(this);
    } else {
        *ppvObj = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CClientExtension::AddRef() {
    return static_cast<ULONG>(++m_refs);
}

ULONG CClientExtension::Release() {
    // The count is copied first because the member no longer exists after the delete.
    LONG refs = --m_refs;
    if (refs == 0)
        delete this;
    return static_cast<ULONG>(refs);
}

HRESULT CClientExtension::Install(LPEXCHEXTCALLBACK, ULONG mecontext, ULONG) {
    // Kept for DoCommand and ResetToolbar, which act only in the viewer context.
    m_context = mecontext;
    return mecontext == 0 ? S_FALSE : S_OK;
}

// Reads the user's address, runs the reminder, then adds the menu item and claims a toolbar
// button. Up to the menu insertion, a failure returns S_FALSE with nothing added; without a
// standard toolbar the command still works from the menu.
HRESULT CClientExtension::InstallCommands(LPEXCHEXTCALLBACK lpeecb, HWND hwnd, HMENU,
                                          UINT* pcmdidBase, LPTBENTRY lptbeArray, UINT ctbe,
                                          ULONG) {
    if (!lpeecb || !pcmdidBase)
        return S_FALSE;
    std::string address;
    {
        LPMAPISESSION session = nullptr;
        if (FAILED(lpeecb->GetSession(&session, nullptr)) || !session)
            return S_FALSE;
        UserAddress user = ReadUserAddress(session);
        // Released before the result is examined, so none of the returns below leaks the session.
        session->Release();
        if (FAILED(user.result))
            return S_FALSE;
        // Only success codes other than S_OK get here, as failures have already become S_FALSE;
        // the client receives them unchanged.
        if (user.result != S_OK)
            return user.result;
        if (user.address.empty())
            return S_FALSE;
        address = std::move(user.address);
    }

    RunVerificationReminder(address, hwnd);

    HMENU menu = nullptr;
    ULONG positionMin = 0;
    ULONG positionMax = 0;
    if (FAILED(lpeecb->GetMenuPos(EECMDID_ToolsOptions, &menu, &positionMin, &positionMax, 0)) ||
        !menu)
        return S_FALSE;
    char text[30] = "";
    LoadString(Module(), IDS_MENU_ITEM, text, sizeof text);
    // Both insertions use the same position, so the item pushes the separator down and ends up
    // above it. If the second fails, the separator is still at that position, where the deletion
    // finds it.
    if (!InsertMenu(menu, positionMin, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr))
        return S_FALSE;
    if (!InsertMenu(menu, positionMin, MF_BYPOSITION | MF_STRING, *pcmdidBase, text)) {
        // The separator alone would be a trace of a command that is not there.
        DeleteMenu(menu, positionMin, MF_BYPOSITION);
        return S_FALSE;
    }
    // Takes the first free id and moves the client's base past it: with a base of 100 the command
    // is 100 and the next extension starts at 101.
    m_commandId = *pcmdidBase;
    ++*pcmdidBase;

    if (!lptbeArray)
        return S_OK;
    // Searches from the last entry to the first and stops at the first standard toolbar found.
    for (UINT i = ctbe; i > 0; --i) {
        TBENTRY& entry = lptbeArray[i - 1];
        if (entry.tbid != EETBID_STANDARD)
            continue;
        // Claims the next button index in the same way as the command id; QueryButtonInfo later
        // recognises the button by it.
        m_buttonIndex = entry.itbbBase;
        ++entry.itbbBase;
        if (!entry.hwnd)
            return S_OK;
        TBADDBITMAP bitmap{Module(), IDB_BUTTON};
        // The returned index of the added image is what QueryButtonInfo reports for the button.
        m_bitmapIndex = static_cast<LONG>(
            SendMessage(entry.hwnd, TB_ADDBITMAP, 1, reinterpret_cast<LPARAM>(&bitmap)));
        ResetToolbar(EETBID_STANDARD, 0);
        return S_OK;
    }
    return S_OK;
}

void CClientExtension::InitMenu(LPEXCHEXTCALLBACK lpeecb) {
    if (!lpeecb)
        return;
    HMENU menu = nullptr;
    if (FAILED(lpeecb->GetMenu(&menu)))
        return;
    EnableMenuItem(menu, m_commandId, MF_BYCOMMAND | MF_ENABLED);
    HWND toolbar = nullptr;
    if (FAILED(lpeecb->GetToolbar(EETBID_STANDARD, &toolbar)))
        return;
    SendMessage(toolbar, TB_ENABLEBUTTON, m_commandId, MAKELONG(TRUE, 0));
}

HRESULT CClientExtension::DoCommand(LPEXCHEXTCALLBACK lpeecb, UINT cmdid) {
    // S_FALSE tells the client that the command was not handled here, so ids of other extensions
    // pass through.
    if (cmdid != m_commandId || m_context != EECONTEXT_VIEWER || !lpeecb)
        return S_FALSE;
    return RunNewRequestCommand(lpeecb);
}

HRESULT CClientExtension::Help(LPEXCHEXTCALLBACK lpeecb, UINT cmdid) {
    if (cmdid != m_commandId)
        return S_FALSE;
    // Without a callback or window the box is still shown, only with no owner.
    HWND window = nullptr;
    if (!lpeecb || FAILED(lpeecb->GetWindow(&window)))
        window = nullptr;
    char text[256] = "";
    LoadString(Module(), IDS_NO_HELP, text, sizeof text);
    MessageBox(window, text, Caption(),
               MB_ICONEXCLAMATION | MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
    return S_OK;
}

HRESULT CClientExtension::QueryHelpText(UINT cmdid, ULONG ulFlags, LPSTR psz, UINT cch) {
    if (cmdid != m_commandId)
        return S_FALSE;
    // The status line and the tooltip have their own texts; other flags give an empty string,
    // still with S_OK because the command is ours.
    if (ulFlags == EECQHT_STATUS)
        LoadInto(IDS_HELP_STATUS, psz, cch);
    else if (ulFlags == EECQHT_TOOLTIP)
        LoadInto(IDS_HELP_TOOLTIP, psz, cch);
    else if (psz && cch > 0)
        psz[0] = '\0';
    return S_OK;
}

HRESULT CClientExtension::QueryButtonInfo(ULONG, UINT itbb, LPTBBUTTON ptbb, LPSTR lpsz, UINT cch,
                                          ULONG) {
    if (itbb != m_buttonIndex)
        return S_FALSE;
    // The button data and the text are filled in independently, so a null ptbb doesn't keep the
    // text from being loaded.
    if (ptbb) {
        ptbb->iBitmap = m_bitmapIndex;
        ptbb->idCommand = static_cast<int>(m_commandId);
        ptbb->fsState = TBSTATE_ENABLED;
        ptbb->fsStyle = TBSTYLE_BUTTON;
        ptbb->dwData = 0;
        ptbb->iString = -1;
    }
    LoadInto(IDS_BUTTON_TEXT, lpsz, cch);
    return S_OK;
}

HRESULT CClientExtension::ResetToolbar(ULONG tbid, ULONG) {
    return m_context == EECONTEXT_VIEWER && tbid == EETBID_STANDARD ? S_OK : S_FALSE;
}

}  // namespace vl::clientext
