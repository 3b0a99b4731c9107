// Requests and authorization answers through the running service's Inbox: the change lists, the
// directory writes, the authorization forms and the replies that arrive in the mailboxes.
#include "service/request_messages.h"
#include "service/request_service.h"

#include "service_world.h"
#include "settings_record.h"

#include <directory/attribute_schema.h>
#include <directory/attribute_value.h>
#include <directory/directory_store.h>
#include <edk/packed_section.h>
#include <frame/service_process.h>
#include <language/language_strings.h>
#include <library/binary_value.h>
#include <library/property_set.h>
#include <library/service_settings.h>
#include <mapi/mailboxes.h>
#include <testing/request_sender.h>
#include <win32/eventlog.h>
#include <win32/handles.h>
#include <win32/sync.h>
#include <win32/thread.h>
#include <world/paths.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace vl::service::testing {
namespace {

using request_sender::SendTestRequest;

// Sends requests and authorization answers to the service's mailbox, runs Inbox passes on the
// test's own thread and then looks at the directory, the mailboxes and the event log. A test first
// adjusts m_settings, then calls Start, which stores them and brings the service up, then Send and
// Pass, and reads the results with Inbox and ServiceEvents. A later change to m_settings reaches
// the service only through WriteSettings and a wait for the poll. Two tests at the start call the
// sorting of changes and the choice of language directly, without a running service.
constexpr int kCitySlot = 1;
constexpr int kTitleSlot = 5;
constexpr const char* kAuthorizationClass = "IPM.VLAFormEast";

// An English default text, with the placeholder replaced when it has one.
std::string English(int index, const char* placeholder = "", const std::string& name = "") {
    CLanguageStrings defaults;
    std::string text = defaults.GetText(index);
    // Only the first occurrence is replaced, and the length 2 fits placeholders such as "%a" and
    // "%s". A text without the placeholder comes back unchanged, so English(16, "%a", "Ben Wong")
    // differs from English(16) only where the name goes.
    if (*placeholder && text.find(placeholder) != std::string::npos)
        text.replace(text.find(placeholder), 2, name);
    return text;
}

// Replaces one attribute's values, as an administrator would, past the service.
void SetDirectoryTexts(const std::string& dn, std::string_view name,
                       const std::vector<std::string>& texts) {
    directory::DirectorySchema().Ensure();
    world::World::Current().Write([&](world::Db& db) {
        directory::DirectoryObject object = directory::GetObject(db, dn);
        const directory::AttributeDefinition* attribute =
            directory::ResolveAttribute(db, object, name);
        // The assertion leaves only the lambda, but that keeps the null pointer from being used
        // below, and nothing follows the write in this function.
        ASSERT_NE(attribute, nullptr) << name;
        // The given list becomes the whole value of the attribute. An empty list leaves it without
        // values, which is how one case below takes away a display name.
        directory::WriteValues(db, object, *attribute,
                               std::vector<directory::Value>(texts.begin(), texts.end()));
    });
}

// One received message in the form the tests compare. Body and importance keep their defaults,
// empty and 0, when the message has no such property, and the request properties then stay marked
// as not present.
struct Mail {
    std::string messageClass;
    std::string subject;
    std::string body;
    LONG importance = 0;
    RequestProperties properties;
};

// The service installed on EXSRV1, started in this process up to watching its Inbox; its
// Inbox passes are run by the tests themselves.
class RequestProcessingWorld : public ServiceWorld {
protected:
    void SetUp() override {
        ServiceWorld::SetUp();
        // A fatal assertion in a called function returns only from that function, so the failure
        // has to be asked for here before more is built on the world.
        if (HasFatalFailure())
            return;
        m_organization->Workstation("WKS1");
        InstallWithSetup();
        if (HasFatalFailure())
            return;
        // Every property starts as one that may be changed. A test sets a single position to '0'
        // before Start to forbid that slot.
        m_settings.changePermissions.assign(library::kChangePermissionCount, '1');
        // Ben Wong is the authorizer by default, but he is asked only in tests that also switch
        // authorizationRequired on.
        m_settings.authorizerName = "Ben Wong";
        m_settings.authorizerAddress = kBwongDn;
        m_settings.authorizerAddressType = "EX";
    }

    void TearDown() override {
        if (m_worker) {
            // The worker thread runs on a bare pointer to the service, so it is told to stop and
            // waited for, up to ten seconds, before the service is destroyed. The events are
            // closed after that, because the worker and the service use them.
            SetEvent(WorkStopEvent);
            WaitForSingleObject(m_worker, 10000);
            CloseHandle(m_worker);
        }
        m_service.reset();
        for (HANDLE* event : {&WorkStartEvent, &WorkStopEvent, &WorkDoneEvent}) {
            // The events are globals. They stay null when Start never ran, and they are set back
            // to null so that the next test does not meet a closed handle.
            if (*event)
                CloseHandle(*event);
            *event = nullptr;
        }
        ServiceWorld::TearDown();
    }

    // Writes the settings record and starts the service, or the test's kind of it.
    void Start(std::unique_ptr<CRequestService> service = nullptr) {
        // The record must be stored before the service initializes, since that is where the
        // service gets its settings. Changes a test made to m_settings earlier are included.
        WriteSettings(m_settings);
        // Creates manual-reset events that begin unsignalled: once set, such an event stays set
        // until it is reset. They have to exist before the worker thread is created.
        for (HANDLE* event : {&WorkStartEvent, &WorkStopEvent, &WorkDoneEvent})
            *event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        // A test may hand in a derived service; ownership moves to the fixture either way, so
        // TearDown treats both alike.
        m_service = service ? std::move(service) : std::make_unique<CRequestService>();
        m_service->SetPollIntervals(900000, 50);
        DWORD id = 0;
        m_worker =
            CreateThread(nullptr, 0, &CRequestService::WorkerThread, m_service.get(), 0, &id);
        ASSERT_NE(m_worker, nullptr);
        // Set only after the handle was checked and before Initialize, so the service finds its
        // worker already running.
        m_service->m_threadStarted = true;
        ASSERT_TRUE(m_service->Initialize());
    }

    // A language file on the share with one text, before the service starts.
    static void PutLanguageText(const std::string& language, int index, const std::string& text) {
        // This table serves only to look up the section and key under which a text index is
        // stored. The file holds that one text; for the others the service falls back to English,
        // as the German reply below shows.
        CLanguageStrings strings;
        auto host = world::World::Current().Read([&](world::Db& db) {
            return world::HostPathOnMachine(
                db, kServer, "C:\\exchsrvr\\ADD-INS\\VLADMIN\\i386\\" + language + ".INI");
        });
        ASSERT_TRUE(host);
        std::ofstream(*host) << "[" << strings.GetSection(index) << "]\n"
                             << strings.GetKey(index) << "=" << text << "\n";
    }

    // Ann West's mailbox in site West, on that site's server EXSRV2.
    void AddWestSite() {
        // The site and its server are created first because the mailbox refers to both by name.
        m_organization->Site("West").Server("EXSRV2", "West");
        m_organization->Account({"awest", "secret", "Ann West"});
        m_organization->Mailbox({.site = "West",
                                 .alias = "awest",
                                 .displayName = "Ann West",
                                 .givenName = "Ann",
                                 .surname = "West",
                                 .server = "EXSRV2",
                                 .ntAccount = "ACME\\awest"});
    }

