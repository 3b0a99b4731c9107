// The installation steps in the server's service control manager and registry: the service and
// its parameters, its event-log source and the uninstall entry.
#include "provision_names.h"
#include "provision_server.h"

#include <library/directory_names.h>
#include <library/error_text.h>
#include <library/registry_key.h>
#include <win32/errors.h>
#include <win32/last_error.h>
#include <win32/service.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <thread>

namespace vl::vlworld {

namespace {

using namespace provision;

// The error text prints this count followed by the word seconds, so the unit has to stay seconds:
// 120 gives "120 seconds", while the same time held as minutes would print "2 seconds".
constexpr auto kStopWait = std::chrono::seconds(120);
constexpr auto kStopPoll = std::chrono::milliseconds(200);

// Lets unique_ptr close the handles on whichever return a step takes. unique_ptr calls it for
// non-null handles only, so a failed open needs no special care.
struct ServiceHandleCloser {
    void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
using ServiceHandle = std::unique_ptr<SC_HANDLE__, ServiceHandleCloser>;

std::string Quoted(const char* displayName) {
    return std::string("the service \"") + displayName + "\"";
}

// Reads the calling thread's last error, so it must run before another system call replaces the
// code. Inside a Fail argument that holds: the text is built before the step returns, and the
// step's handles close only after that.
std::string SystemText() {
    return library::Win32ErrorText(GetLastError());
}

// The write right is what lets InstallService create a service through this handle. A failed open
// gives an empty handle, which both callers test before use.
ServiceHandle OpenManager(const std::string& server) {
    return ServiceHandle(
        OpenSCManager(server.c_str(), SERVICES_ACTIVE_DATABASE, GENERIC_READ | GENERIC_WRITE));
}

// The return value says whether the query worked, and only then does stopped hold an answer. On
// failure stopped keeps its former value.
bool IsStopped(SC_HANDLE service, bool& stopped) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status))
        return false;
    stopped = status.dwCurrentState == SERVICE_STOPPED;
    return true;
}

}  // namespace

// A service that runs gets the stop control, and its stop is waited for before the deletion:
// the new service of the same name can only be created once the old one is gone.
bool ServerProvisioning::StopAndRemoveService() {
    ServiceHandle manager = OpenManager(m_request.server);
    if (!manager)
        return Fail("Could not access the service manager.\n" + SystemText());
    // Full access covers the three uses below: query, stop and delete. Declared after the manager,
    // this handle closes before it.
    ServiceHandle service(OpenService(manager.get(), kServiceName, SERVICE_ALL_ACCESS));
    if (!service) {
        // On a server without the service there is nothing to do, which counts as success, so a
        // first installation passes this step. Other open errors end the run.
        if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) {
            Done() << "Service " << kServiceName << ": none to remove\n";
            return true;
        }
        return Fail("Could not access " + Quoted(kServiceDisplayName) + ".\n" + SystemText());
    }
    bool stopped = false;
    if (!IsStopped(service.get(), stopped))
        return Fail("Could not query the status of " + Quoted(kServiceDisplayName) + ".\n" +
                    SystemText());
    // Kept apart because the wait below changes stopped, and the progress line still has to tell
    // whether the service had to be stopped.
    bool wasRunning = !stopped;
    if (wasRunning) {
        SERVICE_STATUS status{};
        // Whatever state is not SERVICE_STOPPED leads here, a paused service included. If the
        // control is refused, the step ends and the service is not deleted.
        if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &status))
            return Fail("Could not stop " + Quoted(kServiceDisplayName) + "\n" + SystemText());
        auto deadline = std::chrono::steady_clock::now() + kStopWait;
        // The query stands before the clock in the condition, so a service that stops during the
        // last sleep is still seen as stopped. With a poll each 200 ms, 120 seconds allow about
        // 600 queries. The steady clock keeps the limit unaffected by changes of the system time.
        while (IsStopped(service.get(), stopped) && !stopped &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(kStopPoll);
        if (!stopped)
            return Fail(std::string("The earlier service \"") + kServiceDisplayName +
                        "\" did not stop within " + std::to_string(kStopWait.count()) +
                        " seconds; it is left in place.");
    }
    // Windows only marks the service here and drops its entry once the last open handle to it is
    // closed. This step's own handle closes on return, before InstallService asks for the same
    // name.
    if (!DeleteService(service.get()))
        return Fail("Could not remove " + Quoted(kServiceDisplayName) + "\n" + SystemText());
    Done() << "Service " << kServiceName << ": " << (wasRunning ? "stopped and " : "")
           << "removed the earlier one\n";
    return true;
}

