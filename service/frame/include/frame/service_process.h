// The process of a service program: the events its service thread and its worker thread meet
// by, and the steps of its main.
#pragma once

#include "frame/nt_service.h"

#include <win32/thread.h>
#include <win32/types.h>

#include <string>

namespace vl::service {

// Manual-reset, unnamed and not signalled when created: the worker is to start its work, the
// worker is to end, the worker has ended. They exist while RunServiceProcess runs the
// dispatcher; null otherwise and when they could not be created.
extern HANDLE WorkStartEvent;
extern HANDLE WorkStopEvent;
extern HANDLE WorkDoneEvent;

// The main of a service program: creates the three events, starts workerThread with
// workerParameter (the service object, as workerThread expects it), runs the service's
// dispatcher and closes the events again. threadStarted and initializationError belong to the
// service and are set before the dispatcher starts it, so that its Initialize can report why
// the events or the thread are missing. Returns the process's exit code: the status's Win32
// exit code, or the dispatcher's error when the manager did not start this process.
DWORD RunServiceProcess(CNtService& service, LPTHREAD_START_ROUTINE workerThread,
                        LPVOID workerParameter, bool& threadStarted,
                        std::string& initializationError);

}  // namespace vl::service