    static RequestProperties JohnsRequest() {
        return RequestFrom("John Doe", kJdoeDn, "John", "Doe");
    }

    // Sends from the mailbox of that alias as its owner on WKS1.
    static void Send(const char* alias, const char* dn, const RequestProperties& properties,
                     const std::string& messageClass = "") {
        // The alias gives the Windows account and the DN gives the sending mailbox, so the two
        // must belong to the same person. The requester named in the properties is independent of
        // both, which lets a test send in another person's name. With no class given, the sender
        // uses the request form's class for the site.
        ASSERT_EQ(SendTestRequest({"WKS1", std::string("ACME\\") + alias, dn, kServer, kAgentDn,
                                   kSite, messageClass, "", properties}),
                  S_OK);
    }

    // Handles what is in the service's Inbox before it returns, so the tests can look at the
    // results at once without waiting.
    void Pass() { ASSERT_TRUE(m_service->ProcessInbox()) << m_service->GetErrorText(); }

    static std::vector<Mail> Inbox(const char* dn) {
        std::vector<Mail> mails;
        // Messages are returned in the order of the listing. The tests rely on this when they take
        // replies[1] or the last entry as the newest reply.
        for (const auto& summary : mapi::ListMailboxMessages(dn, "Inbox")) {
            Mail mail;
            mail.messageClass = summary.messageClass;
            mail.subject = summary.subject;
            ResetRequestProperties(mail.properties);
            // The listing gives class and subject; body, importance and the request properties are
            // taken from the full message, fetched by its identifier.
            auto detail = mapi::ShowMessage(summary.id);
            for (const auto& property : detail->properties) {
                if (property.tag == PR_BODY)
                    mail.body = property.AsString();
                if (property.tag == PR_IMPORTANCE)
                    mail.importance = property.AsLong();
                // Copies a property only if its tag belongs to the request set. Entries that match
                // nothing keep present = false, so a test can tell "not sent" from "sent empty".
                for (FormProperty& entry : mail.properties)
                    if (entry.tag == property.tag)
                        entry = {entry.tag, property.AsString(), true};
            }
            mails.push_back(std::move(mail));
        }
        return mails;
    }

    // Returns the first insertion string of each matching event on the service's machine. An event
    // without strings still gives an empty entry, so the size of the result is the number of
    // events.
    static std::vector<std::string> ServiceEvents(DWORD id) {
        std::vector<std::string> texts;
        for (const auto& entry : win32::ReadEventLog(kServer))
            if (entry.source == kServiceName && entry.eventId == id)
                texts.push_back(entry.strings.empty() ? "" : entry.strings.front());
        return texts;
    }

    // The answer the authorizer form sends back for a received authorization form.
    static RequestProperties Answer(const Mail& form, const std::string& authorizer,
                                    std::string accepted, std::string modified) {
        // Starts from what the form carried, so a change that was left out of the form is left out
        // of the answer too unless a test adds it again. Both flag strings have one character per
        // slot, 30 in all.
        RequestProperties answer = form.properties;
        SetRequestProperty(answer, kAuthorizerName, authorizer);
        SetRequestProperty(answer, kAcceptedFlags, std::move(accepted));
        SetRequestProperty(answer, kModifiedFlags, std::move(modified));
        return answer;
    }

    library::ServiceSettings m_settings;
    std::unique_ptr<CRequestService> m_service;
    HANDLE m_worker = nullptr;
};

// Labels and reasons of the English defaults: "City" is slot 1, "Title" slot 5.
TEST(ChangeListsTest, ChangesAreSortedByModeAndByTheAuthorizersMarks) {
    CLanguageStrings table;
    // One character per slot, 0 to 29, where 28 is the manager and 29 the direct reports. '0'
    // forbids a change; '1' and '2' both let it through here.
    std::string modes(30, '1');
    modes[kTitleSlot] = '0';
    modes[2] = '2';  // the user list is the form's business
    struct Case {
        const char* what;
        const char* accepted;  // nullptr: a request
        const char* edited;
        const char* rejected;
        const char* found;
        const char* modified;
        bool managerRefused = false;
    } cases[] = {
        {"request", nullptr, nullptr, "\nTitle: Chief (Property not allowed to be changed)",
         "\nCity: Springfield\nState/Province: IL\nManager: Barbara Boss", ""},
        {"29 flags are no answer", "00000000000000000000000000000", nullptr,
         "\nTitle: Chief (Property not allowed to be changed)",
         "\nCity: Springfield\nState/Province: IL\nManager: Barbara Boss", ""},
        {"answer", "011000000000000000000000000000", "01",
         "\nTitle: Chief (Property not allowed to be changed)\nManager: Barbara Boss "
         "(Change was rejected by Ben Wong)",
         "\nState/Province: IL", "\nCity: Springfield"},
        {"all rejected", "000000000000000000000000000000", "111111111111111111111111111111",
         "\nCity: Springfield (Change was rejected by Ben Wong)\nState/Province: IL (Change was "
         "rejected by Ben Wong)\nTitle: Chief (Property not allowed to be changed)\nManager: "
         "Barbara Boss (Change was rejected by Ben Wong)",
         "", ""},
        {"manager refused", nullptr, nullptr,
         "\nTitle: Chief (Property not allowed to be changed)\nManager: Barbara Boss Choose a "
         "different manager.",
         "\nCity: Springfield\nState/Province: IL", "", true},
        {"manager refused in an answer that accepts it", "111111111111111111111111111111", "",
         "\nTitle: Chief (Property not allowed to be changed)\nManager: Barbara Boss Choose a "
         "different manager.",
         "\nCity: Springfield\nState/Province: IL", "", true},
    };
    for (const Case& c : cases) {
        RequestProperties properties = RequestFrom("John Doe", kJdoeDn, "John", "Doe");
        SetRequestProperty(properties, SlotProperty(kCitySlot), "Springfield");
        SetRequestProperty(properties, SlotProperty(2), "IL");
        SetRequestProperty(properties, SlotProperty(kTitleSlot), "Chief");
        SetRequestProperty(properties, kNewManager, std::string("1;") + kBossDn + ";Barbara Boss");
        // The authorizer's name is set in every case, also in the requests, to show that the name
        // alone does not make an answer. That depends on the accepted flags.
        SetRequestProperty(properties, kAuthorizerName, "Ben Wong");
        // A null pointer leaves the property out, which makes the case a request. An answer needs
        // all 30 flags: the case with 29 of them is sorted as if there were none.
        if (c.accepted)
            SetRequestProperty(properties, kAcceptedFlags, c.accepted);
        // This string may be shorter than 30; slots beyond its end count as not edited by the
        // authorizer.
        if (c.edited)
            SetRequestProperty(properties, kModifiedFlags, c.edited);
        std::string rejected, found, modified;
        // In the case "answer", City (slot 1) has '1' in both strings and goes to modified.
        // State/Province (slot 2) is accepted but lies past the end of "01", so it goes to found.
        // Title is forbidden by its mode and the manager (slot 28) has '0', so both go to
        // rejected, each with its own reason. In "all rejected" the edited marks are all '1' and
        // change nothing: a refusal comes before an edit.
        SortChanges(table, modes, properties, rejected, found, modified, c.managerRefused);
        EXPECT_EQ(rejected, c.rejected) << c.what;
        EXPECT_EQ(found, c.found) << c.what;
        EXPECT_EQ(modified, c.modified) << c.what;
        // Sorting also takes a rejected change out of the property set. What is left there is what
        // may still be written or put in a form.
        EXPECT_FALSE(properties[SlotProperty(kTitleSlot)].present) << c.what;
        bool managerRejected = std::string(c.rejected).find("Manager") != std::string::npos;
        EXPECT_EQ(properties[kNewManager].present, !managerRejected) << c.what;
    }
}

TEST(ChangeListsTest, LanguageNamesAreExact) {
    CLanguageSet languages;
    languages.EnsureEnglish();
    CLanguageStrings defaults;
    for (const char* name : {"", "ENGLISH", "english", "KLINGON"}) {
        RequestProperties properties = RequestFrom("John Doe", kJdoeDn, "John", "Doe", name);
        const CLanguageStrings& table = MessageLanguage(languages, properties, defaults);
        bool known = std::string(name).empty() || std::string(name) == "ENGLISH";
        // Compares addresses, not contents: the question is whether the fallback table itself was
        // returned. Only "ENGLISH" in capitals and the empty name find a table in the set.
        EXPECT_EQ(&table == &defaults, !known) << name;
        // An empty name is replaced by "ENGLISH" in the properties, while an unknown name such as
        // "KLINGON" stays as it was sent.
        EXPECT_EQ(properties[kFormLanguage].value, *name ? name : "ENGLISH");
    }
}

TEST_F(RequestProcessingWorld, RequestIsAppliedAtOnceAndRepliedInTheRequestersLanguage) {
    // The file must be on the share before Start. It holds only the subject text, so the reply
    // mixes a German subject with English sentences.
    PutLanguageText("GERMAN", 13, "Bearbeitet");
    Start();
    RequestProperties request = RequestFrom("John Doe", kJdoeDn, "John", "Doe", "GERMAN");
    SetRequestProperty(request, SlotProperty(kCitySlot), "Springfield");
    Send("jdoe", kJdoeDn, request);
    Pass();

    EXPECT_EQ(DirectoryTexts(kJdoeDn, "City"), std::vector<std::string>{"Springfield"});
    auto replies = Inbox(kJdoeDn);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].subject, "Bearbeitet");
    EXPECT_EQ(replies[0].importance, kImportanceNormal);
    EXPECT_NE(replies[0].body.find(": Springfield"), std::string::npos) << replies[0].body;
    EXPECT_NE(replies[0].body.find(English(29)), std::string::npos) << "commit text in the body";
    EXPECT_TRUE(mapi::ListMailboxMessages(kAgentDn, "Inbox").empty());
    // A handled request leaves no event 102; the refusal tests below count those events.
    EXPECT_TRUE(ServiceEvents(102).empty());
}

