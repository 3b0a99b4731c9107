// The service side: the dispatcher of a process the manager started runs ServiceMain on a
// thread of its own and delivers the queued controls to the handler on its own thread, woken
// by the doorbell that a queued control rings.
#include "win32/service.h"

#include "service_store.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "world/doorbell.h"
#include "world/text.h"
#include "world/world.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using vl::win32::Fail;
using vl::world::Db;
namespace services = vl::win32::services;

// How often the dispatcher looks for controls when no ring has woken it: a ring it missed
// delays a control by this much at most.
constexpr auto kFallbackPoll = std::chrono::milliseconds(1000);
// After the service reports SERVICE_STOPPED its thread usually has a few lines left to run.
constexpr auto kServiceThreadGrace = std::chrono::milliseconds(2000);

struct Dispatcher {
    std::mutex mutex;
    std::condition_variable wake;
    bool connected = false;
    bool registered = false;
    bool stopped = false;
    bool mainReturned = false;
    std::string name;
    std::int64_t id = 0;
    std::int64_t generation = 0;
    LPHANDLER_FUNCTION handler = nullptr;
    // Rung by queued controls; woken by the stop report. Set while the dispatcher waits.
    std::unique_ptr<vl::world::Doorbell> bell;
    std::vector<std::string> arguments;
    std::vector<char*> argv;
};

// One per process, never destroyed: the service thread may still report while the process
// exits after the dispatcher has returned.
Dispatcher& TheDispatcher() {
    static Dispatcher& dispatcher = *new Dispatcher;
    return dispatcher;
}

SERVICE_STATUS_HANDLE StatusHandle() {
    return reinterpret_cast<SERVICE_STATUS_HANDLE>(&TheDispatcher());
}

std::optional<std::int64_t> EnvironmentNumber(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    char* end = nullptr;
    long long number = std::strtoll(value, &end, 10);
    if (*end != '\0' || number <= 0)
        return std::nullopt;
    return number;
}

void DeliverControls(Dispatcher& dispatcher) {
    auto& world = vl::world::World::Current();
    try {
        if (!world.Read([&](Db& db) {
                return services::HasPendingControl(db, dispatcher.id, dispatcher.generation);
            }))
            return;
        while (auto control = world.Write([&](Db& db) {
            return services::TakeControl(db, dispatcher.id, dispatcher.generation);
        })) {
            LPHANDLER_FUNCTION handler;
            {
                std::lock_guard lock(dispatcher.mutex);
                handler = dispatcher.handler;
            }
            DWORD result = ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
            if (handler) {
                handler(control->control);
                result = 0;
            }
            world.Write([&](Db& db) { services::FinishControl(db, control->id, result); });
            std::lock_guard lock(dispatcher.mutex);
            if (dispatcher.stopped)
                return;
        }
    } catch (const vl::world::WorldBusy&) {
        // The world stayed locked; the next round delivers what is queued.
    }
}

}  // namespace

