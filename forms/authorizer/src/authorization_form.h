// The form object of the authorizer form: it reads an authorization message, identifies the
// authorizer and sends his answer back to the service. New forms of this class are refused.
#pragma once

#include <com/ptr.h>
#include <forms/form_identifiers.h>
#include <forms/view_advise_sinks.h>
#include <mapi/form_interfaces.h>
#include <mapi/mapi.h>

#include <array>
#include <atomic>
#include <string>

namespace vl::forms {

class CVLAFormApp;

class CAuthorizationForm : public IPersistMessage, public IMAPIForm {
public:
    struct Slot {
        std::string value;
        std::string requestedValue;  // as the request carried it
        bool requested = false;
        bool accepted = true;  // slots that were not requested stay accepted
        bool edited = false;
    };

    explicit CAuthorizationForm(CVLAFormApp& app);

    // IUnknown: IUnknown and IMAPIForm answer with the secondary interface.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override;

    // IPersistMessage.
    HRESULT GetClassID(LPCLSID lpClassID) override;
    HRESULT IsDirty() override;
    HRESULT InitNew(LPMAPIMESSAGESITE pMessageSite, LPMESSAGE pMessage) override;
    HRESULT Load(LPMAPIMESSAGESITE pMessageSite, LPMESSAGE pMessage, ULONG ulMessageStatus,
                 ULONG ulMessageFlags) override;
    HRESULT Save(LPMESSAGE pMessage, ULONG fSameAsLoad) override;
    HRESULT SaveCompleted(LPMESSAGE pMessage) override;
    HRESULT HandsOffMessage() override;

    // IMAPIForm.
    HRESULT SetViewContext(LPMAPIVIEWCONTEXT pViewContext) override;
    HRESULT GetViewContext(LPMAPIVIEWCONTEXT* ppViewContext) override;
    HRESULT ShutdownForm(ULONG ulSaveOptions) override;
    HRESULT DoVerb(LONG iVerb, LPMAPIVIEWCONTEXT lpViewContext, ULONG_PTR hwndParent,
                   LPCRECT lprcPosRect) override;
    HRESULT Advise(LPMAPIVIEWADVISESINK pAdvise, ULONG_PTR* pulConnection) override;
    HRESULT Unadvise(ULONG_PTR ulConnection) override;

    // Builds, submits and records the answer; S_OK (or the submission's warning), the code of
    // a failed recipient, E_FAIL after any other failure. Only a submitted answer deletes the
    // authorization message.
    HRESULT SendReply();

    // Counts the references held so far as the program's own (its application and class
    // object): once only these are left, no client can reach the form any more (a client that
    // ended, or dropped the form without shutting it down), and the form shuts down.
    void KeepProgramReferences() { m_programReferences = m_references.load(); }

    HWND GetHostWindow() const { return m_host; }
    Slot& GetSlot(int slot) { return m_slots[slot]; }
    const Slot& GetSlot(int slot) const { return m_slots[slot]; }
    void SetRowLabel(int slot, const std::string& label) { m_rowLabels[slot] = label; }
    const std::string& GetRowLabel(int slot) const { return m_rowLabels[slot]; }
    const std::string& GetComments() const { return m_comments; }
    void SetComments(const std::string& comments) { m_comments = comments; }
    // The name the caption shows: given name and surname, else the display name.
    std::string RequesterCaptionName() const;

private:
    ~CAuthorizationForm() = default;

    HRESULT ReadConfiguration();
    HRESULT QueryIdentity();
    HRESULT ReadRequest();
    HRESULT SetReplyRecipient(IMessage* reply);
    HRESULT SetReplyProperties(IMessage* reply);

    std::atomic<ULONG> m_references{1};
    ULONG m_programReferences = 0;
    bool m_shutDown = false;
    CVLAFormApp& m_app;
    ViewAdviseSinks m_sinks;
    com::Ptr<IMAPIMessageSite> m_site;
    com::Ptr<IMessage> m_message;
    com::Ptr<IMAPISession> m_session;
    HWND m_host = nullptr;
    std::array<Slot, kSlotCount> m_slots{};
    std::array<std::string, kSlotCount> m_rowLabels{};
    std::string m_requesterName;
    std::string m_requesterAddress;
    std::string m_requesterGivenName;
    std::string m_requesterSurname;
    std::string m_language;
    std::string m_authorizerName;
    std::string m_authorizerGivenName;
    std::string m_authorizerSurname;
    std::string m_comments;
    std::string m_address;
    std::string m_siteName;
};

}  // namespace vl::forms