TEST_F(RequestProcessingWorld, FailedWriteIsReportedInTheReply) {
    Start();
    // Added after Start, so the fault meets the write for this request and not the service's
    // start.
    AddFault("DAPIWrite", 0xC0000001);
    RequestProperties request = JohnsRequest();
    SetRequestProperty(request, SlotProperty(kCitySlot), "Springfield");
    Send("jdoe", kJdoeDn, request);
    Pass();
    EXPECT_TRUE(DirectoryTexts(kJdoeDn, "City").empty());
    auto replies = Inbox(kJdoeDn);
    ASSERT_EQ(replies.size(), 1u);
    // Text 14 is the subject when something failed, 13 when a request or answer was carried out,
    // and 12 when a request arrives while authorization is required.
    EXPECT_EQ(replies[0].subject, English(14));
    EXPECT_EQ(replies[0].importance, kImportanceHigh);
    // The failure text stands on a line of its own, and the commit text, number 29, must not
    // appear with it.
    EXPECT_NE(replies[0].body.find("\n" + English(30) + "\n"), std::string::npos)
        << replies[0].body;
    EXPECT_EQ(replies[0].body.find(English(29)), std::string::npos);
    EXPECT_TRUE(ServiceEvents(102).empty()) << "the requester was told";
}

TEST_F(RequestProcessingWorld, PropertyNobodyMayChangeIsRejectedAndNothingWritten) {
    // Permissions are applied before authorization is considered. City is the only change, so once
    // it is rejected nothing is left to ask the authorizer about.
    m_settings.changePermissions[kCitySlot] = '0';
    m_settings.authorizationRequired = true;
    Start();
    RequestProperties request = JohnsRequest();
    SetRequestProperty(request, SlotProperty(kCitySlot), "Springfield");
    Send("jdoe", kJdoeDn, request);
    Pass();

    EXPECT_TRUE(DirectoryTexts(kJdoeDn, "City").empty());
    EXPECT_TRUE(Inbox(kBwongDn).empty()) << "no authorization form for nothing allowed";
    auto replies = Inbox(kJdoeDn);
    ASSERT_EQ(replies.size(), 1u);
    // The subject is the one for pending authorization although no form went out. The high
    // importance and the rejection in the body tell the requester that the change was turned down.
    EXPECT_EQ(replies[0].subject, English(12));
    EXPECT_EQ(replies[0].importance, kImportanceHigh);
    EXPECT_NE(replies[0].body.find(": Springfield " + English(27)), std::string::npos);
    EXPECT_NE(replies[0].body.find(English(24)), std::string::npos);
}

TEST_F(RequestProcessingWorld, RequestNeedingAuthorizationGoesToTheConfiguredAuthorizer) {
    // With authorization required the request is not written but passed on, and the requester gets
    // a notice. The directory changes only when an accepted answer comes back.
    m_settings.authorizationRequired = true;
    Start();
    RequestProperties request = JohnsRequest();
    SetRequestProperty(request, SlotProperty(kCitySlot), "Springfield");
    SetRequestProperty(request, kAuthorizerComments, "forged");  // never copied
    Send("jdoe", kJdoeDn, request);
    Pass();

    EXPECT_TRUE(DirectoryTexts(kJdoeDn, "City").empty());
    auto forms = Inbox(kBwongDn);
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].messageClass, kAuthorizationClass);
    EXPECT_EQ(forms[0].subject, "Authorize changes for John Doe");
    EXPECT_EQ(forms[0].body, English(2));
    EXPECT_EQ(forms[0].properties[SlotProperty(kCitySlot)].value, "Springfield");
    // The language goes along in the form, and Answer copies it back, so the service can still
    // choose the requester's language for the final reply.
    EXPECT_EQ(forms[0].properties[kFormLanguage].value, "ENGLISH");
    EXPECT_FALSE(forms[0].properties[kAuthorizerComments].present);

    auto replies = Inbox(kJdoeDn);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].subject, English(12));
    EXPECT_EQ(replies[0].importance, kImportanceNormal);
    // Text 16 says that a form was sent and names the authorizer in place of "%a".
    EXPECT_NE(replies[0].body.find(English(16, "%a", "Ben Wong")), std::string::npos)
        << replies[0].body;
}

