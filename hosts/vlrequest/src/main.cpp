// vlrequest: sends a request for property changes as the user form does, until the forms exist.
// A program of its own because it carries the service's build of the library, which no program
// may link beside another build.

#include <directory/directory_store.h>
#include <directory/distinguished_name.h>
#include <mapi/mailboxes.h>
#include <rules/property_slots.h>
#include <service/request_messages.h>
#include <testing/request_sender.h>
#include <world/identity.h>
#include <world/text.h>
#include <world/world.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::vlrequest {

// Marks a mistake in the command line. main answers it with exit code 2, while other exceptions
// end in 1.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace {

// Compares without regard to case and returns the first match. An unknown name throws, so callers
// can use the result as an index from 0 to kPropertySlotCount - 1 without checking it.
int SlotOfName(const std::string& name) {
    for (int slot = 0; slot < rules::kPropertySlotCount; ++slot)
        if (world::EqualsNoCase(name, rules::PropertySlotSectionName(slot)))
            return slot;
    throw UsageError("There is no property \"" + name +
                     "\" (names as the rule sections spell them).");
}

// The first value of an attribute as text. An attribute that can't be resolved and one without
// values both give an empty string, so callers can't tell the two apart.
std::string FirstText(world::Db& db, const directory::DirectoryObject& object,
                      std::string_view name) {
    const auto* attribute = directory::ResolveAttribute(db, object, name);
    if (!attribute)
        return {};
    auto values = directory::ReadValues(db, object, *attribute);
    return values.empty() ? std::string() : directory::ValueText(values.front());
}

}  // namespace

// Fills a TestRequest from the requester's directory entry, lays the changes from the command line
// over it and hands it to SendTestRequest. Returns 0 when sent and 1 when sending failed; mistakes
// in the words throw UsageError.
int SendRequest(const std::vector<std::string>& words) {
    std::vector<std::string> changes;
    std::optional<std::string> machine, language, account;
    // The first word that is not an option is the account, and later ones are changes. An option
    // without a value after it is treated like any other word: in "send jdoe --machine",
    // "--machine" becomes a change and is refused below for having no equals sign.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--machine" && i + 1 < words.size())
            machine = words[++i];
        else if (words[i] == "--language" && i + 1 < words.size())
            language = words[++i];
        else if (!account)
            account = words[i];
        else
            changes.push_back(words[i]);
    }
    if (!account)
        throw UsageError("Name the requester's account or mailbox DN.");
    std::string mailbox = mapi::MailboxDnOf(*account);

    request_sender::TestRequest request;
    request.machine = machine.value_or(world::CurrentMachine());
    request.mailboxDn = mailbox;
    // No message class is set, so SendTestRequest makes it from the request prefix and this site
    // name.
    request.site = directory::RelativeName(directory::SiteDnOf(mailbox));
    request.serviceDn = directory::SiteDnOf(mailbox) + "/cn=Recipients/cn=KSVELLORA";
    request.subject = "Request for Property Changes";
    // Comes before the read block, where FirstText looks attributes up in the schema by name.
    directory::DirectorySchema().Ensure();
    world::World::Current().Read([&](world::Db& db) {
        auto object = directory::GetObject(db, mailbox);
        request.account = FirstText(db, object, directory::kAttrNtAccount);
        request.homeServer =
            directory::RelativeName(FirstText(db, object, directory::kAttrHomeServer));
        // Assigns the whole property set, so it has to come before the changes are applied or it
        // would wipe them out.
        request.properties = service::RequestFrom(
            FirstText(db, object, directory::kAttrDisplayName), object.dn,
            FirstText(db, object, directory::kAttrGivenName),
            FirstText(db, object, directory::kAttrSurname), language.value_or("ENGLISH"));
    });
    // Each change is split at its first equals sign, so the value may contain more of them:
    // Title=A=B sets Title to A=B, and City= sets an empty value. A bad change throws before
    // anything is sent, even if earlier ones were fine.
    for (const std::string& change : changes) {
        auto equals = change.find('=');
        if (equals == std::string::npos)
            throw UsageError("Give each change as NAME=VALUE: \"" + change + "\".");
        int slot = SlotOfName(change.substr(0, equals));
        service::SetRequestProperty(request.properties, service::SlotProperty(slot),
                                    change.substr(equals + 1));
    }
    HRESULT result = request_sender::SendTestRequest(request);
    if (FAILED(result)) {
        std::fprintf(stderr, "vlrequest: the request was not sent (%x)\n",
                     static_cast<unsigned>(result));
        return 1;
    }
    std::cout << "Sent a request of " << mailbox << " to " << request.serviceDn << "\n";
    return 0;
}

