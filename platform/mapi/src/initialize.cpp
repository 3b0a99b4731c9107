// MAPIInitialize and MAPIUninitialize: counted per process; the first call checks that the
// machine has the messaging system.
#include "mapi/initialize.h"

#include "fault_rules.h"
#include "initialization.h"
#include "form_remoting.h"
#include "mapi/error_info.h"
#include "store_data.h"
#include "world/identity.h"
#include "world/machines.h"
#include "world/paths.h"
#include "world/world.h"

#include <filesystem>
#include <mutex>

namespace vl::mapi {

namespace {

std::mutex g_mutex;
int g_count = 0;

constexpr ULONG kInitFlags = MAPI_MULTITHREAD_NOTIFICATIONS | MAPI_NT_SERVICE;

// The messaging system is there when the machine says so and its library is in place.
void CheckMessagingInstalled() {
    store::EnsureSchemas();
    std::string machineName = world::CurrentMachine();
    world::World::Current().Write([&](world::Db& db) {
        CheckFaultRules(db, "MAPIInitialize", machineName);
        auto machine = world::FindMachine(db, machineName);
        if (!machine || !machine->messaging)
            throw MapiFailure(MAPI_E_NOT_INITIALIZED,
                              "The messaging system is not installed on " + machineName + ".");
        auto library =
            world::HostPathOnMachine(db, machineName, machine->systemDir + "\\MAPI32.DLL");
        std::error_code ec;
        if (!library || !std::filesystem::exists(*library, ec))
            throw MapiFailure(MAPI_E_NOT_INITIALIZED,
                              "The messaging library is missing on " + machineName + ".");
    });
}

}  // namespace

bool MapiInitialized() {
    std::lock_guard lock(g_mutex);
    return g_count > 0;
}

}  // namespace vl::mapi

HRESULT MAPIInitialize(LPVOID lpMapiInit) {
    using namespace vl::mapi;
    // A form program's first messaging call: from here its objects can cross to the client.
    RegisterFormInterfaces();
    if (auto* init = static_cast<LPMAPIINIT>(lpMapiInit)) {
        if (init->ulVersion != MAPI_INIT_VERSION)
            return MAPI_E_VERSION;
        if (init->ulFlags & ~kInitFlags)
            return MAPI_E_UNKNOWN_FLAGS;
    }
    std::lock_guard lock(g_mutex);
    if (g_count == 0) {
        ErrorInfo error("Messaging system");
        HRESULT hr = error.Guard([] {
            CheckMessagingInstalled();
            return S_OK;
        });
        if (hr != S_OK)
            return hr;
    }
    ++g_count;
    return S_OK;
}

void MAPIUninitialize() {
    std::lock_guard lock(vl::mapi::g_mutex);
    if (vl::mapi::g_count > 0)
        --vl::mapi::g_count;
}