TEST_F(RequestProcessingWorld, ManagerAuthorizesWhenSoConfigured) {
    m_settings.authorizationRequired = true;
    // John's manager is Barbara Boss, so the form goes to her, and Ben Wong, though still
    // configured, gets nothing.
    m_settings.managerAuthorizes = true;
    Start();
    RequestProperties request = JohnsRequest();
    SetRequestProperty(request, SlotProperty(kTitleSlot), "Chief");
    Send("jdoe", kJdoeDn, request);
    Pass();
    EXPECT_TRUE(Inbox(kBwongDn).empty());
    ASSERT_EQ(Inbox(kBossDn).size(), 1u);
    EXPECT_EQ(Inbox(kBossDn)[0].messageClass, kAuthorizationClass);
}

TEST_F(RequestProcessingWorld, AuthorizationFormToTheServiceItselfIsAFailedSend) {
    m_settings.authorizationRequired = true;
    m_settings.authorizerName = "KS Vellora";
    // The authorizer is now the service's own mailbox. A form sent there would land in the very
    // Inbox that the service reads, so it is treated as a send that failed and the requester is
    // told.
    m_settings.authorizerAddress = kAgentDn;
    Start();
    RequestProperties request = JohnsRequest();
    SetRequestProperty(request, SlotProperty(kCitySlot), "Springfield");
    Send("jdoe", kJdoeDn, request);
    Pass();
    EXPECT_TRUE(mapi::ListMailboxMessages(kAgentDn, "Inbox").empty());
    auto replies = Inbox(kJdoeDn);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].subject, English(14));
    EXPECT_EQ(replies[0].importance, kImportanceHigh);
    EXPECT_NE(replies[0].body.find("A verification form could not be sent to KS Vellora."),
              std::string::npos)
        << replies[0].body;
}

TEST_F(RequestProcessingWorld, AnswerOfTheCurrentAuthorizerIsApplied) {
    m_settings.authorizationRequired = true;
    Start();
    RequestProperties request = JohnsRequest();
    SetRequestProperty(request, SlotProperty(kCitySlot), "Springfield");
    SetRequestProperty(request, SlotProperty(kTitleSlot), "Chief");
    Send("jdoe", kJdoeDn, request);
    Pass();
    auto forms = Inbox(kBwongDn);
    ASSERT_EQ(forms.size(), 1u);
    // Only City is accepted, and it is also marked as edited. Title keeps '0', which rejects it
    // although the answer still carries its value.
    std::string accepted(30, '0'), modified(30, '0');
    accepted[kCitySlot] = '1';
    modified[kCitySlot] = '1';
    RequestProperties answer = Answer(forms[0], "Ben Wong", accepted, modified);
    // The authorizer's own value replaces the requested one, and this is the value that must reach
    // the directory.
    SetRequestProperty(answer, SlotProperty(kCitySlot), "Shelbyville");
    SetRequestProperty(answer, kAuthorizerComments, "Moved.");
    Send("bwong", kBwongDn, answer, kAuthorizationClass);
    Pass();

    EXPECT_EQ(DirectoryTexts(kJdoeDn, "City"), std::vector<std::string>{"Shelbyville"});
    EXPECT_TRUE(DirectoryTexts(kJdoeDn, "Title").empty()) << "rejected by the authorizer";
    auto replies = Inbox(kJdoeDn);
    // The first mail is the notice that authorization is pending, sent in the first pass; the
    // second reports the outcome.
    ASSERT_EQ(replies.size(), 2u);
    const Mail& reply = replies[1];
    EXPECT_EQ(reply.subject, English(13));
    EXPECT_EQ(reply.importance, kImportanceNormal);
    EXPECT_NE(reply.body.find(": Chief (Change was rejected by Ben Wong)"), std::string::npos)
        << reply.body;
    std::size_t comments = reply.body.find("Moved.");
    EXPECT_NE(reply.body.find(English(22) + "\n\n"), std::string::npos) << reply.body;
    ASSERT_NE(comments, std::string::npos);
    // The authorizer's comment has to come before the sentence about the committed changes.
    EXPECT_LT(comments, reply.body.find(English(29)));
}

TEST_F(RequestProcessingWorld, AnswerNotFromTheCurrentAuthorizerIsForwardedToHim) {
    m_settings.authorizationRequired = true;
    Start();
    RequestProperties request = JohnsRequest();
    SetRequestProperty(request, SlotProperty(kCitySlot), "Springfield");
    Send("jdoe", kJdoeDn, request);
    Pass();
    auto forms = Inbox(kBwongDn);
    ASSERT_EQ(forms.size(), 1u);
    RequestProperties answer =
        Answer(forms[0], "Ben Wong", std::string(30, '1'), std::string(30, '0'));

    // Sent from another mailbox in the current authorizer's name.
    Send("asmith", kAsmithDn, answer, kAuthorizationClass);
    Pass();
    // One form is from the original request and one is the answer sent on to him. The name in the
    // answer was right, so it is the sending mailbox that decides.
    EXPECT_EQ(Inbox(kBwongDn).size(), 2u);

    // The manager authorizes now: Ben's answer goes to Barbara Boss.
    m_settings.managerAuthorizes = true;
    WriteSettings(m_settings);
    // The answer may be sent before the service holds the new record, because it is not handled
    // until Pass runs.
    Send("bwong", kBwongDn, answer, kAuthorizationClass);
    // The settings record is polled; wait for the service to hold the new one.
    for (int i = 0; i < 200 && !m_service->GetSettings().managerAuthorizes; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Waiting is limited to 200 steps of 50 ms, about ten seconds. With the old record Ben would
    // still be the authorizer and his answer would be applied, so the test must not go on without
    // the new one.
    ASSERT_TRUE(m_service->GetSettings().managerAuthorizes);
    Pass();
    EXPECT_TRUE(DirectoryTexts(kJdoeDn, "City").empty());
    // The single mail is the notice from the first pass.
    EXPECT_EQ(Inbox(kJdoeDn).size(), 1u) << "the requester gets no mail for a forwarded answer";
    ASSERT_EQ(Inbox(kBossDn).size(), 1u);
    EXPECT_EQ(Inbox(kBossDn)[0].properties[SlotProperty(kCitySlot)].value, "Springfield");
}

TEST_F(RequestProcessingWorld, DirectReportsReplaceTheRequestersReports) {
    Start();
    RequestProperties request = RequestFrom("Barbara Boss", kBossDn, "Barbara", "Boss");
    // The count of 1 covers Ben's name only; "Ben Wong; Just Ben" is display text and must not be
    // read as a second report.
    SetRequestProperty(request, kNewDirectReports,
                       std::string("1;") + kBwongDn + ";Ben Wong; Just Ben");
    Send("boss", kBossDn, request);
    Pass();
    EXPECT_EQ(DirectoryTexts(kBwongDn, "Manager"), std::vector<std::string>{kBossDn});
    // The list replaces the old one: John was under Barbara and is not in it, so his manager is
    // removed. The links are kept as the Manager value of each report.
    EXPECT_TRUE(DirectoryTexts(kJdoeDn, "Manager").empty());
    EXPECT_TRUE(DirectoryTexts(kAsmithDn, "Manager").empty());
    auto replies = Inbox(kBossDn);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].subject, English(13));
    EXPECT_NE(replies[0].body.find(": Ben Wong; Just Ben"), std::string::npos) << replies[0].body;
}