// Creates the service first and then writes its Parameters key, without starting the service. If
// the registry step fails, the new service stays behind, and the next run removes it in
// StopAndRemoveService.
bool ServerProvisioning::InstallService() {
    ServiceHandle manager = OpenManager(m_request.server);
    if (!manager)
        return Fail("Could not access the service manager.\n" + SystemText());
    // ProductFolder ends in a backslash, so the name is simply appended. For a server EX1 the path
    // begins with \\EX1\ADD-INS\VLADMIN\i386\, which is the folder CopyShareFiles fills.
    std::string program = ProductFolder() + kServiceProgram;
    // A list of one service name: the name, then the empty name that ends the list.
    std::string dependencies = std::string(kServiceDependency) + '\0' + '\0';
    // The two null arguments leave out a load-order group and its tag, so the start order rests on
    // the dependency alone. The system reads the dependency list up to its empty name, past the
    // first terminator.
    ServiceHandle service(CreateService(manager.get(), kServiceName, kServiceDisplayName,
                                        SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                        SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, program.c_str(),
                                        nullptr, nullptr, dependencies.c_str(),
                                        m_request.account.c_str(), m_request.password.c_str()));
    if (!service)
        return Fail(std::string("Could not create the service ") + kServiceDisplayName + "\n" +
                    SystemText());
    // The service builds its mailbox agent's profile from these values.
    const std::string names[] = {"CommonName", "HomeDSA", "ObjectGUID", "ProductGUID", "SiteDN"};
    // Values pair with names by position, so both lists must change together: the second value,
    // the server name, becomes HomeDSA, and the last, the site's directory name, becomes SiteDN.
    const std::string values[] = {library::MakeRecipientPath(kServiceName), m_request.server,
                                  kObjectGuid, kProductGuid, SiteDn()};
    if (!WriteRegistryValues(library::ServiceKeyPath(kServiceName) + "\\Parameters", names, values))
        return false;
    Done() << "Service " << kServiceName << " \"" << kServiceDisplayName << "\": " << program
           << " as " << m_request.account << ", automatic start after " << kServiceDependency
           << ", with its Parameters\n";
    return true;
}

// REG_SZ values below HKEY_LOCAL_MACHINE of the server, written in the order given.
bool ServerProvisioning::WriteRegistryValues(const std::string& subKey,
                                             std::span<const std::string> names,
                                             std::span<const std::string> values) {
    library::CRegistryKey key;
    // A failed Connect skips WriteValues, and Fail then takes its text from the same key object,
    // whichever of the two calls went wrong.
    return (key.Connect(m_request.server, HKEY_LOCAL_MACHINE) &&
            key.WriteValues(subKey, names, values)) ||
           Fail(key.GetErrorText());
}

// Registers the service program itself as the message file, so an event viewer looks up the texts
// of this source's events in that program on the share.
bool ServerProvisioning::InstallEventSource() {
    const std::string names[] = {"EventMessageFile"};
    const std::string values[] = {ProductFolder() + kServiceProgram};
    if (!WriteRegistryValues(
            std::string("System\\CurrentControlSet\\Services\\EventLog\\Application\\") +
                kServiceName,
            names, values))
        return false;
    Done() << "Event source " << kServiceName << ": " << values[0] << "\n";
    return true;
}

// Writes the two values that the Windows list of installed programs uses: the name it shows and
// the command it runs to uninstall. They go to the target server's registry, as
// WriteRegistryValues connects there.
bool ServerProvisioning::InstallUninstallEntry() {
    const std::string names[] = {"DisplayName", "UninstallString"};
    const std::string values[] = {kServiceDisplayName, ProductFolder() + kUninstallProgram};
    if (!WriteRegistryValues(
            std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
                kUninstallEntry,
            names, values))
        return false;
    Done() << "Uninstall entry \"" << kUninstallEntry << "\": " << values[1] << "\n";
    return true;
}

}  // namespace vl::vlworld
