// The service's own messaging session: the logon to its mailbox-agent mailbox through a
// temporary profile, the Inbox walk, the new-mail and settings notifications, outgoing mail and
// the organization forms library. Whatever depends on a message's content goes to the owner
// through the virtual operations.
#pragma once

#include "service/form_publication.h"

#include <com/ptr.h>
#include <library/error_text.h>
#include <mapi/mapi.h>
#include <win32/types.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vl::edk {
class ConfigNotification;
}

namespace vl::service {

// One property that the owner wants from a message.
struct FormProperty {
    ULONG tag = 0;  // with its type; only exact matches are taken
    std::string value;
    bool present = false;
};

// What CreateMessage addresses and fills.
struct OutgoingMessage {
    std::string displayName;
    std::string emailAddress;
    std::string addressType;
    std::string subject;
    std::string body;
};

inline constexpr LONG kImportanceNormal = 1;
inline constexpr LONG kImportanceHigh = 2;

class CMailboxAgent {
public:
    CMailboxAgent() = default;
    // Logs off. An owner that overrides the callbacks logs off before its own members go,
    // because the settings callback may run on another thread until then.
    virtual ~CMailboxAgent();
    CMailboxAgent(const CMailboxAgent&) = delete;
    CMailboxAgent& operator=(const CMailboxAgent&) = delete;

    bool Logon(const std::string& serviceName, const std::string& profileName);
    // The stores, folders and tables, and the new-mail notification.
    bool OpenFolders();
    bool AdviseNewMail(ULONG entryIdSize, LPENTRYID entryId);
    bool ProcessInbox();
    void ReleaseFolders();
    void Logoff();

    // The organization forms library. A class the library does not hold counts as removed.
    bool RemoveForm(const std::string& messageClass);
    // Writes the form's configuration file, installs it (replacing a form of the class) and
    // deletes the file again.
    bool InstallForm(const FormInfo* form);

    bool AdviseConfiguration(const std::string& sectionName, DWORD pollIntervalMs);

    // A message in the Outbox to one one-off recipient, not yet saved; the caller submits it.
    // Mail to the agent's own mailbox is refused.
    bool CreateMessage(const OutgoingMessage* outgoing, LPMESSAGE* message, bool deleteAfterSubmit,
                       LONG importance);
    // Submits and releases the message, also when the submission fails.
    bool SubmitMessage(LPMESSAGE message);
    bool GetMessageProperties(LPMESSAGE message, FormProperty* entries, ULONG count);
    bool GetMessageClass(LPMESSAGE message, std::string& messageClass);

    // Each thread has a text of its own, so that a failure on one thread is never reported with
    // another thread's text: the service thread's Inbox pass, the worker's publication and the
    // settings callback fail independently.
    std::string GetErrorText() const;
    void SetErrorText(std::string text);

    // While set, OnCheckpoint follows each step of the longer operations.
    void SetProgressReports(bool on) { m_progress = on; }

    // The callbacks handed to MAPI and to the kit; the context is the agent.
    static LONG NewMailCallback(LPVOID context, ULONG count, LPNOTIFICATION notifications);
    static HRESULT ConfigurationCallback(LPVOID context, LPCWSTR sectionName, ULONG valueCount,
                                         LPSPropValue values);

    // Appends a line feed, the component and the text of the object's error record for the
    // result, when it has one; the record is freed.
    template <typename Interface>
    static void AppendMapiDetail(std::string& text, Interface* object, HRESULT result);

protected:
    // Runs on MAPI's notification thread.
    virtual void OnNewMail();
    // The message stays the agent's. Clearing the flag keeps the message in the Inbox.
    virtual bool OnMessage(LPMESSAGE message, bool& deleteMessage);
    // The failure's text is this thread's error text.
    virtual void OnMessageError();
    // The array belongs to the callee, who frees it with MAPIFreeBuffer.
    virtual void OnConfigurationChanged(ULONG valueCount, LPSPropValue values);
    virtual void OnCheckpoint();
    virtual void OnFatalError(const std::string& text);

private:
    void Checkpoint();
    // The misuse text: the attempt, the missing thing and the support sentence.
    bool Misuse(std::string attempt, const char* missing);
    // Sets text, followed by the MAPI text for a failed result.
    bool Failure(std::string text, HRESULT result);
    // The same, followed by the object's detail.
    template <typename Interface>
    bool Failure(std::string text, HRESULT result, Interface* object);
    // Steps 1 to 10 of OpenFolders; the Inbox's entry identifier for the notification.
    bool OpenFolderObjects(std::vector<BYTE>& inboxId);
    void ReleaseFolderObjects();
    void EndConfigurationNotification();
    void DeleteTemporaryProfile(const std::string& profileName);
    // The message to the recipient, step by step; failures name the step.
    bool ComposeMessage(const OutgoingMessage& outgoing, com::Ptr<IMessage>& message,
                        bool deleteAfterSubmit, LONG importance);
    HRESULT IsOwnAddress(IAddrBook* addressBook, const OutgoingMessage& outgoing, bool& own);
    bool OpenFormManager(com::Ptr<IMAPIFormMgr>& manager);
    bool OpenFormContainer(IMAPIFormMgr* manager, com::Ptr<IMAPIFormContainer>& container);
    bool WriteConfigurationFile(const FormInfo& form);

    com::Ptr<IMAPISession> m_session;
    com::Ptr<IMsgStore> m_store;
    com::Ptr<IMAPIFolder> m_rootFolder;
    com::Ptr<IMAPIFolder> m_ipmSubtree;
    com::Ptr<IMAPITable> m_hierarchyTable;
    com::Ptr<IMAPIFolder> m_inbox;
    com::Ptr<IMAPIFolder> m_outbox;
    com::Ptr<IMAPITable> m_inboxTable;
    com::Ptr<IMsgStore> m_publicStore;
    com::Ptr<IMAPIFolder> m_publicFolders;
    com::Ptr<IMAPIAdviseSink> m_newMailSink;
    ULONG_PTR m_newMailConnection = 0;

    std::string m_sectionName;
    edk::ConfigNotification* m_configNotification = nullptr;
    bool m_progress = false;

    // The session's own address (type, address), read once per logon: the identity of a
    // session never changes, and every outgoing message is checked against it.
    std::mutex m_ownAddressMutex;
    std::optional<std::pair<std::string, std::string>> m_ownAddress;

    mutable std::mutex m_errorMutex;
    std::unordered_map<std::thread::id, std::string> m_errorTexts;
};

template <typename Interface>
void CMailboxAgent::AppendMapiDetail(std::string& text, Interface* object, HRESULT result) {
    if (!object)
        return;
    LPMAPIERROR record = nullptr;
    if (SUCCEEDED(object->GetLastError(result, 0, &record)) && record) {
        text += "\n";
        text += record->lpszComponent ? record->lpszComponent : "";
        text += ": ";
        text += record->lpszError ? record->lpszError : "";
    }
    MAPIFreeBuffer(record);
}

template <typename Interface>
bool CMailboxAgent::Failure(std::string text, HRESULT result, Interface* object) {
    if (FAILED(result))
        library::AppendMapiErrorText(text, result);
    AppendMapiDetail(text, object, result);
    SetErrorText(std::move(text));
    return false;
}

}  // namespace vl::service
