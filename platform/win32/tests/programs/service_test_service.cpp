// A small service for the service manager's tests. Its start arguments choose what it does;
// it appends what it sees (arguments, identity, controls) to report-<name>.txt in the world.
//   hold        stay start-pending at checkpoint 1 until release-<name> exists in the world
//   pause       accept pause and continue        shutdown   accept the shutdown control
//   fail=N      report SERVICE_STOPPED with exit code N instead of running
//   specific=N  stop with ERROR_SERVICE_SPECIFIC_ERROR and service code N
//   event       report an information event 1 with the account as its string
#include "win32/errors.h"
#include "win32/eventlog.h"
#include "win32/last_error.h"
#include "win32/service.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
// Kept between reports, so a field set once, such as the service type or the exit code, goes out
// again with later states. main reads the exit code from it at the end.
SERVICE_STATUS g_status{};
std::string g_name;
std::string g_processArguments;
std::mutex g_mutex;
std::condition_variable g_stopped;
// Guarded by g_mutex. It stays true once set, so a stop that arrives before ServiceMain waits is
// not lost.
bool g_stopRequested = false;

std::filesystem::path WorldFile(const std::string& prefix) {
    const char* world = std::getenv("VL_WORLD");
    // With g_name "Alpha" the prefix "report-" gives report-Alpha.txt, so g_name must be set
    // before the first Note.
    return std::filesystem::path(world ? world : ".") / (prefix + g_name + ".txt");
}

void Note(const std::string& line) {
    // Handler and ServiceMain both write notes, and the lock keeps their lines whole. The mutex is
    // not recursive, so a caller must not hold it.
    std::lock_guard lock(g_mutex);
    std::ofstream(WorldFile("report-"), std::ios::app) << line << "\n";
}

void Report(DWORD state, DWORD checkpoint = 0, DWORD waitHint = 0) {
    g_status.dwCurrentState = state;
    g_status.dwCheckPoint = checkpoint;
    g_status.dwWaitHint = waitHint;
    if (!SetServiceStatus(g_statusHandle, &g_status))
        Note("SetServiceStatus failed " + std::to_string(GetLastError()));
}

void Handler(DWORD control) {
    // Noted before the switch, because Note takes the same mutex as the stop case.
    Note("control " + std::to_string(control));
    switch (control) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN: {
            std::lock_guard lock(g_mutex);
            g_stopRequested = true;
            g_stopped.notify_all();
            break;
        }
        case SERVICE_CONTROL_PAUSE:
            Report(SERVICE_PAUSED);
            break;
        case SERVICE_CONTROL_CONTINUE:
            Report(SERVICE_RUNNING);
            break;
        default:
            break;
    }
}

bool Option(DWORD argc, LPSTR* argv, const std::string& name, std::string* value = nullptr) {
    // Starts at 1 because argv[0] is the service's name.
    for (DWORD i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == name)
            return true;
        // A search that may match only at position 0 is a prefix test: "fail=5" with the name
        // "fail" stores "5".
        if (value && argument.rfind(name + "=", 0) == 0) {
            *value = argument.substr(name.size() + 1);
            return true;
        }
    }
    return false;
}

void ServiceMain(DWORD argc, LPSTR* argv) {
    g_name = argv[0];
    std::string line = "main";
    for (DWORD i = 0; i < argc; ++i)
        line += std::string(i == 0 ? " " : "|") + argv[i];
    Note(line);
    Note("process" + g_processArguments);
    const char* machine = std::getenv("VL_MACHINE");
    const char* user = std::getenv("VL_USER");
    Note(std::string("machine ") + (machine ? machine : ""));
    Note(std::string("user ") + (user ? user : ""));

    g_statusHandle = RegisterServiceCtrlHandler(argv[0], Handler);
    if (!g_statusHandle)
        return;
    g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    // Sent before the hold, so a test can find the service start-pending at checkpoint 1 for as
    // long as it likes.
    Report(SERVICE_START_PENDING, 1, 3000);
    if (Option(argc, argv, "hold"))
        while (!std::filesystem::exists(WorldFile("release-")))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Report(SERVICE_START_PENDING, 2, 3000);
    std::string value;
    if (Option(argc, argv, "fail", &value)) {
        // Set before the report that carries it. The service then stops without having been
        // running, and main returns the same number.
        g_status.dwWin32ExitCode = static_cast<DWORD>(std::stoul(value));
        Report(SERVICE_STOPPED);
        return;
    }
    if (Option(argc, argv, "event")) {
        HANDLE source = RegisterEventSource(nullptr, g_name.c_str());
        LPCSTR strings[] = {user ? user : ""};
        ReportEvent(source, EVENTLOG_INFORMATION_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr);
        DeregisterEventSource(source);
    }
    // Until here the mask is zero, so no stop, pause or shutdown is accepted while starting.
    // Handler's own reports repeat the mask built here.
    g_status.dwControlsAccepted = SERVICE_ACCEPT_STOP;
    if (Option(argc, argv, "pause"))
        g_status.dwControlsAccepted |= SERVICE_ACCEPT_PAUSE_CONTINUE;
    if (Option(argc, argv, "shutdown"))
        g_status.dwControlsAccepted |= SERVICE_ACCEPT_SHUTDOWN;
    Report(SERVICE_RUNNING);
    {
        std::unique_lock lock(g_mutex);
        // The condition is tested before the first wait and after each wake-up, so an early stop
        // or a spurious wake-up does no harm.
        g_stopped.wait(lock, [] { return g_stopRequested; });
    }
    g_status.dwControlsAccepted = 0;
    Report(SERVICE_STOP_PENDING, 1, 1000);
    if (Option(argc, argv, "specific", &value)) {
        // The service's own code counts only when the Win32 code has this value, so both are set
        // before the final report.
        g_status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
        g_status.dwServiceSpecificExitCode = static_cast<DWORD>(std::stoul(value));
    }
    Report(SERVICE_STOPPED);
}

}  // namespace

int main(int argc, char** argv) {
    // Collected before the dispatcher starts, since ServiceMain notes them.
    for (int i = 1; i < argc; ++i)
        g_processArguments += std::string(" ") + argv[i];
    char name[] = "TestService";
    SERVICE_TABLE_ENTRY table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    // Returns only after the service has stopped, so the exit code read below is the final one.
    if (!StartServiceCtrlDispatcher(table)) {
        std::printf("dispatcher failed %u\n", static_cast<unsigned>(GetLastError()));
        return 1;
    }
    return static_cast<int>(g_status.dwWin32ExitCode);
}
