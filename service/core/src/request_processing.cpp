// How a request or an authorization answer is sorted into the lists of its reply.
#include "service/request_messages.h"

#include "service/request_service.h"

#include <dapi/dapi.h>
#include <library/directory_names.h>
#include <library/error_text.h>
#include <mfc/cstring.h>

#include <language/placeholder.h>

namespace vl::service {

namespace {

// Checks where a form came from and sorts its changes into the lists of the reply. Both handlers
// read the properties, choose a language table and check the requester's site before
// ComposeChangeLists does the sorting. Sorting also clears the present flag of each rejected
// change, and ApplyChanges writes only what is still present, so the order of the two matters. A
// request is then applied or sent to the authorizer, while an answer is sorted only when it comes
// from the current authorizer.
constexpr int kSlotCount = 30;
// These numbers and the labels below are positions in the language table, passed to GetText.
constexpr int kChangeNotAllowed = 27;
constexpr int kChangeRejected = 28;
constexpr int kDifferentManager = 69;
constexpr int kFirstSlotLabel = 31;
constexpr int kManagerLabel = 66;
constexpr int kDirectReportsLabel = 67;

bool SameNoCase(const std::string& a, const std::string& b) {
    return CString(a).CompareNoCase(b.c_str()) == 0;
}

// The sender address that the transport stamped; empty when the message has none.
bool StampedSender(CMailboxAgent& agent, LPMESSAGE message, std::string& sender) {
    FormProperty entry{PR_SENDER_EMAIL_ADDRESS, {}, false};
    // False means a failed read. A message without a sender returns true with an empty text, which
    // the callers judge for themselves.
    if (!agent.GetMessageProperties(message, &entry, 1))
        return false;
    sender = entry.present ? entry.value : std::string();
    return true;
}

// The first value of the attribute of that name (any letter case) in an object's read; empty
// when the read fails or the object has none. Both lists are freed.
std::string FirstValue(CDirectoryObject& directory, const std::string& dn, const char* name) {
    PDAPI_ENTRY attributes = nullptr;
    PDAPI_ENTRY values = nullptr;
    if (!directory.ReadObject(dn, &attributes, &values))
        return {};
    // The values are copied into strings here, so the lists can be freed before the result is
    // used.
    std::vector<std::string> texts =
        DirectoryValueTexts(attributes, values, name, NameMatch::IgnoreCase);
    DAPIFreeMemory(attributes);
    DAPIFreeMemory(values);
    return texts.empty() ? std::string() : texts.front();
}

// A new manager must be a mailbox other than the requester: with himself as manager he would
// approve his own changes, and a custom recipient or the service's own agent can never answer
// an authorization form. Removing the manager (an empty DN) is always possible.
bool ManagerRefused(CDirectoryObject& directory, ConstRequestPropertySpan properties) {
    const FormProperty& manager = properties[kNewManager];
    if (!manager.present)
        return false;
    std::string dn = ManagerDn(manager.value);
    if (dn.empty())
        return false;
    if (SameNoCase(dn, properties[kRequesterAddress].value))
        return true;
    // Empty also when the object cannot be read.
    return !SameNoCase(FirstValue(directory, dn, "Obj-Class"), "Mailbox");
}

// The plain value slots have consecutive labels, so slot 0 gives 31 and slot 5 gives 36. The
// manager slot follows them with 66, and the direct reports have 67.
int SlotLabel(int slot) {
    if (slot < kNewValueSlotCount)
        return kFirstSlotLabel + slot;
    return slot == kNewValueSlotCount ? kManagerLabel : kDirectReportsLabel;
}

}  // namespace

// The result may refer to the caller's defaults, so those must outlive it.
const CLanguageStrings& MessageLanguage(const CLanguageSet& languages,
                                        RequestPropertySpan properties,
                                        const CLanguageStrings& defaults) {
    FormProperty& language = properties[kFormLanguage];
    if (language.value.empty())
        language.value = "ENGLISH";
    const CLanguageStrings* table = languages.GetStringsByName(language.value);
    return table ? *table : defaults;
}

// Each present slot goes to exactly one list, and the order of the tests decides which reason is
// given: permission first, then the manager check, then the authorizer's verdict. The lists are
// appended to, not cleared, so callers pass them empty.
void SortChanges(const CLanguageStrings& table, std::string_view changeModes,
                 RequestPropertySpan properties, std::string& rejected, std::string& found,
                 std::string& modified, bool managerRefused) {
    const std::string& accepted = properties[kAcceptedFlags].value;
    const std::string& edited = properties[kModifiedFlags].value;
    // The verdict is read by slot, so the flags must have one character for each of the 30 slots.
    bool answer = properties[kAcceptedFlags].present && accepted.size() == kSlotCount;
    CString reason = table.GetText(kChangeRejected);
    ReplacePlaceholder(reason, "%a", properties[kAuthorizerName].value);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        FormProperty& property = properties[SlotProperty(slot)];
        if (!property.present)
            continue;
        // Manager and direct reports are stored as counted lists; only the readable text at their
        // end belongs in a reply.
        std::string value =
            slot < kNewValueSlotCount ? property.value : ListDisplayText(property.value);
        std::string entry = "\n" + std::string(table.GetText(SlotLabel(slot))) + ": " + value;
        // With modes "101", slot 1 is refused for its '0', and slot 3 is refused because the text
        // has no character for it.
        bool allowed =
            static_cast<std::size_t>(slot) < changeModes.size() && changeModes[slot] != '0';
        if (!allowed) {
            // Clearing the flag is what keeps a rejected change from being written by ApplyChanges
            // later.
            property.present = false;
            rejected += entry + " " + std::string(table.GetText(kChangeNotAllowed));
        } else if (slot == kNewValueSlotCount && managerRefused) {
            property.present = false;
            rejected += entry + " " + std::string(table.GetText(kDifferentManager));
        } else if (answer && accepted[slot] != '1') {
            property.present = false;
            rejected += entry + " " + reason;
        } else if (answer && static_cast<std::size_t>(slot) < edited.size() &&
                   edited[slot] == '1') {
            modified += entry;
        } else {
            found += entry;
        }
    }
}

