// The form object of the user request form: it learns the form registration and the user's own
// directory entry, and turns its message into a request to the service.
#pragma once

#include <com/ptr.h>
#include <forms/form_identifiers.h>
#include <forms/form_object.h>
#include <mapi/mapi.h>

#include <array>
#include <string>
#include <vector>

namespace vl::forms {

class CVLUFormApp;
// Instantiated with the form, where the application is complete.
extern template class FormObject<CVLUFormApp>;

class CRequestForm : public FormObject<CVLUFormApp> {
public:
    explicit CRequestForm(CVLUFormApp& app);

    // IPersistMessage: the opening is this form's own.
    HRESULT InitNew(LPMAPIMESSAGESITE pMessageSite, LPMESSAGE pMessage) override;
    // A sent request is never opened again: refused, and the program ends.
    HRESULT Load(LPMAPIMESSAGESITE pMessageSite, LPMESSAGE pMessage, ULONG ulMessageStatus,
                 ULONG ulMessageFlags) override;

    // IMAPIForm.
    HRESULT DoVerb(LONG iVerb, LPMAPIVIEWCONTEXT lpViewContext, ULONG_PTR hwndParent,
                   LPCRECT lprcPosRect) override;

    // Address, Site and the 30 change modes from the form registration; S_OK or E_FAIL.
    HRESULT ReadConfiguration();
    // The user's names, address, current values, manager and direct reports.
    HRESULT QueryIdentity();
    // Addresses the message to the service mailbox, writes the request and submits it. A
    // repeated call after a failure replaces what the failed one wrote.
    HRESULT SendRequest(int languageIndex);
    HRESULT ResolveRecipient();
    HRESULT SetStringProperty(ULONG tag, const std::string& text);

    IMAPISession* GetSession() const { return m_session.Get(); }
    int GetChangeMode(int slot) const { return m_changeModes[slot]; }
    const std::string& GetCurrentValue(int slot) const { return m_currentValues[slot]; }
    const std::string& GetNewValue(int slot) const { return m_newValues[slot]; }
    void SetNewValue(int slot, const std::string& value) { m_newValues[slot] = value; }
    const std::string& GetEmailAddress() const { return m_emailAddress; }
    std::vector<std::string>& ManagerChoices() { return m_managerChoices; }
    const std::string& GetCurrentManager() const { return m_currentManager; }
    // The new manager: its address, and its display name in slot 28's new value.
    const std::string& GetNewManager() const { return m_newManager; }
    void SetNewManager(const std::string& address, const std::string& displayName);
    const std::vector<std::string>& GetNewDirectReports() const { return m_newDirectReports; }
    // The new direct reports: their addresses, and the display text in slot 29's new value.
    void SetNewDirectReports(std::vector<std::string> addresses, const std::string& text);

private:
    ~CRequestForm() override = default;

    HRESULT ReadListTable(IMAPIProp* entry, ULONG tag, std::vector<std::string>& addresses,
                          std::string& names);
    HRESULT WriteRequestProperties(int languageIndex);

    std::array<int, kSlotCount> m_changeModes{};
    std::string m_address;
    std::array<std::string, kSlotCount> m_currentValues{};
    std::array<std::string, kSlotCount> m_newValues{};
    std::string m_displayName;
    std::string m_emailAddress;
    std::string m_givenName;
    std::string m_surname;
    std::string m_siteName;
    std::vector<std::string> m_managerChoices;
    std::string m_currentManager;
    std::vector<std::string> m_currentDirectReports;
    std::string m_newManager;
    std::vector<std::string> m_newDirectReports;
};

// The 28 directory properties of the user's entry that feed slots 0 to 27.
ULONG SlotDirectoryTag(int slot);

}  // namespace vl::forms
