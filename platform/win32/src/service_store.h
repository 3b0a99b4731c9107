// The service records of the world, shared by the manager side, the dispatcher of a service
// process and the world tool: one row per installed service of a machine, its reported status
// and the controls queued for its dispatcher.
#pragma once

#include "service_machine.h"
#include "win32/service.h"
#include "world/database.h"
#include "world/machines.h"
#include "world/schema.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::win32::services {

const world::Schema& ServicesSchema();

// The channel a started service process finds in its environment.
inline constexpr const char* kEnvServiceName = "VL_SERVICE_NAME";
inline constexpr const char* kEnvServiceId = "VL_SERVICE_ID";
inline constexpr const char* kEnvServiceGeneration = "VL_SERVICE_GENERATION";

// How long the manager waits for a service process to connect or to answer a control.
inline constexpr int kServiceTimeoutMs = 30000;

// The tables whose doorbells the two sides wait on: controls queued and answered, and the
// records (connection, status).
inline constexpr const char* kControlsTable = "service_controls";
inline constexpr const char* kRecordsTable = "services";
// While the manager waits for a service process it looks this often whether the process has
// ended, which nothing rings.
inline constexpr auto kPeerCheck = std::chrono::milliseconds(10);

struct ServiceRecord {
    std::int64_t id = 0;
    std::string machine;
    std::string name;
    std::string displayName;
    DWORD serviceType = SERVICE_WIN32_OWN_PROCESS;
    DWORD startType = SERVICE_DEMAND_START;
    DWORD errorControl = SERVICE_ERROR_NORMAL;
    std::string binaryPath;
    std::vector<std::string> dependencies;
    std::string account;
    // The account's password hash as it was when the installer's password matched it; a later
    // password change (or a wrong password) makes the logon at start fail. Never the password.
    std::optional<world::Blob> credential;
    bool system = false;
    bool deletePending = false;
    SERVICE_STATUS status{};
    std::int64_t generation = 0;  // counts starts; a process belongs to one generation
    bool connected = false;       // the generation's dispatcher has connected
    int pid = 0;
    std::int64_t startTicks = 0;
    int starterPid = 0;  // the process that is starting it, until the service's pid is known
    std::int64_t starterTicks = 0;
};

struct NewService {
    std::string machine;
    std::string name;
    std::string displayName;
    DWORD serviceType = SERVICE_WIN32_OWN_PROCESS;
    DWORD startType = SERVICE_DEMAND_START;
    DWORD errorControl = SERVICE_ERROR_NORMAL;
    std::string binaryPath;
    std::vector<std::string> dependencies;
    std::string account;
    std::optional<std::string> password;
    bool system = false;
};

// Each loader first settles the record: a service whose process has ended reads as stopped.
std::optional<ServiceRecord> LoadService(world::Db& db, std::int64_t id);
std::optional<ServiceRecord> LoadService(world::Db& db, std::string_view machine,
                                         std::string_view name);
std::vector<ServiceRecord> LoadServices(world::Db& db, std::string_view machine);

// The account a start name names ("DOMAIN\\name", ".\\name" for the machine's own), and the
// password hash it has now.
std::optional<world::Account> FindServiceAccount(world::Db& db, std::string_view machine,
                                                 std::string_view startName);
world::Blob AccountPasswordHash(world::Db& db, const world::Account& account);
bool IsLocalSystem(std::string_view startName);
bool DependentsRunning(world::Db& db, const ServiceRecord& record);
// Marks the record stopped, as after its process ended with the given code.
void MarkStopped(world::Db& db, ServiceRecord& record, DWORD exitCode);
std::int64_t ThisProcessTicks();

// Creates the record; the id, or the Win32 code of the refusal in code.
std::int64_t CreateRecord(world::Db& db, const NewService& service, DWORD& code);

// Handles open on a record, in any process; a record marked for deletion goes when it is
// stopped and no live process holds a handle.
std::int64_t AddHandleRow(world::Db& db, std::int64_t serviceId);
void RemoveHandleRow(world::Db& db, std::int64_t handleRow);
void RemoveIfUnused(world::Db& db, std::int64_t serviceId);
void SweepDeleted(world::Db& db, std::string_view machine);

// The operations behind the published calls and the world tool; 0 or a Win32 code.
DWORD StartRecord(std::int64_t id, const std::vector<std::string>& arguments);
DWORD ControlRecord(std::int64_t id, DWORD control, bool fromSystem, SERVICE_STATUS& status);
DWORD QueryRecord(std::int64_t id, SERVICE_STATUS& status);
DWORD DeleteRecord(std::int64_t id);

// The dispatcher's side of the channel.
struct PendingControl {
    std::int64_t id = 0;
    DWORD control = 0;
};
// Marks the generation connected and returns its start arguments; nullopt if this process is
// not the one the manager started for that generation.
std::optional<std::vector<std::string>> ConnectDispatcher(world::Db& db, std::int64_t serviceId,
                                                          std::int64_t generation);
bool HasPendingControl(world::Db& db, std::int64_t serviceId, std::int64_t generation);
// Takes the oldest queued control for delivery; FinishControl answers it.
std::optional<PendingControl> TakeControl(world::Db& db, std::int64_t serviceId,
                                          std::int64_t generation);
void FinishControl(world::Db& db, std::int64_t controlId, DWORD result);
void ReportStatus(world::Db& db, std::int64_t serviceId, std::int64_t generation,
                  const SERVICE_STATUS& status);

ServiceInfo ToInfo(const ServiceRecord& record);

}  // namespace vl::win32::services
