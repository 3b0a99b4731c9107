// A service built on the frame for the frame's tests, run by the world's service control
// manager as "KSVELLORA". Its process arguments choose what it does; it appends what happens
// to report-KSVELLORA.txt in the world folder.
//   hold      Initialize waits for release-init, Cleanup for release-cleanup (world files)
//   fail=N    Initialize fails with the last error N
//   stopping  Run reports SERVICE_STOP_PENDING and two checkpoints once the stop has come
// Like the product's service, its Initialize fails with event 101 when main could not create
// the work events or the worker thread.
#include "frame/nt_service.h"
#include "frame/service_process.h"

#include <win32/errors.h>
#include <win32/handles.h>
#include <win32/last_error.h>
#include <win32/sync.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

using vl::service::WorkDoneEvent;
using vl::service::WorkStartEvent;
using vl::service::WorkStopEvent;

constexpr const char* kName = "KSVELLORA";

std::filesystem::path WorldFile(const std::string& name) {
    const char* world = std::getenv("VL_WORLD");
    return std::filesystem::path(world ? world : ".") / name;
}

void Note(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::ofstream(WorldFile(std::string("report-") + kName + ".txt"), std::ios::app)
        << line << "\n";
}

void AwaitRelease(const std::string& what) {
    while (!std::filesystem::exists(WorldFile("release-" + what)))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

class FrameTestService : public vl::service::CNtService {
public:
    FrameTestService(bool hold, std::optional<DWORD> failure, bool stopping)
        : CNtService(kName), m_hold(hold), m_failure(failure), m_stopping(stopping) {}

    bool Initialize() override {
        Note("initialize");
        if (!m_threadStarted) {
            LogEvent(EVENTLOG_ERROR_TYPE, 101, m_initializationError);
            return false;
        }
        m_stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        CheckPoint();
        CheckPoint();
        if (m_hold)
            AwaitRelease("init");
        if (m_failure) {
            EndWorker();
            SetLastError(*m_failure);
            return false;
        }
        SetEvent(WorkStartEvent);
        // A lookup that failed on the way leaves its code behind.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return true;
    }

    void Run() override {
        Note("run");
        WaitForSingleObject(m_stopEvent, INFINITE);
        if (m_stopping) {
            SetState(SERVICE_STOP_PENDING);
            CheckPoint();
            CheckPoint();
        }
        EndWorker();
    }

    void OnStop() override {
        Note("stop");
        SetEvent(m_stopEvent);
    }

    void OnShutdown() override { OnStop(); }

    void Cleanup() override {
        if (m_hold)
            AwaitRelease("cleanup");
        if (m_stopEvent)
            CloseHandle(m_stopEvent);
        m_stopEvent = nullptr;
        Note("cleanup");
    }

    DWORD OnUserControl(DWORD control) override {
        Note("user control " + std::to_string(control));
        return 0;
    }

    static DWORD WorkerThread(LPVOID parameter) {
        auto* service = static_cast<FrameTestService*>(parameter);
        Note(std::string("worker of ") + service->GetName());
        for (;;) {
            HANDLE events[] = {WorkStartEvent, WorkStopEvent};
            if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0)
                break;
            ResetEvent(WorkStartEvent);
            Note("worker start");
        }
        Note("worker done");
        SetEvent(WorkDoneEvent);
        return 0;
    }

    bool m_threadStarted = false;
    std::string m_initializationError;

private:
    static void EndWorker() {
        SetEvent(WorkStopEvent);
        WaitForSingleObject(WorkDoneEvent, 60000);
    }

    const bool m_hold;
    const std::optional<DWORD> m_failure;
    const bool m_stopping;
    HANDLE m_stopEvent = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    bool hold = false;
    bool stopping = false;
    std::optional<DWORD> failure;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "hold")
            hold = true;
        else if (argument == "stopping")
            stopping = true;
        else if (argument.rfind("fail=", 0) == 0)
            failure = static_cast<DWORD>(std::stoul(argument.substr(5)));
    }
    DWORD code;
    {
        FrameTestService service(hold, failure, stopping);
        code =
            vl::service::RunServiceProcess(service, &FrameTestService::WorkerThread, &service,
                                           service.m_threadStarted, service.m_initializationError);
        Note("main returns " + std::to_string(code));
    }
    return static_cast<int>(code);
}