TEST_F(RequestProcessingWorld, AuthorizationMailFromTheServiceItselfIsRefused) {
    Start();
    RequestProperties answer = JohnsRequest();
    SetRequestProperty(answer, SlotProperty(kCitySlot), "Springfield");
    SetRequestProperty(answer, kAuthorizerName, "Ben Wong");
    SetRequestProperty(answer, kAcceptedFlags, std::string(30, '1'));
    // The agent's own mailbox is the sender, on the server and under the service account. The
    // answer names the right authorizer and accepts all 30 slots, so neither of these can be the
    // ground for refusing it.
    ASSERT_EQ(SendTestRequest({kServer, kServiceAccount, kAgentDn, kServer, kAgentDn, kSite,
                               kAuthorizationClass, "", answer}),
              S_OK);
    Pass();
    EXPECT_TRUE(DirectoryTexts(kJdoeDn, "City").empty());
    // An answer from another wrong sender is forwarded to the authorizer, but not this one; it
    // leaves nothing except the event.
    EXPECT_TRUE(Inbox(kBwongDn).empty());
    EXPECT_TRUE(Inbox(kJdoeDn).empty());
    EXPECT_EQ(ServiceEvents(102).size(), 1u);
}

TEST_F(RequestProcessingWorld, RequestNotSentByTheRequesterIsRefused) {
    Start();
    RequestProperties request = JohnsRequest();
    SetRequestProperty(request, SlotProperty(kCitySlot), "Springfield");
    // Anna's mailbox sends a request whose properties name John. The two do not agree, so nothing
    // is written and neither of them gets a reply.
    Send("asmith", kAsmithDn, request);
    Pass();
    EXPECT_TRUE(DirectoryTexts(kJdoeDn, "City").empty());
    EXPECT_TRUE(Inbox(kJdoeDn).empty());
    EXPECT_TRUE(Inbox(kAsmithDn).empty());
    EXPECT_TRUE(mapi::ListMailboxMessages(kAgentDn, "Inbox").empty());
    auto events = ServiceEvents(102);
    ASSERT_EQ(events.size(), 1u);
    // The event names the requester that the message claimed.
    EXPECT_NE(events[0].find(kJdoeDn), std::string::npos) << events[0];
}

TEST_F(RequestProcessingWorld, MessagesAreSortedByClassAndSite) {
    Start();
    RequestProperties request = JohnsRequest();
    SetRequestProperty(request, SlotProperty(kCitySlot), "Springfield");
    // The site at the end of a message class is compared exactly, so "east" is not this service's
    // East. The site within a requester's directory name is compared without regard to case, as a
    // later test shows.
    Send("jdoe", kJdoeDn, request, "IPM.VLUFormeast");
    Send("jdoe", kJdoeDn, request, "IPM.VLUForm");
    Send("jdoe", kJdoeDn, request, "IPM.VLAFormWest");
    // An ordinary mail is removed like the others but leaves no event, which is why four messages
    // give three events.
    Send("jdoe", kJdoeDn, request, "IPM.Note");
    Pass();
    EXPECT_TRUE(DirectoryTexts(kJdoeDn, "City").empty());
    EXPECT_TRUE(Inbox(kJdoeDn).empty());
    EXPECT_TRUE(mapi::ListMailboxMessages(kAgentDn, "Inbox").empty());
    std::string request1 =
        "Received a 'Request for Property Changes' form that was meant for the "
        "site: ";
    // The events come in the order of the messages. For the class without a site the name is
    // simply empty in the text.
    EXPECT_EQ(
        ServiceEvents(102),
        (std::vector<std::string>{
            request1 + "east  Cannot process this form.", request1 + "  Cannot process this form.",
            "Received an 'Authorization' form that was meant for site: West  Cannot "
            "process this form."}));
}

// The service as the tests of one settings copy need it: every message is handled with the
// record the test gives, whatever record the service holds.
class ServiceWithRecord : public CRequestService {
public:
    // Keeps its own copy of the record, so changes to the stored settings cannot reach it.
    explicit ServiceWithRecord(library::ServiceSettings record) : m_record(std::move(record)) {}

protected:
    bool OnMessage(LPMESSAGE message, bool& deleteMessage) override {
        // Set before anything can fail, so the message is deleted even when its class cannot be
        // read.
        deleteMessage = true;
        std::string messageClass;
        if (!GetMessageClass(message, messageClass))
            return false;
        // There is no check of the class or its site here: whatever is not an authorization form
        // is handled as a request.
        return messageClass == kAuthorizationClass ? ProcessAuthorizationForm(m_record, message)
                                                   : ProcessRequestForm(m_record, message);
    }

private:
    library::ServiceSettings m_record;
};

TEST_F(RequestProcessingWorld, EveryStepOfAMessageFollowsTheOneRecordItWasGiven) {
    // The stored record contradicts the given one in every value that a step reads.
    library::ServiceSettings given = m_settings;
    given.authorizationRequired = true;
    given.authorizerName = "Anna Smith";
    given.authorizerAddress = kAsmithDn;
    // The copy in given was taken before these changes, so the two records now disagree. A step
    // that read the stored one would show at once: City would be rejected, or written without
    // asking, or the form would go to Ben instead of Anna.
    m_settings.changePermissions.assign(library::kChangePermissionCount, '0');
    m_settings.authorizationRequired = false;
    Start(std::make_unique<ServiceWithRecord>(given));
    // Confirms that the service really holds the contradicting record; otherwise the test would
    // prove nothing.
    ASSERT_EQ(m_service->GetSettings(), m_settings);

    RequestProperties request = JohnsRequest();
    SetRequestProperty(request, SlotProperty(kCitySlot), "Springfield");
    Send("jdoe", kJdoeDn, request);
    Pass();
    EXPECT_TRUE(DirectoryTexts(kJdoeDn, "City").empty());
    EXPECT_TRUE(Inbox(kBwongDn).empty());
    auto forms = Inbox(kAsmithDn);
    ASSERT_EQ(forms.size(), 1u);
    auto replies = Inbox(kJdoeDn);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].subject, English(12));
    // Text 21 heads the changes that await authorization. Text 32 is the label of City, which is
    // slot 1; Title, slot 5, has label 36.
    EXPECT_NE(replies[0].body.find(English(21) + "\n\n" + English(32) + ": Springfield"),
              std::string::npos)
        << replies[0].body;
    EXPECT_NE(replies[0].body.find(English(16, "%a", "Anna Smith")), std::string::npos)
        << replies[0].body;

    // Anna is the authorizer only in the given record. Judged by the stored one, her answer would
    // be forwarded to Ben, whose Inbox is checked below.
    Send("asmith", kAsmithDn,
         Answer(forms[0], "Anna Smith", std::string(30, '1'), std::string(30, '0')),
         kAuthorizationClass);
    Pass();
    EXPECT_EQ(DirectoryTexts(kJdoeDn, "City"), std::vector<std::string>{"Springfield"});
    EXPECT_TRUE(Inbox(kBwongDn).empty()) << "not forwarded to the stored authorizer";
    replies = Inbox(kJdoeDn);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1].subject, English(13));
    EXPECT_NE(replies[1].body.find(English(17, "%a", "Anna Smith")), std::string::npos)
        << replies[1].body;
    EXPECT_NE(replies[1].body.find(English(29)), std::string::npos) << replies[1].body;
    EXPECT_TRUE(ServiceEvents(102).empty());
}

