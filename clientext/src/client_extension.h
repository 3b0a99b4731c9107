// CClientExtension: the extension object the mail client loads, with its two interfaces on one
// object and one reference count.
#pragma once

#include <mapi/client_extension.h>

#include <string>

namespace vl::clientext {

// Install comes first and records the context; InstallCommands then sets the command id and button
// index by which the later calls recognise their own command.
class CClientExtension : public IExchExt, public IExchExtCommands {
public:
    CClientExtension() = default;
    CClientExtension(const CClientExtension&) = delete;
    CClientExtension& operator=(const CClientExtension&) = delete;

    // IExchExt (IUnknown's three serve both interfaces).
    HRESULT QueryInterface(REFIID riid, void** ppvObj) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Install(LPEXCHEXTCALLBACK lpeecb, ULONG mecontext, ULONG ulFlags) override;

    // IExchExtCommands
    HRESULT InstallCommands(LPEXCHEXTCALLBACK lpeecb, HWND hwnd, HMENU hmenu, UINT* pcmdidBase,
                            LPTBENTRY lptbeArray, UINT ctbe, ULONG ulFlags) override;
    void InitMenu(LPEXCHEXTCALLBACK lpeecb) override;
    HRESULT DoCommand(LPEXCHEXTCALLBACK lpeecb, UINT cmdid) override;
    HRESULT Help(LPEXCHEXTCALLBACK lpeecb, UINT cmdid) override;
    HRESULT QueryHelpText(UINT cmdid, ULONG ulFlags, LPSTR psz, UINT cch) override;
    HRESULT QueryButtonInfo(ULONG tbid, UINT itbb, LPTBBUTTON ptbb, LPSTR lpsz, UINT cch,
                            ULONG ulFlags) override;
    HRESULT ResetToolbar(ULONG tbid, ULONG ulFlags) override;

private:
    // Private so that the object can only end through Release, which deletes it; it must therefore
    // be created with new.
    ~CClientExtension() = default;

    // Starts at one: the creator already owns a reference and must release it.
    LONG m_refs = 1;
    ULONG m_context = 0;
    // Taken from the client's base in InstallCommands.
    UINT m_commandId = 0;
    UINT m_buttonIndex = 0;
    // Position of the button's image in the toolbar's list, as returned by TB_ADDBITMAP.
    LONG m_bitmapIndex = 0;
};

}  // namespace vl::clientext
