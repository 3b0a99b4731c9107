// The form object of the authorizer form: it reads an authorization message, identifies the
// authorizer and sends his answer back to the service. New forms of this class are refused.
#pragma once

#include <com/ptr.h>
#include <forms/form_identifiers.h>
#include <forms/form_object.h>
#include <mapi/mapi.h>

#include <array>
#include <string>

namespace vl::forms {

class CVLAFormApp;
// Instantiated with the form, where the application is complete.
extern template class FormObject<CVLAFormApp>;

class CAuthorizationForm : public FormObject<CVLAFormApp> {
public:
    struct Slot {
        std::string value;
        std::string requestedValue;  // as the request carried it
        bool requested = false;
        bool accepted = true;  // slots that were not requested stay accepted
        bool edited = false;
    };

    explicit CAuthorizationForm(CVLAFormApp& app);

    // IPersistMessage: the opening is this form's own.
    HRESULT InitNew(LPMAPIMESSAGESITE pMessageSite, LPMESSAGE pMessage) override;
    HRESULT Load(LPMAPIMESSAGESITE pMessageSite, LPMESSAGE pMessage, ULONG ulMessageStatus,
                 ULONG ulMessageFlags) override;

    // IMAPIForm.
    HRESULT DoVerb(LONG iVerb, LPMAPIVIEWCONTEXT lpViewContext, ULONG_PTR hwndParent,
                   LPCRECT lprcPosRect) override;

    // Builds, submits and records the answer; S_OK (or the submission's warning), the code of
    // a failed recipient, E_FAIL after any other failure. Only a submitted answer deletes the
    // authorization message.
    HRESULT SendReply();

    Slot& GetSlot(int slot) { return m_slots[slot]; }
    const Slot& GetSlot(int slot) const { return m_slots[slot]; }
    void SetRowLabel(int slot, const std::string& label) { m_rowLabels[slot] = label; }
    const std::string& GetRowLabel(int slot) const { return m_rowLabels[slot]; }
    const std::string& GetComments() const { return m_comments; }
    void SetComments(const std::string& comments) { m_comments = comments; }
    // The name the caption shows: given name and surname, else the display name.
    std::string RequesterCaptionName() const;

private:
    ~CAuthorizationForm() override = default;

    HRESULT ReadConfiguration();
    HRESULT QueryIdentity();
    HRESULT ReadRequest();
    HRESULT SetReplyRecipient(IMessage* reply);
    HRESULT SetReplyProperties(IMessage* reply);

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
