// Module state: what the class library keeps for each module that uses it (the program and each
// library it loads), so that code inside a library finds its own resources and its own
// application object, and never replaces the program's.
//
// A library's entry points switch to its state for the length of the call:
//     AFX_MANAGE_STATE(AfxGetStaticModuleState());
// AfxGetApp, AfxGetAppName, AfxGetInstanceHandle and AfxGetResourceHandle answer from the
// current state, which is the program's until a call switches.
#pragma once

#include "win32/types.h"

#include <atomic>

class CWinApp;

struct AFX_MODULE_STATE {
    // The module itself: null for the program until AfxWinInit, the library's handle for a
    // library.
    std::atomic<HINSTANCE> m_hCurrentInstanceHandle{nullptr};
    // Set by AfxSetResourceHandle; null means the instance.
    std::atomic<HINSTANCE> m_hCurrentResourceHandle{nullptr};
    // The newest application object constructed in the module (or, when constructed outside any
    // module's static data, under this state).
    std::atomic<CWinApp*> m_pCurrentWinApp{nullptr};
    BOOL m_bDLL = FALSE;
};

// The thread's current state.
AFX_MODULE_STATE* AfxGetModuleState();
// The running program's state.
AFX_MODULE_STATE* AfxGetAppModuleState();
// Makes the state current on this thread; the state that was.
AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* pNewState);

// Makes a state current for the life of the object.
class AFX_MAINTAIN_STATE {
public:
    explicit AFX_MAINTAIN_STATE(AFX_MODULE_STATE* pNewState)
        : m_pPrevModuleState(AfxSetModuleState(pNewState)) {}
    ~AFX_MAINTAIN_STATE() { AfxSetModuleState(m_pPrevModuleState); }
    AFX_MAINTAIN_STATE(const AFX_MAINTAIN_STATE&) = delete;
    AFX_MAINTAIN_STATE& operator=(const AFX_MAINTAIN_STATE&) = delete;

private:
    AFX_MODULE_STATE* m_pPrevModuleState;
};

#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE afxManagedState_(p)

namespace vl::mfc {

// The state of the module that the address lies in (the program's for the program); the
// current state for an address in no module (the heap, a stack).
AFX_MODULE_STATE* ModuleStateAt(const void* address);

}  // namespace vl::mfc

// The state of the module that calls it. Hidden, so that every module has its own copy of this
// function and the copy's address says which module it is.
[[gnu::visibility("hidden")]] inline AFX_MODULE_STATE* AfxGetStaticModuleState() {
    return vl::mfc::ModuleStateAt(reinterpret_cast<const void*>(&AfxGetStaticModuleState));
}