// The manager is checked once, before the sorting, because the check may need a directory read.
void CRequestService::ComposeChangeLists(const library::ServiceSettings& settings,
                                         const CLanguageStrings& table, FormProperty* properties,
                                         std::string& rejected, std::string& found,
                                         std::string& modified) {
    RequestPropertySpan entries(properties, kRequestPropertyCount);
    SortChanges(table, settings.changePermissions, entries, rejected, found, modified,
                ManagerRefused(m_directoryObject, entries));
}

// Until the sorting, a failure returns false and no reply is sent. After it, a failure to apply or
// forward the changes is told to the requester in the reply.
bool CRequestService::ProcessRequestForm(const library::ServiceSettings& settings,
                                         LPMESSAGE message) {
    if (!message) {
        SetErrorText(
            "An attempt was made to process a user form without a valid message "
            "pointer.\n\n" +
            library::SupportContactText());
        return false;
    }
    RequestProperties properties;
    if (!ReadFormProperties(message, properties.data()))
        return false;
    std::string sender;
    if (!StampedSender(*this, message, sender))
        return false;
    const std::string& requester = properties[kRequesterAddress].value;
    // The empty sender is tested by itself, because it would compare equal to an empty requester
    // address.
    if (sender.empty() || !SameNoCase(sender, requester)) {
        SetErrorText("Received a 'Request for Property Changes' form for the user: " + requester +
                     " that was sent by: " + sender + "\nCannot process this form.");
        return false;
    }
    // The class names the site whose form was used; the requester's own site decides.
    if (!SameNoCase(SiteOfDn(requester), m_directoryObject.GetSiteName())) {
        SetErrorText(OtherSiteText(kRequestClassPrefix, SiteOfDn(requester)));
        return false;
    }

    // Declared here because the table may refer to it until the reply has been written.
    CLanguageStrings defaults;
    const CLanguageStrings& table = MessageLanguage(m_languages, properties, defaults);
    std::string rejected, found, modified;
    ComposeChangeLists(settings, table, properties.data(), rejected, found, modified);
    std::string error;
    // With nothing left to carry out, neither the authorizer nor the directory is troubled, and
    // the reply only lists the rejections.
    if (!found.empty()) {
        bool done = settings.authorizationRequired
                        ? SendAuthorizationForm(settings, table, properties.data())
                        : ApplyChanges(properties.data());
        if (!done)
            error = GetErrorText();
    }
    return ReplyToRequest(settings, table, properties[kRequesterName].value, requester,
                          properties[kRequesterGivenName].value,
                          properties[kRequesterSurname].value, rejected, found, error, modified);
}

