// The module states: one for the program, one per library found by an address inside it, and
// the starting and ending of a library's application object as the library is loaded and freed.
#include "mfc/module_state.h"

#include "mfc/win_app.h"
#include "win32/module.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

struct States {
    std::mutex mutex;
    std::map<HMODULE, std::unique_ptr<AFX_MODULE_STATE>> libraries;
};

States& LibraryStates() {
    static States states;
    return states;
}

thread_local AFX_MODULE_STATE* t_current = nullptr;

AFX_MODULE_STATE* FindLibraryState(HMODULE module) {
    States& states = LibraryStates();
    std::lock_guard lock(states.mutex);
    auto it = states.libraries.find(module);
    return it == states.libraries.end() ? nullptr : it->second.get();
}

// A loaded library whose application object was constructed gets it started as the program's
// is: its module, its names from the library's file, then InitInstance (FALSE fails the load);
// before it is freed, ExitInstance.
BOOL OnLibrary(HMODULE module, DWORD reason) {
    AFX_MODULE_STATE* state = FindLibraryState(module);
    if (!state)
        return TRUE;
    AFX_MAINTAIN_STATE switched(state);
    CWinApp* app = state->m_pCurrentWinApp.load();
    if (reason == DLL_PROCESS_DETACH) {
        if (app)
            app->ExitInstance();
        state->m_hCurrentResourceHandle.store(nullptr);
        return TRUE;
    }
    if (!app)
        return TRUE;
    return AfxWinInit(module, nullptr, nullptr, 0) && app->InitInstance();
}

[[maybe_unused]] const bool g_observing = (vl::win32::SetModuleObserver(&OnLibrary), true);

}  // namespace

AFX_MODULE_STATE* AfxGetAppModuleState() {
    static AFX_MODULE_STATE program;
    return &program;
}

AFX_MODULE_STATE* AfxGetModuleState() {
    return t_current ? t_current : AfxGetAppModuleState();
}

AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* pNewState) {
    AFX_MODULE_STATE* previous = AfxGetModuleState();
    t_current = pNewState;
    return previous;
}

AFX_MODULE_STATE* vl::mfc::ModuleStateAt(const void* address) {
    HMODULE module = vl::win32::ModuleAt(address);
    if (!module)
        return AfxGetModuleState();
    if (module == GetModuleHandle(nullptr))
        return AfxGetAppModuleState();
    States& states = LibraryStates();
    std::lock_guard lock(states.mutex);
    auto& state = states.libraries[module];
    if (!state) {
        state = std::make_unique<AFX_MODULE_STATE>();
        state->m_hCurrentInstanceHandle.store(module);
        state->m_bDLL = TRUE;
    }
    return state.get();
}
