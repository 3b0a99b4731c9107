// A library loaded the way the product's libraries are: exports by name, a DllMain that keeps
// its module handle and loads a string through it, and kernel handles it makes or closes for the
// program that loaded it (through that program's stand-ins, the only ones in the process).
#include "win32/handles.h"
#include "win32/module.h"
#include "win32/resource.h"
#include "win32/sync.h"

#include <cstdlib>

namespace {

HINSTANCE g_module = nullptr;
char g_caption[128] = "";

}  // namespace

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        LoadString(instance, 1, g_caption, sizeof g_caption);
    } else if (reason == DLL_PROCESS_DETACH) {
        // The library is gone once FreeLibrary returns: the environment outlives it.
        setenv("VL_FIXTURE_DETACHED", "1", 1);
    }
    return TRUE;
}

extern "C" int FixtureAnswer() {
    return 42;
}

extern "C" HINSTANCE FixtureModule() {
    return g_module;
}

extern "C" const char* FixtureCaption() {
    return g_caption;
}

extern "C" HANDLE FixtureMakeEvent() {
    return CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

extern "C" BOOL FixtureClose(HANDLE handle) {
    return CloseHandle(handle);
}
