// Class objects of local servers: registered by the server process in the world, one
// activation each, and activated by starting the program of the class's LocalServer32.
#include "apartment.h"

#include "com/class_factory.h"
#include "com/interface_table.h"
#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/process.h"
#include "win32/registry.h"
#include "win32/sync.h"
#include "world/doorbell.h"
#include "world/identity.h"
#include "world/programs.h"
#include "world/schema.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>

namespace vl::com {

namespace {

// A registration row stays after its use until it is revoked; rows of ended processes are
// passed over and removed by the next activation that meets them.
const world::Schema kSchema("com", {R"(
CREATE TABLE com_class_objects (
    cookie INTEGER PRIMARY KEY AUTOINCREMENT,
    clsid TEXT NOT NULL,
    machine TEXT NOT NULL COLLATE NOCASE,
    account TEXT NOT NULL COLLATE NOCASE,
    pid INTEGER NOT NULL,
    start_ticks INTEGER NOT NULL,
    address TEXT NOT NULL,
    used INTEGER NOT NULL DEFAULT 0
);
)"});

// How long an activation waits for the started program to register its class object.
constexpr auto kRegistrationWait = std::chrono::seconds(10);
// How often a start that waits for its registration looks whether the program has ended.
constexpr auto kProcessEndLook = std::chrono::milliseconds(20);

void EnsureSchema() {
    world::World& world = world::World::Current();
    world::CoreSchema().Ensure(world);
    kSchema.Ensure(world);
}

std::string ClsidText(REFCLSID clsid) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  clsid.Data1, clsid.Data2, clsid.Data3, clsid.Data4[0], clsid.Data4[1],
                  clsid.Data4[2], clsid.Data4[3], clsid.Data4[4], clsid.Data4[5], clsid.Data4[6],
                  clsid.Data4[7]);
    return text;
}

struct Claimed {
    DWORD cookie = 0;
    std::string address;
};

// Marks the first unused registration of a running process (of that one process when pid is
// given) as used and returns it.
std::optional<Claimed> Claim(REFCLSID clsid, std::optional<int> pid) {
    EnsureSchema();
    std::string machine = world::CurrentMachine();
    std::string account = world::CurrentAccount();
    return world::World::Current().Write([&](world::Db& db) -> std::optional<Claimed> {
        auto rows = db.Query(
            "SELECT cookie, pid, start_ticks, address FROM com_class_objects WHERE clsid = ? AND "
            "machine = ? AND account = ? AND used = 0 ORDER BY cookie",
            ClsidText(clsid), machine, account);
        std::vector<std::int64_t> ended;
        std::optional<Claimed> claimed;
        while (rows.Step()) {
            int rowPid = static_cast<int>(rows.Int(1));
            if (!world::IsProcessAlive(rowPid, rows.Int(2))) {
                ended.push_back(rows.Int(0));
                continue;
            }
            if (pid && rowPid != *pid)
                continue;
            claimed = Claimed{static_cast<DWORD>(rows.Int(0)), rows.Text(3)};
            break;
        }
        for (std::int64_t cookie : ended)
            db.Run("DELETE FROM com_class_objects WHERE cookie = ?", cookie);
        if (claimed)
            db.Run("UPDATE com_class_objects SET used = 1 WHERE cookie = ?", claimed->cookie);
        return claimed;
    });
}

// Asks the registering process for its class object. RPC_E_DISCONNECTED when it has gone.
HRESULT Bind(const Claimed& claimed, REFIID iid, void** object) {
    Apartment& apartment = Apartment::Get();
    ConnectionRef connection = apartment.Connect(claimed.address);
    if (!connection)
        return RPC_E_DISCONNECTED;
    Writer call(connection);
    call.U64(claimed.cookie);
    call.Guid(iid);
    return apartment.Call(connection, kActivationObject, IID_IClassFactory, 0, call,
                          [&](Reader& reply) { return reply.Interface(iid, object); });
}

std::optional<std::string> LocalServerCommand(REFCLSID clsid) {
    std::string path = "CLSID\\" + ClsidText(clsid) + "\\LocalServer32";
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    char value[1024];
    DWORD size = sizeof value;
    DWORD type = 0;
    LONG status =
        RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0)
        return std::nullopt;
    std::string command(value, size);
    while (!command.empty() && command.back() == '\0')
        command.pop_back();
    if (command.empty())
        return std::nullopt;
    return command;
}

}  // namespace

}  // namespace vl::com

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags,
                              LPDWORD lpdwRegister) {
    using namespace vl;
    if (!lpdwRegister)
        return E_INVALIDARG;
    *lpdwRegister = 0;
    if (!pUnk || !(dwClsContext & CLSCTX_LOCAL_SERVER) || flags != REGCLS_SINGLEUSE)
        return E_INVALIDARG;
    try {
        com::Apartment& apartment = com::Apartment::Get();
        com::EnsureSchema();
        int pid = static_cast<int>(::getpid());
        auto cookie = world::World::Current().Write([&](world::Db& db) {
            db.Run(
                "INSERT INTO com_class_objects (clsid, machine, account, pid, start_ticks, "
                "address) VALUES (?, ?, ?, ?, ?, ?)",
                com::ClsidText(rclsid), world::CurrentMachine(), world::CurrentAccount(), pid,
                world::ProcessStartTicks(pid), apartment.Address());
            return static_cast<DWORD>(db.LastInsertId());
        });
        pUnk->AddRef();
        apartment.AddClassObject(cookie, pUnk);
        *lpdwRegister = cookie;
        return S_OK;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
    using namespace vl;
    com::Apartment& apartment = com::Apartment::Get();
    if (!apartment.HasClassObject(dwRegister))
        return CO_E_OBJNOTREG;
    IUnknown* unused = apartment.TakeClassObject(dwRegister);
    apartment.RemoveClassObject(dwRegister);
    try {
        world::World::Current().Write([&](world::Db& db) {
            db.Run("DELETE FROM com_class_objects WHERE cookie = ?", dwRegister);
        });
    } catch (const std::exception&) {
        // The row of a process that ends is passed over anyway.
    }
    if (unused)
        unused->Release();
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid,
                         void** ppv) {
    using namespace vl;
    if (!ppv)
        return E_INVALIDARG;
    *ppv = nullptr;
    if (!(dwClsContext & CLSCTX_LOCAL_SERVER))
        return REGDB_E_CLASSNOTREG;
    try {
        com::EnterApartment();
        // A class object that a running server registered and nobody used yet serves first.
        while (auto claimed = com::Claim(rclsid, std::nullopt)) {
            HRESULT hr = com::Bind(*claimed, riid, ppv);
            if (hr != RPC_E_DISCONNECTED && hr != CO_E_SERVER_EXEC_FAILURE)
                return hr;
        }
        auto command = com::LocalServerCommand(rclsid);
        if (!command)
            return REGDB_E_CLASSNOTREG;
        std::string commandLine = *command;
        // Watched before the start, so that the program's registration rings this wait awake.
        world::Doorbell registrations;
        registrations.Watch(world::World::Current(), "com_class_objects");
        STARTUPINFO startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcess(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           nullptr, &startup, &process))
            return CO_E_SERVER_EXEC_FAILURE;
        CloseHandle(process.hThread);
        HRESULT result = CO_E_SERVER_START_TIMEOUT;
        auto deadline = std::chrono::steady_clock::now() + com::kRegistrationWait;
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto claimed = com::Claim(rclsid, static_cast<int>(process.dwProcessId))) {
                result = com::Bind(*claimed, riid, ppv);
                if (result == RPC_E_DISCONNECTED)
                    result = CO_E_SERVER_EXEC_FAILURE;
                break;
            }
            // The wait ends early when the program ends; nothing rings for that, so it is
            // looked at between rings.
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
                result = CO_E_SERVER_EXEC_FAILURE;
                break;
            }
            registrations.Wait(com::kProcessEndLook);
        }
        CloseHandle(process.hProcess);
        return result;
    } catch (const std::exception&) {
        return CO_E_SERVER_EXEC_FAILURE;
    }
}
