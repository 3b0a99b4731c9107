// The service's life: its start up to watching the Inbox, the run loop, the stop and clean-up,
// the worker thread that publishes the forms, and the agent's callbacks.
#include "service/request_service.h"

#include <frame/service_process.h>
#include <library/error_text.h>
#include <mfc/file_exception.h>
#include <mfc/stdio_file.h>
#include <mfc/win_app.h>
#include <win32/errors.h>
#include <win32/eventlog.h>
#include <win32/handles.h>
#include <win32/last_error.h>
#include <win32/service.h>
#include <win32/sync.h>
#include <win32/system.h>

namespace vl::service {

namespace {

// Progress is reported this often while waiting, inside the frame's wait hint.
constexpr DWORD kProgressMs = 2000;
constexpr const char* kSettingsSection = "VLDATA";
constexpr const char* kUserFormClass = "IPM.VLUForm";
constexpr const char* kAuthorizationFormClass = "IPM.VLAForm";

}  // namespace

CRequestService::CRequestService() : CNtService(kServiceName) {
    m_settings.changePermissions.assign(library::kChangePermissionCount, '1');
}

CRequestService::~CRequestService() {
    Logoff();
}

// ---- start ---------------------------------------------------------------------------------

bool CRequestService::Initialize() {
    if (!m_threadStarted) {
        SetErrorText(m_initializationError);
        return FailInitialize();
    }
    // The code is taken at the failing creation: a later one that succeeds clears it.
    DWORD eventFailure = ERROR_SUCCESS;
    for (HANDLE* event : {&m_stopEvent, &m_newMailEvent}) {
        *event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        if (!*event && eventFailure == ERROR_SUCCESS)
            eventFailure = GetLastError();
    }
    if (!m_stopEvent || !m_newMailEvent) {
        SetErrorText("Could not initialize service events.\n" +
                     library::Win32ErrorText(eventFailure));
        return FailInitialize();
    }
    if (!ReadConfiguration())
        return FailInitialize();

    if (!m_environment.InitializeMapi(true)) {
        SetErrorText(m_environment.GetErrorText());
        return FailInitialize();
    }
    CheckPoint();
    if (!m_environment.InitializeDapi(m_directoryObject.GetServerName(),
                                      m_directoryObject.GetSiteDN())) {
        SetErrorText(m_environment.GetErrorText());
        return FailInitialize();
    }
    m_directoryObject.SetDapiSession(m_environment.GetDapiSession());
    CheckPoint();
    if (!m_directoryObject.LocateServer(m_directoryObject.GetServerName())) {
        SetErrorText(m_directoryObject.GetErrorText());
        return FailInitialize();
    }
    CheckPoint();
    if (!m_directoryObject.LoadCustomAttributeNames()) {
        SetErrorText(m_directoryObject.GetErrorText());
        return FailInitialize();
    }

    std::string profile = "KS Vellora (" + m_directoryObject.GetSiteName() + ")";
    // A first failure is retried at once and not reported.
    if (!Logon(kServiceName, profile) && !Logon(kServiceName, profile))
        return FailInitialize();
    // The first settings record arrives during this call.
    if (!AdviseConfiguration(kSettingsSection, m_settingsPollInterval))
        return FailInitialize();
    // Event 103 has said why; nothing is published with settings the service never got.
    if (m_invalidSettings)
        return FailInitialize(true);
    m_initializing = false;
    if (!OpenFolders())
        return FailInitialize();

    LogEvent(EVENTLOG_INFORMATION_TYPE, 100);
    SetEvent(WorkStartEvent);
    return true;
}

bool CRequestService::FailInitialize(bool logged) {
    if (m_stopEvent)
        SetEvent(m_stopEvent);
    if (!logged)
        LogEvent(EVENTLOG_ERROR_TYPE, 101, GetErrorText());
    SetEvent(WorkStopEvent);
    AwaitWorker();
    return false;
}

void CRequestService::AwaitWorker() {
    if (!m_threadStarted || !WorkDoneEvent)
        return;
    // A worker still inside an installation uses the session that the stop is about to
    // close, so it is waited for to the end rather than pulled from under it.
    while (WaitForSingleObject(WorkDoneEvent, kProgressMs) == WAIT_TIMEOUT)
        CheckPoint();
}

bool CRequestService::ReadConfiguration() {
    char name[256] = {};
    DWORD size = sizeof(name);
    if (!GetComputerName(name, &size)) {
        SetErrorText("Could not retrieve the server name that Vellora is running on.\n" +
                     library::Win32ErrorText(GetLastError()));
        return false;
    }
    m_shareFolder = std::string("\\\\") + name + "\\ADD-INS\\VLADMIN\\i386\\";
    m_directoryObject.SetServerName(name);

    std::string siteFile = m_shareFolder + "VELLORA.DAT";
    CString line;
    CFileException error;
    CStdioFile file;
    if (!file.Open(siteFile.c_str(), CFile::modeRead | CFile::typeText, &error)) {
        SetErrorText("Could not read the file: " + siteFile + "\n" +
                     library::Win32ErrorText(static_cast<DWORD>(error.m_lOsError)));
        return false;
    }
    try {
        // An empty file gives an empty line, which has no "/ou=" below.
        file.ReadString(line);
    } catch (CFileException* readError) {
        SetErrorText("Could not read the file: " + siteFile + "\n" +
                     library::Win32ErrorText(static_cast<DWORD>(readError->m_lOsError)));
        readError->Delete();
        return false;
    }
    file.Close();
    std::string siteDn = line;
    m_directoryObject.SetSiteDN(siteDn);
    std::size_t ou = siteDn.find("/ou=");
    if (ou == std::string::npos) {
        SetErrorText("Vellora found incorrect site DN information.\n" +
                     library::SupportContactText());
        return false;
    }
    m_directoryObject.SetSiteName(siteDn.substr(ou + 4));
    CheckPoint();
    LoadLanguages();
    return true;
}

void CRequestService::LoadLanguages() {
    // The profile functions read the language files through an application object.
    CWinApp app;
    for (int index = 0; index < CLanguageSet::kLanguageCount; ++index) {
        CString missing = m_languages.LoadLanguage(m_shareFolder, index, app);
        if (!missing.IsEmpty())
            LogEvent(EVENTLOG_WARNING_TYPE, 106, missing);
    }
    for (int position = 0; position < m_languages.GetStringsCount(); ++position)
        m_startLanguages.emplace_back(m_languages.GetStringsLanguageName(position));
    if (m_startLanguages.empty())
        LogEvent(EVENTLOG_WARNING_TYPE, 106,
                 "The file ENGLISH.INI was not found.  Default values will be used.");
    m_languages.EnsureEnglish();
}

// ---- running and stopping ------------------------------------------------------------------

void CRequestService::Run() {
    DWORD timeout = 0;
    for (;;) {
        HANDLE events[] = {m_stopEvent, m_newMailEvent};
        DWORD result = WaitForMultipleObjects(2, events, FALSE, timeout);
        timeout = m_inboxPollInterval;
        if (result != WAIT_OBJECT_0 + 1 && result != WAIT_TIMEOUT)
            break;
        ResetEvent(m_newMailEvent);
        ProcessInbox();
    }
    // The service is stopping from here on: the worker may take a while to end, and the
    // manager must see progress rather than a service that still runs.
    SetState(SERVICE_STOP_PENDING);
    SetEvent(WorkStopEvent);
    AwaitWorker();
    // The plain classes are those of an installation without a site.
    if (RemoveForm(kUserFormClass) && RemoveForm(kAuthorizationFormClass))
        LogEvent(EVENTLOG_INFORMATION_TYPE, 104);
    else
        LogEvent(EVENTLOG_ERROR_TYPE, 105, GetErrorText());
}

void CRequestService::OnStop() {
    if (m_stopEvent)
        SetEvent(m_stopEvent);
}

void CRequestService::OnShutdown() {
    OnStop();
}

void CRequestService::Cleanup() {
    if (m_formsInstalled) {
        const std::string& site = m_directoryObject.GetSiteName();
        RemoveForm(kUserFormClass + site);
        RemoveForm(kAuthorizationFormClass + site);
    }
    // Ends the settings notification too, before any member the callback uses goes.
    Logoff();
    for (HANDLE* event : {&m_stopEvent, &m_newMailEvent}) {
        if (*event)
            CloseHandle(*event);
        *event = nullptr;
    }
}

// ---- the worker ----------------------------------------------------------------------------

DWORD CRequestService::WorkerThread(LPVOID parameter) {
    auto* service = static_cast<CRequestService*>(parameter);
    for (;;) {
        HANDLE events[] = {WorkStartEvent, WorkStopEvent};
        // The lowest signalled index wins, so a start pending beside the stop still runs.
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0)
            break;
        ResetEvent(WorkStartEvent);
        service->PublishForms();
    }
    SetEvent(WorkDoneEvent);
    return 0;
}

// ---- the agent's callbacks -----------------------------------------------------------------

void CRequestService::OnNewMail() {
    if (m_newMailEvent)
        SetEvent(m_newMailEvent);
}

bool CRequestService::OnMessage(LPMESSAGE message, bool& deleteMessage) {
    return ProcessMessage(message, deleteMessage);
}

void CRequestService::OnMessageError() {
    LogEvent(EVENTLOG_WARNING_TYPE, 102, GetErrorText());
}

void CRequestService::OnFatalError(const std::string& text) {
    LogEvent(EVENTLOG_ERROR_TYPE, 101, text);
}

void CRequestService::OnCheckpoint() {
    CheckPoint();
}

// ---- shared state --------------------------------------------------------------------------

library::ServiceSettings CRequestService::GetSettings() const {
    std::lock_guard lock(m_settingsMutex);
    return m_settings;
}

CRequestService::Authorizer CRequestService::GetCurrentAuthorizer() const {
    std::lock_guard lock(m_settingsMutex);
    return m_currentAuthorizer;
}

void CRequestService::SetCurrentAuthorizer(Authorizer authorizer) {
    std::lock_guard lock(m_settingsMutex);
    m_currentAuthorizer = std::move(authorizer);
}

}  // namespace vl::service
