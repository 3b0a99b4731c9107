// The messages that travel between the forms and the service: their two classes and the 41
// string properties they all carry, how the list values of the manager and direct-reports slots
// are read, and the pieces of a request as the user form writes it.
#pragma once

#include "service/mailbox_agent.h"

#include <language/language_set.h>
#include <language/language_strings.h>

#include <com/ptr.h>
#include <mapi/mapi.h>
#include <win32/types.h>

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vl::service {

// Both prefixes have the same length; the site name follows them directly.
inline constexpr std::string_view kRequestClassPrefix = "IPM.VLUForm";
inline constexpr std::string_view kAuthorizationClassPrefix = "IPM.VLAForm";
inline constexpr std::size_t kClassPrefixLength = 11;

// The event text for a message that another site's service handles: its class, or the
// requester it names, belongs to that site. prefix is one of the two class prefixes.
std::string OtherSiteText(std::string_view prefix, const std::string& site);
// The site part of a directory name ("/o=Acme/ou=East/cn=..." gives "East"), its markers found
// without regard to letter case as the directory compares names; empty without one.
std::string SiteOfDn(std::string_view dn);

inline constexpr ULONG kRequestPropertyCount = 41;
inline constexpr ULONG kFirstRequestPropertyId = 0x6800;
inline constexpr int kNewValueSlotCount = 28;

constexpr ULONG RequestPropertyTag(ULONG index) {
    return PROP_TAG(PT_STRING8, kFirstRequestPropertyId + index);
}

inline constexpr ULONG PR_REQUESTER_NAME = RequestPropertyTag(0);
inline constexpr ULONG PR_REQUESTER_ADDRESS = RequestPropertyTag(1);
inline constexpr ULONG PR_AUTHORIZER_NAME = RequestPropertyTag(2);
inline constexpr ULONG PR_MODIFIED_FLAGS = RequestPropertyTag(3);
inline constexpr ULONG PR_ACCEPTED_FLAGS = RequestPropertyTag(4);
// Slot i (0 to 27) at PR_NEW_VALUE_BASE + i * 0x10000.
inline constexpr ULONG PR_NEW_VALUE_BASE = RequestPropertyTag(5);
inline constexpr ULONG PR_REQUESTER_GIVEN_NAME = RequestPropertyTag(33);
inline constexpr ULONG PR_REQUESTER_SURNAME = RequestPropertyTag(34);
inline constexpr ULONG PR_AUTHORIZER_COMMENTS = RequestPropertyTag(35);
inline constexpr ULONG PR_AUTHORIZER_GIVEN_NAME = RequestPropertyTag(36);
inline constexpr ULONG PR_AUTHORIZER_SURNAME = RequestPropertyTag(37);
inline constexpr ULONG PR_FORM_LANGUAGE = RequestPropertyTag(38);
inline constexpr ULONG PR_NEW_MANAGER = RequestPropertyTag(39);
inline constexpr ULONG PR_NEW_DIRECT_REPORTS = RequestPropertyTag(40);

// Entry k holds identifier 0x6800 + k.
using RequestProperties = std::array<FormProperty, kRequestPropertyCount>;
using RequestPropertySpan = std::span<FormProperty, kRequestPropertyCount>;
using ConstRequestPropertySpan = std::span<const FormProperty, kRequestPropertyCount>;

// Positions in RequestProperties.
enum RequestProperty : ULONG {
    kRequesterName = 0,
    kRequesterAddress = 1,
    kAuthorizerName = 2,
    kModifiedFlags = 3,
    kAcceptedFlags = 4,
    kFirstNewValue = 5,
    kRequesterGivenName = 33,
    kRequesterSurname = 34,
    kAuthorizerComments = 35,
    kAuthorizerGivenName = 36,
    kAuthorizerSurname = 37,
    kFormLanguage = 38,
    kNewManager = 39,
    kNewDirectReports = 40,
};

// The position of property slot 0 to 29's change.
constexpr ULONG SlotProperty(int slot) {
    return slot < kNewValueSlotCount
               ? kFirstNewValue + slot
               : (slot == kNewValueSlotCount ? kNewManager : kNewDirectReports);
}

// Every entry with its tag, the empty text and not present.
void ResetRequestProperties(RequestPropertySpan properties);

// What the reply lists show of a manager or direct-reports value: everything after the count's
// fields; empty without any ";". A value with fewer fields than its count shows nothing.
std::string ListDisplayText(std::string_view value);
// The DN between the first and the second ";" of a manager value; the whole value without ";".
std::string ManagerDn(std::string_view value);

// The requester as the replies greet him: given name + " " + surname when either is there,
// otherwise the display name.
std::string GreetingName(const std::string& displayName, const std::string& givenName,
                         const std::string& surname);

// The texts for the message: those of its language, or the English file's when that language
// has none; the built-in defaults for a name that is no language. An empty language becomes
// "ENGLISH" in the properties, so a forwarded form carries it.
const CLanguageStrings& MessageLanguage(const CLanguageSet& languages,
                                        RequestPropertySpan properties,
                                        const CLanguageStrings& defaults);

// Sorts the present changes by the change modes ('0' nobody) and, in an answer (accepted flags
// of exactly 30 characters), by the authorizer's marks. A rejected change loses its present flag,
// so it is neither written nor forwarded. A manager change that the service refused (not a
// mailbox other than the requester) is rejected with the text that asks for another manager.
void SortChanges(const CLanguageStrings& table, std::string_view changeModes,
                 RequestPropertySpan properties, std::string& rejected, std::string& found,
                 std::string& modified, bool managerRefused = false);

// The values of an authorization form, in the order they are set: names, address, class, then
// the present changes in slot order, the language last.
std::vector<FormProperty> AuthorizationFormValues(ConstRequestPropertySpan properties,
                                                  const std::string& siteName);

// What a reply says. A subject is only one of the three subject texts; whatever else the reply
// tells goes into the body.
struct ReplyMail {
    std::string subject;
    std::string body;
    LONG importance = kImportanceNormal;
};

// The texts of the replies; authorizerName stands for "%a", and only whether error is empty
// matters.
std::string ReplyBody(const CLanguageStrings& table, bool answered, bool authorizationRequired,
                      const std::string& authorizerName, const std::string& greetingName,
                      const std::string& rejected, const std::string& found,
                      const std::string& modified);
std::string CommitLine(const CLanguageStrings& table, const std::string& error);
ReplyMail RequestReply(const CLanguageStrings& table, bool authorizationRequired,
                       const std::string& authorizerName, const std::string& greetingName,
                       const std::string& rejected, const std::string& found,
                       const std::string& error, const std::string& modified);
ReplyMail AuthorizationReply(const CLanguageStrings& table, const std::string& authorizerName,
                             const std::string& greetingName, const std::string& rejected,
                             const std::string& accepted, const std::string& error,
                             const std::string& modified, const std::string& comments);

// The properties of a request from that mailbox, with only names, address and language set.
RequestProperties RequestFrom(const std::string& displayName, const std::string& mailboxDn,
                              const std::string& givenName, const std::string& surname,
                              const std::string& language = "ENGLISH");
void SetRequestProperty(RequestProperties& properties, ULONG index, std::string value);

// A new message in the session's Outbox addressed to a one-off "EX" recipient with that DN.
HRESULT CreateOutboxMessage(IMAPISession* session, const std::string& recipientDn,
                            com::Ptr<IMessage>& message);

}  // namespace vl::service
