// The one object of the service program: the NT service and, at the same time, the mailbox agent
// whose callbacks it answers. It starts the service up to watching its Inbox, runs the Inbox
// passes, publishes the forms on its worker thread, follows the settings record and stops.
#pragma once

#include "service/directory_object.h"
#include "service/mailbox_agent.h"

#include <frame/nt_service.h>
#include <language/language_set.h>
#include <library/environment.h>
#include <library/service_settings.h>
#include <mapi/mapi.h>
#include <win32/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class CLanguageStrings;

namespace vl::service {

// The service's name, also its event source and the alias of its mailbox agent.
inline constexpr const char* kServiceName = "KSVELLORA";
// Entries of the array that ReadFormProperties fills, one per request property 0x6800 + k.
inline constexpr ULONG kFormPropertyCount = 41;

class CRequestService : public CNtService, public CMailboxAgent {
public:
    // Who authorizes the change at hand: the configured authorizer or the requester's manager.
    struct Authorizer {
        std::string displayName;
        std::string address;
        std::string addressType;
    };

    CRequestService();
    // Logs off first: the settings callback may run on the poll thread until then, and it
    // uses this object's members.
    ~CRequestService() override;

    // ---- the service's life, on the service thread ----------------------------------------
    bool Initialize() override;
    void Run() override;
    // Stop and shutdown only signal the stop event; the run loop sees it at its next wait.
    void OnStop() override;
    void OnShutdown() override;
    // After Run, and after a failed Initialize.
    void Cleanup() override;

    // Steps of Initialize: the share folder and the site from the site file, then the
    // language tables (whose problems are only logged).
    bool ReadConfiguration();
    void LoadLanguages();

    // The worker thread's procedure; the parameter is the service object. Publishes the forms
    // each time WorkStartEvent is signalled and ends on WorkStopEvent with WorkDoneEvent.
    static DWORD WorkerThread(LPVOID parameter);
    // Publishes the user form and then the authorization form; a failure stops the service.
    bool PublishForms();

    // Set by main before the dispatcher starts the service.
    bool m_threadStarted = false;
    std::string m_initializationError;

    // ---- what the request processing reads -------------------------------------------------
    // One complete copy of the stored settings record. The change mode of slot i is
    // changePermissions[i] - '0'.
    library::ServiceSettings GetSettings() const;
    Authorizer GetCurrentAuthorizer() const;
    void SetCurrentAuthorizer(Authorizer authorizer);

    const std::string& GetShareFolder() const { return m_shareFolder; }
    // How long the Inbox waits between passes when no new-mail notification comes; and how
    // often the settings record is polled. Fixed for the service; tests shorten them before
    // Initialize.
    void SetPollIntervals(DWORD inboxMs, DWORD settingsMs) {
        m_inboxPollInterval = inboxMs;
        m_settingsPollInterval = settingsMs;
    }

    // ---- request messages, processing and replies -----------------------------------------
    // Defined with the message handling in request_messages.cpp, request_processing.cpp and
    // replies.cpp. Every failure leaves its reason in this thread's error text.
    //
    // A message is handled with the one copy of the settings taken when it starts: the
    // settings callback may store a new record at any moment, and a reply must not contradict
    // what was done for the same message. A new record takes effect for the next message.

    // The service's OnMessage: dispatches a message by its class and site. The service never
    // keeps a message, so the flag is always set.
    bool ProcessMessage(LPMESSAGE message, bool& deleteMessage);
    // Fills properties[0..40] (tags 0x6800001E to 0x6828001E) from the message.
    bool ReadFormProperties(LPMESSAGE message, FormProperty* properties);
    bool ProcessRequestForm(const library::ServiceSettings& settings, LPMESSAGE message);
    bool ProcessAuthorizationForm(const library::ServiceSettings& settings, LPMESSAGE message);

    // Sorts the present changes into the three lists and clears the present flag of each
    // rejected one.
    void ComposeChangeLists(const library::ServiceSettings& settings, const CLanguageStrings& table,
                            FormProperty* properties, std::string& rejected, std::string& found,
                            std::string& modified);
    // Sets the current authorizer: the configured one, or the requester's manager.
    void FindAuthorizer(const library::ServiceSettings& settings, const std::string& requesterDn);
    bool ApplyChanges(const FormProperty* properties);

    // error is a copy of the failure text of the step before, empty when it succeeded.
    bool ReplyToRequest(const library::ServiceSettings& settings, const CLanguageStrings& table,
                        const std::string& displayName, const std::string& address,
                        const std::string& givenName, const std::string& surname,
                        const std::string& rejected, const std::string& found, std::string error,
                        const std::string& modified);
    bool ReplyToAuthorization(const CLanguageStrings& table, const std::string& displayName,
                              const std::string& address, const std::string& givenName,
                              const std::string& surname, const std::string& rejected,
                              const std::string& accepted, std::string error,
                              const std::string& modified, const std::string& comments);
    std::string ComposeReplyBody(const library::ServiceSettings& settings,
                                 const CLanguageStrings& table, bool answered,
                                 const std::string& name, const std::string& rejected,
                                 const std::string& found, const std::string& modified);
    std::string CommitText(const CLanguageStrings& table, const std::string& error);
    bool SendMail(const std::string& displayName, const std::string& address,
                  const std::string& subject, const std::string& body, LONG importance);
    bool SendAuthorizationForm(const library::ServiceSettings& settings,
                               const CLanguageStrings& table, FormProperty* properties);

    // ---- end of the message handling's block -----------------------------------------------

protected:
    // Runs on MAPI's notification thread: only signals the new-mail event.
    void OnNewMail() override;
    bool OnMessage(LPMESSAGE message, bool& deleteMessage) override;
    void OnMessageError() override;
    // The settings record: checked, stored, and followed by a republication when it changed
    // while the service runs. The first call comes during the subscription on the service
    // thread, later ones from the kit's poll thread. Frees the array.
    void OnConfigurationChanged(ULONG valueCount, LPSPropValue values) override;
    void OnCheckpoint() override;
    void OnFatalError(const std::string& text) override;

private:
    // The end of a failed Initialize: the stop event, event 101 unless the reason was already
    // reported, and the worker ended.
    bool FailInitialize(bool logged = false);
    // Waits for WorkDoneEvent, reporting progress meanwhile, since the worker may be inside an
    // installation on the shared session; nothing is waited for when there is no worker.
    void AwaitWorker();
    // Stores the record; true when it differs from the stored one.
    bool StoreSettings(const library::ServiceSettings& settings);
    void ReportInvalidSettings();

    std::string m_shareFolder;
    HANDLE m_stopEvent = nullptr;
    HANDLE m_newMailEvent = nullptr;
    library::CEnvironment m_environment;
    CDirectoryObject m_directoryObject;
    CLanguageSet m_languages;
    // The languages whose files were read at the start, in table order; written before the
    // worker first publishes.
    std::vector<std::string> m_startLanguages;

    // Read by the poll thread while the service thread initialises.
    std::atomic<bool> m_initializing{true};
    // Set when the first settings record was invalid (event 103 said so).
    std::atomic<bool> m_invalidSettings{false};
    // Set by the worker, read by Cleanup on the service thread.
    std::atomic<bool> m_formsInstalled{false};

    // The settings and the current authorizer are written by one thread while others read
    // them; readers take a copy under the lock.
    mutable std::mutex m_settingsMutex;
    library::ServiceSettings m_settings;
    Authorizer m_currentAuthorizer;

    DWORD m_inboxPollInterval = 900000;
    DWORD m_settingsPollInterval = 60000;
};

}  // namespace vl::service