// The checks run before the sorting, so an answer that is refused or forwarded leaves the
// requester's directory object unchanged.
bool CRequestService::ProcessAuthorizationForm(const library::ServiceSettings& settings,
                                               LPMESSAGE message) {
    if (!message) {
        SetErrorText(
            "An attempt was made to process an authorization form without a valid "
            "message pointer.\n\n" +
            library::SupportContactText());
        return false;
    }
    RequestProperties properties;
    if (!ReadFormProperties(message, properties.data()))
        return false;
    CLanguageStrings defaults;
    const CLanguageStrings& table = MessageLanguage(m_languages, properties, defaults);
    const std::string& requester = properties[kRequesterAddress].value;
    if (!SameNoCase(SiteOfDn(requester), m_directoryObject.GetSiteName())) {
        SetErrorText(OtherSiteText(kAuthorizationClassPrefix, SiteOfDn(requester)));
        return false;
    }
    std::string sender;
    if (!StampedSender(*this, message, sender))
        return false;
    // Forwarding to ourselves would go round for ever.
    std::string ownDn = m_directoryObject.GetSiteDN() + library::MakeRecipientPath(kServiceName);
    if (!sender.empty() && SameNoCase(sender, ownDn)) {
        SetErrorText(
            "Received an 'Authorization' form that was sent by the service itself.\n"
            "Cannot process this form.");
        return false;
    }

    // The authorizer is worked out again for each answer, so a manager or setting changed since
    // the form was sent already counts. It must run before the current authorizer is read.
    FindAuthorizer(settings, requester);
    Authorizer current = GetCurrentAuthorizer();
    // An answer is only believed from the current authorizer's own mailbox. The transport
    // stamps senders as directory names, so no answer can ever match an authorizer of another
    // address type, and forwarding to him would send a new form for every answer.
    if (!SameNoCase(current.addressType, "EX")) {
        SetErrorText("Received an 'Authorization' form for the user: " + requester +
                     ", but the authorizer: " + current.displayName +
                     " has the address type: " + current.addressType +
                     ", so the sender of an answer cannot be checked.\nCannot process this form.");
        return false;
    }
    // Both the name in the form and the sending mailbox must be the current authorizer's.
    // Otherwise the changes go out in a form to him, unsorted and unapplied.
    if (properties[kAuthorizerName].value != current.displayName || sender.empty() ||
        !SameNoCase(sender, current.address))
        return SendAuthorizationForm(settings, table, properties.data());

    std::string rejected, accepted, modified;
    ComposeChangeLists(settings, table, properties.data(), rejected, accepted, modified);
    std::string error;
    // Values the authorizer edited are written as well as those he accepted as they were.
    if ((!accepted.empty() || !modified.empty()) && !ApplyChanges(properties.data()))
        error = GetErrorText();
    return ReplyToAuthorization(
        table, properties[kRequesterName].value, properties[kRequesterAddress].value,
        properties[kRequesterGivenName].value, properties[kRequesterSurname].value, rejected,
        accepted, error, modified, properties[kAuthorizerComments].value);
}

// Starts from the configured authorizer and replaces him with the requester's manager only if the
// settings ask for it and the manager's object can be read. In every other case the configured one
// stays.
void CRequestService::FindAuthorizer(const library::ServiceSettings& settings,
                                     const std::string& requesterDn) {
    Authorizer authorizer{settings.authorizerName, settings.authorizerAddress,
                          settings.authorizerAddressType};
    if (settings.managerAuthorizes) {
        std::string managerDn = FirstValue(m_directoryObject, requesterDn, "Manager");
        PDAPI_ENTRY attributes = nullptr;
        PDAPI_ENTRY values = nullptr;
        // A requester recorded as his own manager would approve his own changes.
        if (!managerDn.empty() && !SameNoCase(managerDn, requesterDn) &&
            m_directoryObject.ReadObject(managerDn, &attributes, &values)) {
            std::vector<std::string> names =
                DirectoryValueTexts(attributes, values, "Display Name", NameMatch::IgnoreCase);
            DAPIFreeMemory(attributes);
            DAPIFreeMemory(values);
            // The manager is known by his directory name, hence the type "EX", which the sender
            // check of an answer requires.
            authorizer = {names.empty() ? std::string() : names.front(), managerDn, "EX"};
        }
    }
    SetCurrentAuthorizer(std::move(authorizer));
}

// Writes the plain values and the manager together, then the direct reports. A failure of the
// first write ends the method before the second is tried.
bool CRequestService::ApplyChanges(const FormProperty* properties) {
    if (!properties) {
        SetErrorText(
            "An attempt was made to change the properties of a user without a valid "
            "pointer to the new properties.\n\n" +
            library::SupportContactText());
        return false;
    }
    ConstRequestPropertySpan entries(properties, kRequestPropertyCount);
    const std::string& requester = entries[kRequesterAddress].value;
    CDirectoryObject::Changes changes;
    bool any = false;
    for (int slot = 0; slot < kNewValueSlotCount; ++slot) {
        const FormProperty& property = entries[SlotProperty(slot)];
        // Absent slots are handed over too, marked as not present, so that each value keeps its
        // slot position.
        changes[slot] = {property.value, property.present};
        any = any || property.present;
    }
    const FormProperty& manager = entries[kNewManager];
    // A present manager with an empty DN is a removal, so the flag is passed on apart from the
    // text.
    changes[CDirectoryObject::kManagerSlot] = {ManagerDn(manager.value), manager.present};
    any = any || manager.present;
    if (any && !m_directoryObject.WriteUserProperties(requester, &changes)) {
        // The text is copied from the directory object because the handlers take the error for the
        // reply from the service.
        SetErrorText(m_directoryObject.GetErrorText());
        return false;
    }
    const FormProperty& reports = entries[kNewDirectReports];
    if (reports.present && !m_directoryObject.WriteDirectReports(requester, reports.value)) {
        SetErrorText(m_directoryObject.GetErrorText());
        return false;
    }
    return true;
}

}  // namespace vl::service
