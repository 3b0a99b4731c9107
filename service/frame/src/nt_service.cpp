// The NT service frame: the service entry runs Initialize, Run and Cleanup on the manager's
// thread and reports each state; the control handler passes the controls on.
#include "frame/nt_service.h"

#include <win32/errors.h>
#include <win32/last_error.h>

namespace vl::service {

namespace {

constexpr DWORD kPendingWaitHintMs = 5000;

// A failed start must not read as a clean stop when Initialize left no code behind.
constexpr DWORD kStartFailedWithoutCode = ERROR_INVALID_FUNCTION;

}  // namespace

CNtService* CNtService::s_instance = nullptr;

CNtService::CNtService(std::string name) : m_name(std::move(name)), m_eventLog(m_name) {
    m_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    m_status.dwCurrentState = SERVICE_STOPPED;
    m_status.dwControlsAccepted = SERVICE_ACCEPT_STOP;
    m_status.dwWin32ExitCode = 0;
    m_status.dwServiceSpecificExitCode = 0;
    m_status.dwCheckPoint = 0;
    m_status.dwWaitHint = kPendingWaitHintMs;
    s_instance = this;
}

CNtService::~CNtService() {
    if (s_instance == this)
        s_instance = nullptr;
}

bool CNtService::StartDispatcher() {
    // The table takes a writable name.
    std::string name = m_name;
    SERVICE_TABLE_ENTRY table[] = {{name.data(), &CNtService::ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcher(table) != FALSE;
}

void CNtService::OnInterrogate() {}

void CNtService::OnPause() {}

void CNtService::OnContinue() {}

DWORD CNtService::OnUserControl(DWORD) {
    return 0;
}

void CNtService::ServiceMain(DWORD, LPSTR*) {
    if (s_instance)
        s_instance->RunService();
}

void CNtService::RunService() {
    m_status.dwCurrentState = SERVICE_START_PENDING;
    m_statusHandle = RegisterServiceCtrlHandler(m_name.c_str(), &CNtService::ControlHandler);
    if (!m_statusHandle)
        return;
    SetState(SERVICE_START_PENDING);
    bool initialized = Initialize();
    DWORD lastError = GetLastError();
    if (initialized) {
        // A code left behind by a lookup that failed on the way is no exit code of a service
        // that runs.
        m_status.dwWin32ExitCode = 0;
        SetState(SERVICE_RUNNING);
        Run();
    } else {
        m_status.dwWin32ExitCode = lastError != 0 ? lastError : kStartFailedWithoutCode;
    }
    // The stopped state is reported once, after Cleanup: the manager lets the dispatcher return
    // on it, and main then destroys this object. A Run that already reported the stop as
    // pending keeps its checkpoint rising, since a checkpoint that falls back reads as a hang.
    if (m_status.dwCurrentState == SERVICE_STOP_PENDING)
        CheckPoint();
    else
        SetState(SERVICE_STOP_PENDING);
    Cleanup();
    SetState(SERVICE_STOPPED);
}

void CNtService::ControlHandler(DWORD control) {
    CNtService* service = s_instance;
    if (!service)
        return;
    switch (control) {
        case SERVICE_CONTROL_STOP:
            service->OnStop();
            break;
        case SERVICE_CONTROL_PAUSE:
            service->OnPause();
            break;
        case SERVICE_CONTROL_CONTINUE:
            service->OnContinue();
            break;
        case SERVICE_CONTROL_INTERROGATE:
            service->OnInterrogate();
            break;
        case SERVICE_CONTROL_SHUTDOWN:
            service->OnShutdown();
            break;
        default:
            // 0 and 6 to 127 are reserved for the system and mean nothing to a service.
            if (control >= 128)
                service->OnUserControl(control);
            break;
    }
}

void CNtService::SetState(DWORD state) {
    m_status.dwCheckPoint = 0;
    m_status.dwWaitHint =
        state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ? kPendingWaitHintMs : 0;
    m_status.dwCurrentState = state;
    ReportStatus();
}

void CNtService::CheckPoint() {
    ++m_status.dwCheckPoint;
    ReportStatus();
}

void CNtService::ReportStatus() {
    SetServiceStatus(m_statusHandle, &m_status);
}

void CNtService::LogEvent(WORD type, DWORD eventId, std::string text1, std::string text2,
                          std::string text3) {
    m_eventLog.Write(type, eventId, {std::move(text1), std::move(text2), std::move(text3)});
}

}  // namespace vl::service