// The record changes again and again while one pass handles many requests; whatever record a
// request met, its reply says what was done with it.
TEST_F(RequestProcessingWorld, RepliesAgreeWithWhatWasDoneWhileTheSettingsChange) {
    constexpr int kRequests = 40;
    Start();
    for (int i = 0; i < kRequests; ++i) {
        RequestProperties request = JohnsRequest();
        // Each request gets its own value, "C0" to "C39", so that a form and a reply can be
        // matched by it later.
        SetRequestProperty(request, SlotProperty(kCitySlot), "C" + std::to_string(i));
        Send("jdoe", kJdoeDn, request);
    }
    // Two records as the kit hands them over, flipping "authorization required".
    std::vector<library::CBinaryValue> packed(2);
    // The index is used as the flag: packed[0] holds authorization off and packed[1] holds it on.
    // Nothing else differs between the two records.
    for (int on = 0; on < 2; ++on) {
        library::ServiceSettings settings = m_settings;
        settings.authorizationRequired = on;
        library::CPropertySetArray sections;
        library::AddServiceSettings(sections, settings);
        ASSERT_TRUE(sections.GetAt(0)->Pack(packed[on]));
    }
    // Calls back as the kit's poll thread does, so that changes land in the middle of messages;
    // bounded, though the pass normally ends long before.
    std::jthread flipper([&](std::stop_token stop) {
        // The limit of 20000 rounds with a sleep of at least 1 ms each gives 20 seconds or more,
        // so the loop ends even if it is never asked to stop.
        for (int i = 0; i < 20000 && !stop.stop_requested(); ++i) {
            const library::CBinaryValue& record = packed[static_cast<std::size_t>(i % 2)];
            ULONG count = 0;
            LPSPropValue values = nullptr;
            // The record is unpacked afresh in each round, so every callback gets its own array of
            // values.
            if (FAILED(edk::UnpackSection(record.GetData(), static_cast<ULONG>(record.GetSize()),
                                          &count, &values)))
                break;
            CMailboxAgent::ConfigurationCallback(static_cast<CMailboxAgent*>(m_service.get()),
                                                 u"VLDATA", count, values);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    Pass();
    // Reached even if the pass failed, because the assertion in Pass returns only from Pass. The
    // thread is joined before the checks, so no more changes arrive while the results are read.
    flipper.request_stop();
    flipper.join();

    std::set<std::string> formValues;
    for (const Mail& form : Inbox(kBwongDn))
        formValues.insert(form.properties[SlotProperty(kCitySlot)].value);
    std::set<std::string> pending;
    auto replies = Inbox(kJdoeDn);
    // Each request gets exactly one reply, whichever record it met.
    ASSERT_EQ(replies.size(), static_cast<std::size_t>(kRequests));
    for (const Mail& reply : replies) {
        std::size_t at = reply.body.find(": C");
        ASSERT_NE(at, std::string::npos) << reply.body;
        // The value starts two characters after the colon and runs to the end of the line. For ":
        // C7" followed by a line break, the break is 4 after the colon, so 4 - 2 = 2 characters
        // are taken: "C7".
        std::string value = reply.body.substr(at + 2, reply.body.find('\n', at) - at - 2);
        bool formSent = reply.body.find(English(16, "%a", "Ben Wong")) != std::string::npos;
        bool committed = reply.body.find(English(29)) != std::string::npos;
        // Exactly one of the two must hold. A reply with both texts, or with neither, would mean
        // that its parts were built from different records.
        EXPECT_NE(formSent, committed) << reply.body;
        EXPECT_EQ(reply.subject, English(formSent ? 12 : 13)) << reply.body;
        // The heading of the change list has to agree as well: 21 goes with pending changes and 20
        // with committed ones, so the other one must not occur.
        EXPECT_EQ(reply.body.find(English(formSent ? 20 : 21)), std::string::npos) << reply.body;
        if (formSent)
            pending.insert(value);
    }
    // Comparing the sets works both ways: no form without a reply that mentions it, and no such
    // reply without its form.
    EXPECT_EQ(formValues, pending) << "a form went out exactly for each reply that says so";
}

TEST_F(RequestProcessingWorld, NewManagerMustBeAMailboxOtherThanTheRequester) {
    // A custom recipient has a directory entry but only an outside address, no mailbox, so it can
    // be found and must still be refused as a manager.
    m_organization->CustomRecipient({.site = kSite,
                                     .alias = "ext",
                                     .displayName = "Ext Partner",
                                     .emailAddress = "SMTP:partner@example.com"});
    Start();
    const std::string custom = "/o=Acme/ou=East/cn=Recipients/cn=ext";
    struct Case {
        const char* what;
        std::string dn;
        std::string name;
        std::vector<std::string> manager;  // John's manager afterwards
    } cases[] = {
        {"himself", kJdoeDn, "John Doe", {kBossDn}},
        {"himself in other letter case",
         "/O=ACME/OU=EAST/CN=RECIPIENTS/CN=JDOE",
         "John Doe",
         {kBossDn}},
        {"a custom recipient", custom, "Ext Partner", {kBossDn}},
        {"the service's own agent", kAgentDn, "KS Vellora", {kBossDn}},
        {"nobody the directory knows",
         "/o=Acme/ou=East/cn=Recipients/cn=ghost",
         "Ghost",
         {kBossDn}},
        {"another mailbox", kBwongDn, "Ben Wong", {kBwongDn}},
        {"nobody: the manager is removed", "", "", {}},
    };
    std::size_t replyCount = 0;
    for (const Case& c : cases) {
        RequestProperties request = JohnsRequest();
        // The text of the case serves as the city. It is new each time, so finding it in the
        // directory proves that this request was applied and not an earlier one.
        SetRequestProperty(request, SlotProperty(kCitySlot), c.what);
        // An empty value is a change too and removes the manager; leaving the property out would
        // change nothing. Otherwise the value has one name, then the display text.
        SetRequestProperty(request, kNewManager,
                           c.dn.empty() ? std::string() : "1;" + c.dn + ";" + c.name);
        Send("jdoe", kJdoeDn, request);
        Pass();
        EXPECT_EQ(DirectoryTexts(kJdoeDn, "City"), std::vector<std::string>{c.what})
            << "the other changes are written";
        EXPECT_EQ(DirectoryTexts(kJdoeDn, "Manager"), c.manager) << c.what;
        auto replies = Inbox(kJdoeDn);
        // The Inbox is not emptied between cases, so the count must grow by one each time, and the
        // newest reply is the last.
        ASSERT_EQ(replies.size(), ++replyCount) << c.what;
        const Mail& reply = replies.back();
        // Whether the case expects a refusal follows from its result: Barbara is still the manager
        // only if the new one was turned down.
        bool refused = c.manager == std::vector<std::string>{kBossDn};
        // Label 66 is the manager's and text 69 the reason for the refusal. For Ghost the line
        // ends with the name "Ghost" and that reason.
        std::string rejection = "\n" + English(66) + ": " + c.name + " " + English(69);
        EXPECT_EQ(reply.body.find(rejection) != std::string::npos, refused) << c.what << "\n"
                                                                            << reply.body;
        // A refused manager does not change the subject, because the rest of the request was
        // carried out.
        EXPECT_EQ(reply.subject, English(13)) << c.what;
        // Put John back under Barbara for the next case.
        SetDirectoryTexts(kJdoeDn, "Manager", {kBossDn});
    }
    EXPECT_TRUE(ServiceEvents(102).empty());
}

TEST_F(RequestProcessingWorld, RefusedManagerIsNotAskedOfTheAuthorizerNorAppliedFromAnAnswer) {
    m_settings.authorizationRequired = true;
    Start();
    RequestProperties request = JohnsRequest();
    SetRequestProperty(request, SlotProperty(kCitySlot), "Springfield");
    // John names himself as his manager. The change is dropped before the form is built, but City
    // still needs authorization, so a form does go out.
    SetRequestProperty(request, kNewManager, std::string("1;") + kJdoeDn + ";John Doe");
    Send("jdoe", kJdoeDn, request);
    Pass();
    auto forms = Inbox(kBwongDn);
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_FALSE(forms[0].properties[kNewManager].present) << "left out of the form";

    // An answer that carries the refused manager all the same.
    RequestProperties answer =
        Answer(forms[0], "Ben Wong", std::string(30, '1'), std::string(30, '0'));
    // The flags accept all slots, the manager's included. The new manager is therefore checked
    // again when an answer arrives, and the authorizer's consent does not override the refusal.
    SetRequestProperty(answer, kNewManager, std::string("1;") + kJdoeDn + ";John Doe");
    Send("bwong", kBwongDn, answer, kAuthorizationClass);
    Pass();
    EXPECT_EQ(DirectoryTexts(kJdoeDn, "City"), std::vector<std::string>{"Springfield"});
    EXPECT_EQ(DirectoryTexts(kJdoeDn, "Manager"), std::vector<std::string>{kBossDn});
    auto replies = Inbox(kJdoeDn);
    // The second reply gives the reason for the refusal next to the name, although City from the
    // same answer was written.
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_NE(replies[1].body.find(": John Doe " + English(69)), std::string::npos)
        << replies[1].body;
}

struct AuthorizerCase {
    const char* what;
    const char* requester;  // alias; his DN is /o=Acme/ou=East/cn=Recipients/cn=<alias>
    const char* requesterName;
    // The type of the configured authorizer's address, "EX" for a mailbox in the organization.
    // Empty means that no form can be sent to him.
    const char* authorizerAddressType;
    // Done to the directory before the request.
    void (*prepare)();
    const char* formTo;  // DN of the mailbox that gets the form, nullptr for none
    // The name expected in the reply, whether the form was sent or not. It is empty where the
    // chosen manager has no display name.
    const char* authorizerShown;
};

// GoogleTest finds this function by the parameter's type and prints the case by its description
// instead of as raw bytes.
void PrintTo(const AuthorizerCase& c, std::ostream* os) {
    *os << c.what;
}

class AuthorizerFallbackTest : public RequestProcessingWorld,
                               public ::testing::WithParamInterface<AuthorizerCase> {};

TEST_P(AuthorizerFallbackTest, AuthorizationFormGoesToTheAuthorizerOrTheReplySaysItCouldNot) {
    const AuthorizerCase& c = GetParam();
    m_settings.authorizationRequired = true;
    // The manager is asked first and Anna is the one to fall back on. She gets the form when the
    // requester has no manager or is recorded as his own. A manager without a display name does
    // not lead to her: the form then counts as not sendable.
    m_settings.managerAuthorizes = true;
    m_settings.authorizerName = "Anna Smith";
    m_settings.authorizerAddress = kAsmithDn;
    m_settings.authorizerAddressType = c.authorizerAddressType;
    // The directory is changed before Start, so the service never sees the earlier state.
    if (c.prepare)
        c.prepare();
    Start();
    std::string dn = std::string("/o=Acme/ou=East/cn=Recipients/cn=") + c.requester;
    RequestProperties request = RequestFrom(c.requesterName, dn, "", "");
    SetRequestProperty(request, SlotProperty(kCitySlot), "Springfield");
    Send(c.requester, dn.c_str(), request);
    Pass();

    EXPECT_TRUE(DirectoryTexts(dn, "City").empty());
    for (const char* mailbox : {kBossDn, kJdoeDn, kAsmithDn, kBwongDn}) {
        // Skips the requester's own mailbox, which holds the reply and would spoil the count of
        // forms. One side is a std::string, so the texts are compared and not the pointers.
        if (mailbox == dn)
            continue;
        bool expected = c.formTo && std::string(c.formTo) == mailbox;
        EXPECT_EQ(Inbox(mailbox).size(), expected ? 1u : 0u) << mailbox;
    }
    auto replies = Inbox(dn.c_str());
    ASSERT_EQ(replies.size(), 1u);
    const Mail& reply = replies[0];
    EXPECT_EQ(reply.subject, English(c.formTo ? 12 : 14));
    EXPECT_EQ(reply.importance, c.formTo ? kImportanceNormal : kImportanceHigh);
    // Text 16 says that the form was sent and 18 that it could not be; both name the authorizer.
    EXPECT_NE(reply.body.find(English(c.formTo ? 16 : 18, "%a", c.authorizerShown)),
              std::string::npos)
        << reply.body;
}

// The suite has no prefix. The lambdas capture nothing, so they convert to the plain function
// pointer in prepare, and nullptr means that the directory stays as it is.
INSTANTIATE_TEST_SUITE_P(
    , AuthorizerFallbackTest,
    ::testing::Values(AuthorizerCase{"requester without a manager", "bwong", "Ben Wong", "EX",
                                     nullptr, kAsmithDn, "Anna Smith"},
                      AuthorizerCase{"manager without a display name", "jdoe", "John Doe", "EX",
                                     [] { SetDirectoryTexts(kBossDn, "Display Name", {}); },
                                     nullptr, ""},
                      AuthorizerCase{"empty authorizer address type", "bwong", "Ben Wong", "",
                                     nullptr, nullptr, "Anna Smith"},
                      AuthorizerCase{"requester recorded as his own manager", "jdoe", "John Doe",
                                     "EX", [] { SetDirectoryTexts(kJdoeDn, "Manager", {kJdoeDn}); },
                                     kAsmithDn, "Anna Smith"}),
    [](const ::testing::TestParamInfo<AuthorizerCase>& info) {
        // Test names may not contain spaces, so only letters and digits are kept: "requester
        // without a manager" becomes "requesterwithoutamanager". The descriptions must stay
        // different from each other after that.
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

TEST_F(RequestProcessingWorld, AnswerThatRejectsEverythingWritesNothing) {
    m_settings.authorizationRequired = true;
    Start();
    RequestProperties request = JohnsRequest();
    SetRequestProperty(request, SlotProperty(kCitySlot), "Springfield");
    SetRequestProperty(request, SlotProperty(kTitleSlot), "Chief");
    SetRequestProperty(request, kNewManager, std::string("1;") + kBwongDn + ";Ben Wong");
    Send("jdoe", kJdoeDn, request);
    Pass();
    auto forms = Inbox(kBwongDn);
    ASSERT_EQ(forms.size(), 1u);
    // Thirty zeros are a complete answer that rejects everything. A shorter string would not count
    // as an answer at all.
    Send("bwong", kBwongDn,
         Answer(forms[0], "Ben Wong", std::string(30, '0'), std::string(30, '0')),
         kAuthorizationClass);
    Pass();

    EXPECT_TRUE(DirectoryTexts(kJdoeDn, "City").empty());
    EXPECT_TRUE(DirectoryTexts(kJdoeDn, "Title").empty());
    EXPECT_EQ(DirectoryTexts(kJdoeDn, "Manager"), std::vector<std::string>{kBossDn});
    auto replies = Inbox(kJdoeDn);
    ASSERT_EQ(replies.size(), 2u);
    const Mail& reply = replies[1];
    std::string reason = " " + English(28, "%a", "Ben Wong");
    EXPECT_EQ(reply.subject, English(13));
    // The subject is that of a handled answer; the importance is what marks that nothing was
    // accepted.
    EXPECT_EQ(reply.importance, kImportanceHigh);
    // Compares the whole body, so an extra or misplaced part fails the test. The rejected changes
    // follow in slot order, City, Title, then the manager, and there is no commit text, since
    // nothing was written.
    EXPECT_EQ(reply.body, English(15, "%s", "John Doe") + "\n\n" + English(17, "%a", "Ben Wong") +
                              "\n\n" + English(19) + "\n\n" + English(32) + ": Springfield" +
                              reason + "\n" + English(36) + ": Chief" + reason + "\n" +
                              English(66) + ": Ben Wong" + reason + "\n\n" + English(24) + "\n" +
                              English(26));
    EXPECT_TRUE(ServiceEvents(102).empty());
}

TEST_F(RequestProcessingWorld, OnlyTheRequestersOwnSiteServesHisRequestsAndAnswers) {
    AddWestSite();
    const std::string westDn = "/o=Acme/ou=West/cn=Recipients/cn=awest";
    Start();
    // A West user who uses the East form.
    RequestProperties request = RequestFrom("Ann West", westDn, "Ann", "West");
    SetRequestProperty(request, SlotProperty(kCitySlot), "Springfield");
    // The message goes through Ann's own server but uses the form of kSite, so its class passes
    // the first check. Only her directory name shows that she belongs to West.
    ASSERT_EQ(SendTestRequest(
                  {"WKS1", "ACME\\awest", westDn, "EXSRV2", kAgentDn, kSite, "", "", request}),
              S_OK);
    Pass();
    // An answer of the East authorizer that names the West user.
    RequestProperties answer = request;
    // The answer comes from the right authorizer with all slots accepted, which leaves the
    // requester's site as the one ground for refusing it.
    SetRequestProperty(answer, kAuthorizerName, "Ben Wong");
    SetRequestProperty(answer, kAcceptedFlags, std::string(30, '1'));
    SetRequestProperty(answer, kModifiedFlags, std::string(30, '0'));
    Send("bwong", kBwongDn, answer, kAuthorizationClass);
    Pass();

    EXPECT_TRUE(DirectoryTexts(westDn, "City").empty());
    EXPECT_TRUE(Inbox(westDn.c_str()).empty());
    EXPECT_TRUE(Inbox(kBwongDn).empty()) << "nothing forwarded";
    EXPECT_TRUE(mapi::ListMailboxMessages(kAgentDn, "Inbox").empty());
    // Both events name West, the site of the requester, and not the site in the message class.
    EXPECT_EQ(ServiceEvents(102),
              (std::vector<std::string>{
                  "Received a 'Request for Property Changes' form that was meant for the site: "
                  "West  Cannot process this form.",
                  "Received an 'Authorization' form that was meant for site: West  Cannot process "
                  "this form."}));

    // The site of the requester's name is compared without regard to letter case.
    RequestProperties own =
        RequestFrom("John Doe", "/O=ACME/OU=EAST/CN=RECIPIENTS/CN=JDOE", "John", "Doe");
    SetRequestProperty(own, SlotProperty(kCitySlot), "Springfield");
    Send("jdoe", kJdoeDn, own);
    Pass();
    EXPECT_EQ(DirectoryTexts(kJdoeDn, "City"), std::vector<std::string>{"Springfield"});
    // Still the two events from before, so John's request in capital letters was accepted.
    EXPECT_EQ(ServiceEvents(102).size(), 2u);
}

TEST_F(RequestProcessingWorld, AnswerForAnAuthorizerOfAnotherAddressTypeIsRefused) {
    m_settings.authorizationRequired = true;
    // An outside address: the answer of such an authorizer cannot be matched to a mailbox in the
    // organization, so this setup can send forms but not accept answers.
    m_settings.authorizerAddress = "ben@example.com";
    m_settings.authorizerAddressType = "SMTP";
    Start();
    // The form still goes out to such an authorizer; the transport reports it undeliverable.
    RequestProperties request = JohnsRequest();
    SetRequestProperty(request, SlotProperty(kCitySlot), "Springfield");
    Send("jdoe", kJdoeDn, request);
    Pass();
    auto replies = Inbox(kJdoeDn);
    ASSERT_EQ(replies.size(), 1u);
    // The reply says that the form was sent, because sending succeeded; the failure comes later as
    // a report to the service's mailbox.
    EXPECT_NE(replies[0].body.find(English(16, "%a", "Ben Wong")), std::string::npos)
        << replies[0].body;
    Pass();  // deletes the report of non-delivery
    // The Inbox must be empty at this point, or the same check at the end could not show that the
    // answer caused no further form.
    ASSERT_TRUE(mapi::ListMailboxMessages(kAgentDn, "Inbox").empty());

    // Built from the request, since no form reached Ben's mailbox from which an answer could be
    // made.
    RequestProperties answer = request;
    SetRequestProperty(answer, kAuthorizerName, "Ben Wong");
    SetRequestProperty(answer, kAcceptedFlags, std::string(30, '1'));
    SetRequestProperty(answer, kModifiedFlags, std::string(30, '0'));
    Send("bwong", kBwongDn, answer, kAuthorizationClass);
    Pass();
    EXPECT_TRUE(DirectoryTexts(kJdoeDn, "City").empty());
    EXPECT_EQ(Inbox(kJdoeDn).size(), 1u) << "no reply";
    EXPECT_TRUE(mapi::ListMailboxMessages(kAgentDn, "Inbox").empty())
        << "no new form, so no new report of non-delivery";
    auto events = ServiceEvents(102);
    ASSERT_EQ(events.size(), 1u);
    // The event gives the address type as the reason, so an administrator can see which setting to
    // look at.
    EXPECT_NE(events[0].find("has the address type: SMTP"), std::string::npos) << events[0];
}

}  // namespace
}  // namespace vl::service::testing