BOOL StartServiceCtrlDispatcher(const SERVICE_TABLE_ENTRY* lpServiceStartTable) {
    if (!lpServiceStartTable || !lpServiceStartTable[0].lpServiceProc)
        return Fail(ERROR_INVALID_PARAMETER);
    const char* name = std::getenv(services::kEnvServiceName);
    auto id = EnvironmentNumber(services::kEnvServiceId);
    auto generation = EnvironmentNumber(services::kEnvServiceGeneration);
    if (!name || !*name || !id || !generation)
        return Fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    Dispatcher& dispatcher = TheDispatcher();
    {
        std::lock_guard lock(dispatcher.mutex);
        if (dispatcher.connected)
            return Fail(ERROR_SERVICE_ALREADY_RUNNING);
    }
    std::optional<std::vector<std::string>> arguments;
    try {
        services::ServicesSchema().Ensure();
        arguments = vl::world::World::Current().Write(
            [&](Db& db) { return services::ConnectDispatcher(db, *id, *generation); });
    } catch (const vl::world::WorldError&) {
    }
    if (!arguments)
        return Fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);

    {
        std::lock_guard lock(dispatcher.mutex);
        dispatcher.connected = true;
        dispatcher.name = name;
        dispatcher.id = *id;
        dispatcher.generation = *generation;
        dispatcher.arguments.clear();
        dispatcher.arguments.push_back(name);
        dispatcher.arguments.insert(dispatcher.arguments.end(), arguments->begin(),
                                    arguments->end());
        for (auto& argument : dispatcher.arguments)
            dispatcher.argv.push_back(argument.data());
        dispatcher.argv.push_back(nullptr);
    }
    // A process of its own runs one service: the table's first entry.
    LPSERVICE_MAIN_FUNCTION serviceMain = lpServiceStartTable[0].lpServiceProc;
    std::thread([&dispatcher, serviceMain] {
        serviceMain(static_cast<DWORD>(dispatcher.arguments.size()), dispatcher.argv.data());
        std::lock_guard lock(dispatcher.mutex);
        dispatcher.mainReturned = true;
        dispatcher.wake.notify_all();
    }).detach();

    auto& world = vl::world::World::Current();
    auto database = world.Folder() / "world.db";
    vl::world::Doorbell* bell;
    {
        std::lock_guard lock(dispatcher.mutex);
        dispatcher.bell = std::make_unique<vl::world::Doorbell>();
        bell = dispatcher.bell.get();
    }
    // Watched before the first look, so that a control queued after it rings.
    bell->Watch(world, services::kControlsTable);
    for (;;) {
        {
            std::lock_guard lock(dispatcher.mutex);
            if (dispatcher.stopped)
                break;
        }
        DeliverControls(dispatcher);
        // A service outlives its starter, but not its world: once the world's folder is
        // removed nobody can reach it any more, so the process ends instead of lingering.
        // (Removing the folder removes the bell too, which wakes the wait.)
        if (!std::filesystem::exists(database))
            std::_Exit(static_cast<int>(ERROR_PROCESS_ABORTED & 0xFF));
        bell->Wait(kFallbackPoll);
    }
    {
        std::lock_guard lock(dispatcher.mutex);
        dispatcher.bell.reset();
    }
    std::unique_lock lock(dispatcher.mutex);
    dispatcher.wake.wait_for(lock, kServiceThreadGrace, [&] { return dispatcher.mainReturned; });
    return TRUE;
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandler(LPCSTR lpServiceName,
                                                 LPHANDLER_FUNCTION lpHandlerProc) {
    Dispatcher& dispatcher = TheDispatcher();
    std::lock_guard lock(dispatcher.mutex);
    if (!lpHandlerProc) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!dispatcher.connected || !lpServiceName ||
        !vl::world::EqualsNoCase(lpServiceName, dispatcher.name)) {
        Fail(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    dispatcher.handler = lpHandlerProc;
    dispatcher.registered = true;
    return StatusHandle();
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE hServiceStatus, LPSERVICE_STATUS lpServiceStatus) {
    Dispatcher& dispatcher = TheDispatcher();
    std::int64_t id, generation;
    {
        std::lock_guard lock(dispatcher.mutex);
        if (hServiceStatus != StatusHandle() || !dispatcher.registered)
            return Fail(ERROR_INVALID_HANDLE);
        id = dispatcher.id;
        generation = dispatcher.generation;
    }
    if (!lpServiceStatus)
        return Fail(ERROR_INVALID_PARAMETER);
    DWORD state = lpServiceStatus->dwCurrentState;
    if (state < SERVICE_STOPPED || state > SERVICE_PAUSED)
        return Fail(ERROR_INVALID_DATA);
    try {
        vl::world::World::Current().Write(
            [&](Db& db) { services::ReportStatus(db, id, generation, *lpServiceStatus); });
    } catch (const vl::world::WorldBusy&) {
        return Fail(ERROR_SERVICE_DATABASE_LOCKED);
    }
    if (state == SERVICE_STOPPED) {
        std::lock_guard lock(dispatcher.mutex);
        dispatcher.stopped = true;
        if (dispatcher.bell)
            dispatcher.bell->Interrupt();
        dispatcher.wake.notify_all();
    }
    return TRUE;
}
