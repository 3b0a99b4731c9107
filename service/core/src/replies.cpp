// The mail the service sends to requesters: subject, body and importance of each reply.
#include "service/request_messages.h"

#include "service/request_service.h"

#include <library/error_text.h>

#include <language/placeholder.h>

namespace vl::service {

namespace {

// Indexes into the language table. The values are explicit and have gaps because they must match
// the positions of the texts there; renumbering an entry would send a different sentence without
// any compile error.
enum Text {
    kAuthorizationFormDisplay = 1,
    kMessageBody = 2,
    kSubjectReceived = 12,
    kSubjectProcessed = 13,
    kSubjectNotProcessed = 14,
    kHeading = 15,
    kAuthorizationPending = 16,
    kAuthorizationProcessed = 17,
    kAuthorizationError = 18,
    kRejected = 19,
    kAccepted = 20,
    kFound = 21,
    kModified = 22,
    kComments = 23,
    kNoneAccepted = 24,
    kNoneFound = 25,
    kAdministratorContact = 26,
    kCommit = 29,
    kCommitError = 30,
};

// The replacement works on a copy of the text. In this code "%s" stands for the requester's name
// and "%a" for the authorizer's.
std::string WithName(const CLanguageStrings& table, int index, const char* placeholder,
                     const std::string& name) {
    CString text = table.GetText(index);
    ReplacePlaceholder(text, placeholder, name);
    return text;
}

// An empty list adds nothing at all, so a heading never appears without entries below it.
void AppendList(std::string& body, const CLanguageStrings& table, int heading,
                const std::string& list) {
    if (list.empty())
        return;
    body += table.GetText(heading);
    body += "\n" + list + "\n\n";
}

}  // namespace

// Builds the part that both kinds of reply share, in fixed order: greeting, authorizer's answer,
// rejected, found or accepted, modified, and a closing note if nothing was achieved. The callers
// append the sentence about the outcome.
std::string ReplyBody(const CLanguageStrings& table, bool answered, bool authorizationRequired,
                      const std::string& authorizerName, const std::string& greetingName,
                      const std::string& rejected, const std::string& found,
                      const std::string& modified) {
    std::string body = WithName(table, kHeading, "%s", greetingName) + "\n\n";
    if (answered)
        body += WithName(table, kAuthorizationProcessed, "%a", authorizerName) + "\n\n";
    AppendList(body, table, kRejected, rejected);
    // Entries are only "found" while an authorizer still has to decide. With authorization
    // required and no answer yet the heading is kFound; once answered, or when no authorization is
    // needed, the same list appears under kAccepted.
    AppendList(body, table, authorizationRequired && !answered ? kFound : kAccepted, found);
    AppendList(body, table, kModified, modified);
    // Modified entries alone are enough to suppress this note. Otherwise the rejected list picks
    // the wording: with rejections it says that none were accepted, without them that none were
    // found.
    if (found.empty() && modified.empty()) {
        body += table.GetText(rejected.empty() ? kNoneFound : kNoneAccepted);
        body += "\n";
        body += table.GetText(kAdministratorContact);
    }
    return body;
}

// The error only selects between two texts; its own wording is not put into the mail.
std::string CommitLine(const CLanguageStrings& table, const std::string& error) {
    return "\n" + std::string(table.GetText(error.empty() ? kCommit : kCommitError)) + "\n";
}

// Reply to a fresh request. If authorization is required, the closing sentence tells whether the
// request is pending with the authorizer; if not, it tells whether the changes were committed.
// Either sentence is added only when something was found.
ReplyMail RequestReply(const CLanguageStrings& table, bool authorizationRequired,
                       const std::string& authorizerName, const std::string& greetingName,
                       const std::string& rejected, const std::string& found,
                       const std::string& error, const std::string& modified) {
    ReplyMail mail;
    mail.body = ReplyBody(table, false, authorizationRequired, authorizerName, greetingName,
                          rejected, found, modified);
    if (authorizationRequired) {
        mail.subject = table.GetText(kSubjectReceived);
        if (!found.empty())
            mail.body +=
                WithName(table, error.empty() ? kAuthorizationPending : kAuthorizationError, "%a",
                         authorizerName);
    } else {
        mail.subject = table.GetText(kSubjectProcessed);
        if (!found.empty())
            mail.body += CommitLine(table, error);
    }
    // High importance marks replies the requester should notice: nothing was found, or an error
    // occurred.
    mail.importance = found.empty() || !error.empty() ? kImportanceHigh : kImportanceNormal;
    // Comes last so that an error overrides either subject chosen above. For example, with
    // authorization required, entries found and an error, the subject is kSubjectNotProcessed, the
    // body ends with kAuthorizationError and the importance is high.
    if (!error.empty())
        mail.subject = table.GetText(kSubjectNotProcessed);
    return mail;
}

// Reply after the authorizer has answered. ReplyBody is called as answered and with no
// authorization outstanding, which adds the authorizer's sentence and lists the entries as
// accepted.
ReplyMail AuthorizationReply(const CLanguageStrings& table, const std::string& authorizerName,
                             const std::string& greetingName, const std::string& rejected,
                             const std::string& accepted, const std::string& error,
                             const std::string& modified, const std::string& comments) {
    ReplyMail mail;
    mail.body =
        ReplyBody(table, true, false, authorizerName, greetingName, rejected, accepted, modified);
    mail.subject = table.GetText(kSubjectProcessed);
    if (!comments.empty()) {
        mail.body += "\n";
        mail.body += table.GetText(kComments);
        mail.body += "\n" + comments + "\n\n";
    }
    // Without accepted or modified entries there was nothing to commit, so the commit line is left
    // out. If there is no error either, the subject stays kSubjectProcessed but the importance is
    // high.
    bool changes = !accepted.empty() || !modified.empty();
    if (changes)
        mail.body += CommitLine(table, error);
    mail.importance = !changes || !error.empty() ? kImportanceHigh : kImportanceNormal;
    if (!error.empty())
        mail.subject = table.GetText(kSubjectNotProcessed);
    return mail;
}

namespace {

// The misuse text of a reply or mail without its requester, or none.
const char* MissingRecipient(const std::string& displayName, const std::string& address) {
    // The name is tested first, so when both are missing only the name is reported. The result is
    // a string literal and needs no freeing.
    if (displayName.empty())
        return "without a valid user display name.\n\n";
    if (address.empty())
        return "without a valid user e-mail address.\n\n";
    return nullptr;
}

}  // namespace

// The authorizer's name comes from the service's current authorizer, not from an argument, so the
// right one must be current before the call. It appears in the mail only when authorization is
// required.
bool CRequestService::ReplyToRequest(const library::ServiceSettings& settings,
                                     const CLanguageStrings& table, const std::string& displayName,
                                     const std::string& address, const std::string& givenName,
                                     const std::string& surname, const std::string& rejected,
                                     const std::string& found, std::string error,
                                     const std::string& modified) {
    std::string text = "An attempt was made to send a reply to a user ";
    SetErrorText(text);
    if (const char* missing = MissingRecipient(displayName, address)) {
        SetErrorText(text + missing + library::SupportContactText());
        return false;
    }
    ReplyMail mail = RequestReply(
        table, settings.authorizationRequired, GetCurrentAuthorizer().displayName,
        GreetingName(displayName, givenName, surname), rejected, found, error, modified);
    return SendMail(displayName, address, mail.subject, mail.body, mail.importance);
}

// Takes no settings, since an answered request no longer depends on whether authorization is
// required.
bool CRequestService::ReplyToAuthorization(const CLanguageStrings& table,
                                           const std::string& displayName,
                                           const std::string& address, const std::string& givenName,
                                           const std::string& surname, const std::string& rejected,
                                           const std::string& accepted, std::string error,
                                           const std::string& modified,
                                           const std::string& comments) {
    std::string text = "An attempt was made to send a reply to a user ";
    SetErrorText(text);
    if (const char* missing = MissingRecipient(displayName, address)) {
        SetErrorText(text + missing + library::SupportContactText());
        return false;
    }
    ReplyMail mail = AuthorizationReply(table, GetCurrentAuthorizer().displayName,
                                        GreetingName(displayName, givenName, surname), rejected,
                                        accepted, error, modified, comments);
    return SendMail(displayName, address, mail.subject, mail.body, mail.importance);
}

// Gives the shared body alone, without the closing sentence about authorization or commit. The
// name is used in the greeting as passed, not built from its parts as in the replies above.
std::string CRequestService::ComposeReplyBody(const library::ServiceSettings& settings,
                                              const CLanguageStrings& table, bool answered,
                                              const std::string& name, const std::string& rejected,
                                              const std::string& found,
                                              const std::string& modified) {
    return ReplyBody(table, answered, settings.authorizationRequired,
                     GetCurrentAuthorizer().displayName, name, rejected, found, modified);
}

std::string CRequestService::CommitText(const CLanguageStrings& table, const std::string& error) {
    return CommitLine(table, error);
}

// Checks the recipient again because it can be called without going through the reply methods; its
// error text then speaks of a message instead of a reply.
bool CRequestService::SendMail(const std::string& displayName, const std::string& address,
                               const std::string& subject, const std::string& body,
                               LONG importance) {
    std::string text = "An attempt was made to send a message ";
    SetErrorText(text);
    if (const char* missing = MissingRecipient(displayName, address)) {
        SetErrorText(text + missing + library::SupportContactText());
        return false;
    }
    // "EX" is the MAPI address type for Exchange, so the address must be an Exchange directory
    // address and not an SMTP one.
    OutgoingMessage outgoing{displayName, address, "EX", subject, body};
    LPMESSAGE message = nullptr;
    if (!CreateMessage(&outgoing, &message, true, importance))
        return false;
    return SubmitMessage(message);
}

bool CRequestService::SendAuthorizationForm(const library::ServiceSettings& settings,
                                            const CLanguageStrings& table,
                                            FormProperty* properties) {
    if (!properties) {
        SetErrorText(
            "An attempt to send an authorization form was made without valid message "
            "properties.\n\n" +
            library::SupportContactText());
        return false;
    }
    SetErrorText("");
    // The span trusts the caller for its length: the array must hold at least
    // kRequestPropertyCount entries, in the order of the kRequester indexes.
    ConstRequestPropertySpan entries(properties, kRequestPropertyCount);
    std::string requester =
        GreetingName(entries[kRequesterName].value, entries[kRequesterGivenName].value,
                     entries[kRequesterSurname].value);
    // Must run before GetCurrentAuthorizer, which reads the authorizer chosen here for this
    // requester's address.
    FindAuthorizer(settings, entries[kRequesterAddress].value);
    Authorizer authorizer = GetCurrentAuthorizer();
    // CreateMessage refuses the service's own address, so a form never comes back to us.
    OutgoingMessage outgoing{authorizer.displayName, authorizer.address, authorizer.addressType,
                             WithName(table, kAuthorizationFormDisplay, "%s", requester),
                             table.GetText(kMessageBody)};
    LPMESSAGE message = nullptr;
    if (!CreateMessage(&outgoing, &message, true, kImportanceNormal))
        return false;

    // The property array below points into these strings instead of copying them. The vector must
    // therefore stay alive and unchanged until SetProps returns.
    std::vector<FormProperty> values =
        AuthorizationFormValues(entries, m_directoryObject.GetSiteName());
    std::vector<SPropValue> props(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        props[i].ulPropTag = values[i].tag;
        // The value is stored as an 8-bit string, so each tag has to be of a matching string type.
        props[i].Value.lpszA = values[i].value.data();
    }
    HRESULT hr = message->SetProps(static_cast<ULONG>(props.size()), props.data(), nullptr);
    if (FAILED(hr)) {
        std::string text =
            "Could not set the properties of an authorization form.\n" + library::MapiErrorText(hr);
        // The detail is fetched from the message, so this has to happen before the message is
        // released.
        AppendMapiDetail(text, message, hr);
        SetErrorText(std::move(text));
        // On this path the message never reaches SubmitMessage, so the reference obtained from
        // CreateMessage is given up here.
        message->Release();
        return false;
    }
    return SubmitMessage(message);
}

}  // namespace vl::service
