// The steps of a service program's main, around the dispatcher that runs the service.
#include "frame/service_process.h"

#include <library/error_text.h>
#include <win32/errors.h>
#include <win32/handles.h>
#include <win32/last_error.h>
#include <win32/sync.h>

namespace vl::service {

HANDLE WorkStartEvent = nullptr;
HANDLE WorkStopEvent = nullptr;
HANDLE WorkDoneEvent = nullptr;

namespace {

// The worker has nothing left to do once the service has stopped; this only bounds the wait
// for a worker that is stuck.
constexpr DWORD kWorkerEndWaitMs = 5000;

// The events, in the order they are created and closed.
HANDLE* const kWorkEvents[] = {&WorkStartEvent, &WorkStopEvent, &WorkDoneEvent};

// 0 when all three exist, else the code of the first that could not be created.
DWORD CreateWorkEvents() {
    DWORD failure = ERROR_SUCCESS;
    for (HANDLE* event : kWorkEvents) {
        *event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        if (!*event && failure == ERROR_SUCCESS)
            failure = GetLastError();
    }
    return failure;
}

void CloseWorkEvents() {
    for (HANDLE* event : kWorkEvents) {
        if (*event)
            CloseHandle(*event);
        *event = nullptr;
    }
}

// Both the run loop and a failed initialisation have ended the worker before the service
// stops. When the dispatcher never ran the service, nobody has; the worker must not outlive
// the events and the service object it uses.
void EndWorker(HANDLE worker) {
    if (!worker)
        return;
    SetEvent(WorkStopEvent);
    if (WaitForSingleObject(WorkDoneEvent, kWorkerEndWaitMs) == WAIT_OBJECT_0)
        WaitForSingleObject(worker, kWorkerEndWaitMs);
    CloseHandle(worker);
}

}  // namespace

DWORD RunServiceProcess(CNtService& service, LPTHREAD_START_ROUTINE workerThread,
                        LPVOID workerParameter, bool& threadStarted,
                        std::string& initializationError) {
    threadStarted = false;
    HANDLE worker = nullptr;
    if (DWORD failure = CreateWorkEvents(); failure != ERROR_SUCCESS) {
        initializationError =
            "Could not initialize main service events.\n" + library::Win32ErrorText(failure);
    } else {
        DWORD threadId = 0;
        worker = CreateThread(nullptr, 0, workerThread, workerParameter, 0, &threadId);
        if (worker)
            threadStarted = true;
        else
            initializationError = "Could not initialize a main service thread.\n" +
                                  library::Win32ErrorText(GetLastError());
    }
    // A failure so far is the service's to report, from Initialize, once it can log.
    DWORD exitCode =
        service.StartDispatcher() ? service.GetStatus().dwWin32ExitCode : GetLastError();
    EndWorker(worker);
    CloseWorkEvents();
    return exitCode;
}

}  // namespace vl::service
