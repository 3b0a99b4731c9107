// The frame of a program that runs one NT service in a process of its own: the service table,
// the service entry, the control handler, the status reports and the event-log reports.
#pragma once

#include "frame/event_log_writer.h"

#include <win32/eventlog.h>
#include <win32/service.h>
#include <win32/types.h>

#include <string>

namespace vl::service {

// One instance per process: the service entry and the control handler, which the service
// control manager calls without an object, reach it through a process-wide pointer.
class CNtService {
public:
    // The name is the service's and its event source's.
    explicit CNtService(std::string name);
    virtual ~CNtService();
    CNtService(const CNtService&) = delete;
    CNtService& operator=(const CNtService&) = delete;

    // Connects to the service control manager with this service as the table's one entry and
    // returns once the service has stopped. FALSE, with the last error (1063), when the manager
    // did not start this process.
    virtual bool StartDispatcher();
    // The service's work; returns when the service is to stop. A Run that has more to do once
    // it is stopping reports SERVICE_STOP_PENDING itself, with checkpoints while it waits.
    virtual void Run() = 0;
    // TRUE when the service can run.
    virtual bool Initialize() = 0;
    virtual void OnStop() = 0;
    virtual void OnShutdown() = 0;
    // Runs after Run, and also after a failed Initialize.
    virtual void Cleanup() = 0;
    virtual void OnInterrogate();
    virtual void OnPause();
    virtual void OnContinue();
    // Control codes 128 and above.
    virtual DWORD OnUserControl(DWORD control);

    // The service entry, on the thread the manager creates for it; the arguments are not used.
    static void ServiceMain(DWORD argc, LPSTR* argv);
    // The control handler, on the dispatcher's thread. It reports no status itself: the
    // operations it calls only signal the service thread.
    static void ControlHandler(DWORD control);

    // Reports a new current state, with a fresh checkpoint and the state's wait hint.
    void SetState(DWORD state);
    // Reports progress of a pending state.
    void CheckPoint();
    // Reports one event under the service's source; see EventLogWriter::Write.
    void LogEvent(WORD type, DWORD eventId, std::string text1 = {}, std::string text2 = {},
                  std::string text3 = {});

    const std::string& GetName() const { return m_name; }
    // The status as last set; its Win32 exit code is the process's exit code.
    const SERVICE_STATUS& GetStatus() const { return m_status; }

private:
    void RunService();
    void ReportStatus();

    static CNtService* s_instance;

    const std::string m_name;
    SERVICE_STATUS_HANDLE m_statusHandle = nullptr;
    SERVICE_STATUS m_status{};  // written by the service thread only
    EventLogWriter m_eventLog;
};

}  // namespace vl::service
