// The library's entry points: DllMain keeps the module, ExchEntryPoint makes the object.
#include "client_extension.h"
#include "module.h"
#include "resource.h"

#include <win32/module.h>
#include <win32/resource.h>

#include <new>

namespace vl::clientext {

namespace {

// Keeps two values set once at process attach, the module handle and the caption, which the rest
// of the library reads through Module and Caption. Extension objects are made separately, one for
// each call of the entry point.
HINSTANCE g_module = nullptr;
char g_caption[128] = "";

}  // namespace

HINSTANCE Module() {
    return g_module;
}

const char* Caption() {
    return g_caption;
}

}  // namespace vl::clientext

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        vl::clientext::g_module = instance;
        LoadString(instance, IDS_CAPTION, vl::clientext::g_caption,
                   sizeof vl::clientext::g_caption);
    }
    return TRUE;
}

extern "C" LPEXCHEXT ExchEntryPoint() {
    // With nothrow a failed allocation gives the client a null pointer instead of an exception.
    return new (std::nothrow) vl::clientext::CClientExtension();
}