// Answers the newest authorization form in the authorizer's Inbox as the authorizer form does:
// the request's values back, "1" for each accepted slot, the authorizer's names.
int AnswerAuthorization(const std::vector<std::string>& words) {
    std::optional<std::string> machine, authorizer, comments, formOf;
    std::vector<int> rejected;
    // Rejected names are turned into slots while the words are read, so an unknown property stops
    // the command before any mailbox is opened. Unlike in SendRequest, a second plain word is an
    // error, because an answer takes no changes.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--machine" && i + 1 < words.size())
            machine = words[++i];
        else if (words[i] == "--form-of" && i + 1 < words.size())
            formOf = words[++i];
        else if (words[i] == "--comments" && i + 1 < words.size())
            comments = words[++i];
        else if (words[i] == "--reject" && i + 1 < words.size())
            rejected.push_back(SlotOfName(words[++i]));
        else if (!authorizer)
            authorizer = words[i];
        else
            throw UsageError("Unexpected \"" + words[i] + "\".");
    }
    if (!authorizer)
        throw UsageError("Name the authorizer's account or mailbox DN.");
    std::string mailbox = mapi::MailboxDnOf(*authorizer);
    // --form-of answers a form that reached someone else: an answer from a former authorizer.
    std::string formMailbox = formOf ? mapi::MailboxDnOf(*formOf) : mailbox;
    std::optional<mapi::MessageSummary> form;
    // There is no break, so the last match wins. That is the newest form as long as the Inbox is
    // listed oldest first.
    for (const auto& message : mapi::ListMailboxMessages(formMailbox, "Inbox"))
        if (message.messageClass.rfind(service::kAuthorizationClassPrefix, 0) == 0)
            form = message;
    if (!form) {
        std::cerr << "vlrequest: there is no authorization form in the Inbox of " << formMailbox
                  << "\n";
        return 1;
    }
    auto detail = mapi::ShowMessage(form->id);
    if (!detail)
        return 1;

    request_sender::TestRequest answer;
    answer.machine = machine.value_or(world::CurrentMachine());
    answer.mailboxDn = mailbox;
    // The answer goes back under the form's own class, whose ending also names the site used
    // below.
    answer.messageClass = form->messageClass;
    std::string site = form->messageClass.substr(service::kClassPrefixLength);
    // The form's site may differ from the authorizer's, so only the organization part is taken
    // from his DN. An authorizer in /o=Acme/ou=West answering a form of East writes to the service
    // under /o=Acme/ou=East.
    std::string siteDn = directory::ParentDn(directory::SiteDnOf(mailbox)) + "/ou=" + site;
    answer.serviceDn = siteDn + "/cn=Recipients/cn=KSVELLORA";
    // Starts from a reset set, so properties the form doesn't carry keep their reset state.
    service::ResetRequestProperties(answer.properties);
    for (const auto& property : detail->properties) {
        // Keeps only string properties in the request's own range and turns the id into an index
        // from zero: kFirstRequestPropertyId becomes 0, and the first id past the count is
        // skipped.
        ULONG id = property.Id();
        if (id < service::kFirstRequestPropertyId ||
            id >= service::kFirstRequestPropertyId + service::kRequestPropertyCount ||
            !property.IsString())
            continue;
        service::SetRequestProperty(answer.properties, id - service::kFirstRequestPropertyId,
                                    property.AsString());
    }
    // One digit per slot, so rejecting slot 2 alone gives 110 followed by 27 ones. Rejected slots
    // index this string directly, so its length has to cover rules::kPropertySlotCount.
    std::string accepted(30, '1');
    for (int slot : rejected)
        accepted[static_cast<std::size_t>(slot)] = '0';
    // The flags, comments and names are set after the copying loop so that they replace what the
    // form held in those places.
    service::SetRequestProperty(answer.properties, service::kAcceptedFlags, accepted);
    service::SetRequestProperty(answer.properties, service::kModifiedFlags, std::string(30, '0'));
    if (comments)
        service::SetRequestProperty(answer.properties, service::kAuthorizerComments, *comments);
    directory::DirectorySchema().Ensure();
    // The account, home server and names are those of the mailbox that answers, also with
    // --form-of, where the form was read from another one.
    world::World::Current().Read([&](world::Db& db) {
        auto object = directory::GetObject(db, mailbox);
        answer.account = FirstText(db, object, directory::kAttrNtAccount);
        answer.homeServer =
            directory::RelativeName(FirstText(db, object, directory::kAttrHomeServer));
        service::SetRequestProperty(answer.properties, service::kAuthorizerName,
                                    FirstText(db, object, directory::kAttrDisplayName));
        service::SetRequestProperty(answer.properties, service::kAuthorizerGivenName,
                                    FirstText(db, object, directory::kAttrGivenName));
        service::SetRequestProperty(answer.properties, service::kAuthorizerSurname,
                                    FirstText(db, object, directory::kAttrSurname));
    });
    // As in SendRequest, the transport's result only decides between exit codes 0 and 1; the code
    // itself goes to stderr in hexadecimal.
    HRESULT result = request_sender::SendTestRequest(answer);
    if (FAILED(result)) {
        std::fprintf(stderr, "vlrequest: the answer was not sent (%x)\n",
                     static_cast<unsigned>(result));
        return 1;
    }
    std::cout << "Answered \"" << form->subject << "\" as " << mailbox << ": accepted " << accepted
              << "\n";
    return 0;
}

}  // namespace vl::vlrequest

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    // The test for no words comes first, because words[0] exists only when there is at least one.
    if (words.empty() || (words[0] != "send" && words[0] != "answer")) {
        std::cerr << "usage: vlrequest send ACCOUNT [NAME=VALUE...] [--machine NAME] "
                     "[--language NAME]\n"
                     "       vlrequest answer AUTHORIZER [--reject NAME...] [--comments TEXT] "
                     "[--form-of ACCOUNT] [--machine NAME]\n"
                     "  NAME is a property as the rule sections name it (City, Title, ...)\n";
        return 2;
    }
    // Both commands use the messaging system, so it is started before either runs. A failure
    // returns before the guard below exists, so nothing is shut down that did not start.
    if (HRESULT result = MAPIInitialize(nullptr); FAILED(result)) {
        std::fprintf(stderr, "vlrequest: the messaging system could not start (%x)\n",
                     static_cast<unsigned>(result));
        return 1;
    }
    // The destructor shuts the messaging system down on every return below, including those from
    // the catch blocks.
    struct Uninitialize {
        ~Uninitialize() { MAPIUninitialize(); }
    } uninitialize;
    // UsageError is itself a std::exception, so its handler has to stand first or usage mistakes
    // would exit with 1.
    try {
        // Drops the command word, so the commands see only their own arguments.
        std::vector<std::string> rest(words.begin() + 1, words.end());
        if (words[0] == "answer")
            return vl::vlrequest::AnswerAuthorization(rest);
        return vl::vlrequest::SendRequest(rest);
    } catch (const vl::vlrequest::UsageError& error) {
        std::cerr << "vlrequest: " << error.what() << "\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "vlrequest: " << error.what() << "\n";
        return 1;
    }
}
