// The service's failure paths that a fault of the messaging system opens: what the start, an
// Inbox pass and the mail it sends do when a messaging call fails, as the event log and the
// mailboxes show it.
#include "service/request_messages.h"
#include "service/request_service.h"

#include "service_world.h"
#include "settings_record.h"

#include <frame/service_process.h>
#include <language/language_strings.h>
#include <library/error_text.h>
#include <library/service_settings.h>
#include <mapi/form_library.h>
#include <mapi/mailboxes.h>
#include <testing/request_sender.h>
#include <win32/eventlog.h>
#include <win32/handles.h>
#include <win32/sync.h>
#include <win32/thread.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vl::service::testing {
namespace {

using request_sender::SendTestRequest;

// The code every rule in these tests fails with; the expected texts are built from the same
// constant.
constexpr HRESULT kFault = MAPI_E_NETWORK_ERROR;
// The slot used for the requested change; its value ends up in the directory attribute "City",
// which the tests look at.
constexpr int kCitySlot = 1;
constexpr const char* kAuthorizationClass = "IPM.VLAFormEast";

// A text as the event log holds it.
std::string OneLine(const std::string& text) {
    // The log holds each line feed as two spaces. Expected texts go through the same replacement
    // before they are compared.
    return library::ReplaceLineFeeds(text, "  ");
}

// An English default text, with "%a" replaced by the authorizer's name.
std::string English(int index, const std::string& authorizer = "") {
    // A fresh object still holds the default texts, whatever the service under test has loaded.
    // Only the first "%a" is replaced, and a text without one is returned unchanged.
    CLanguageStrings defaults;
    std::string text = defaults.GetText(index);
    if (std::size_t at = text.find("%a"); at != std::string::npos)
        text.replace(at, 2, authorizer);
    return text;
}

// The event's text is the failure's text followed by the failing object's error record,
// which names the rule.
void ExpectWithRecord(const std::string& event, const std::string& text, const char* operation) {
    std::string expected = OneLine(text);
    // Must be fatal: substr throws when the start lies beyond the end, and the next line is
    // reached only when the event is at least as long as the expected text.
    ASSERT_EQ(event.substr(0, expected.size()), expected) << event;
    std::string record = event.substr(expected.size());
    std::string ruleText = std::string(operation) + " failed as a fault rule of the world says.";
    // The record begins with the two spaces that stand for the line feed between it and the text.
    EXPECT_EQ(record.rfind("  ", 0), 0u) << record;
    EXPECT_NE(record.find(": "), std::string::npos) << record;
    // The length is compared first because the sizes are unsigned: for a shorter record the
    // subtraction would wrap to a huge position and compare would throw.
    EXPECT_TRUE(record.size() >= ruleText.size() &&
                record.compare(record.size() - ruleText.size(), ruleText.size(), ruleText) == 0)
        << record;
}

// Fails an operation on the mailbox or account named by match. The count n matters only with Nth:
// {"GetProps", kAgentDn, Nth, 2} lets the first call through and fails the second.
struct Rule {
    const char* operation;
    const char* match;
    world::FaultWhen when = world::FaultWhen::Always;
    int n = 1;
};

// One message as a recipient finds it. The properties hold just the form's entries, so a test can
// take them from a received form, edit them and send them back as an answer.
struct Mail {
    std::string messageClass;
    std::string subject;
    std::string body;
    LONG importance = 0;
    RequestProperties properties;
};

// The service installed on EXSRV1, started in this process with the events and the worker
// thread that main gives it; the tests run its Inbox passes themselves.
class FailurePathWorld : public ServiceWorld {
protected:
    // A fatal assertion leaves only the function it stands in, so after each step the fixture has
    // to ask whether it failed and stop by itself.
    void SetUp() override {
        ServiceWorld::SetUp();
        if (HasFatalFailure())
            return;
        m_organization->Workstation("WKS1");
        InstallWithSetup();
        if (HasFatalFailure())
            return;
        // Sets every change permission, so that in these tests a change is held back by the
        // authorization or by a fault and not by a missing permission.
        m_settings.changePermissions.assign(library::kChangePermissionCount, '1');
        m_settings.authorizerName = "Ben Wong";
        m_settings.authorizerAddress = kBwongDn;
        m_settings.authorizerAddressType = "EX";
        // Manual-reset and not signaled at first. They are shared by the service and its worker
        // and therefore have to exist before the thread starts.
        for (HANDLE* event : {&WorkStartEvent, &WorkStopEvent, &WorkDoneEvent})
            *event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        m_service = std::make_unique<CRequestService>();
        m_service->SetPollIntervals(900000, 50);
        DWORD id = 0;
        // The thread gets a bare pointer, so the service object must live until the thread has
        // ended; TearDown keeps that order.
        m_worker =
            CreateThread(nullptr, 0, &CRequestService::WorkerThread, m_service.get(), 0, &id);
        ASSERT_NE(m_worker, nullptr);
        // The thread was created here and not by the service, so the service has to be told that
        // it has a running worker.
        m_service->m_threadStarted = true;
    }

    // Runs even after SetUp stopped halfway, hence the checks for null. The worker is stopped and
    // waited for first because it uses the service and the events; only then are these released.
    // The handles are set to null so that no later test finds a closed one.
    void TearDown() override {
        if (m_worker) {
            SetEvent(WorkStopEvent);
            WaitForSingleObject(m_worker, 10000);
            CloseHandle(m_worker);
        }
        m_service.reset();
        for (HANDLE* event : {&WorkStartEvent, &WorkStopEvent, &WorkDoneEvent}) {
            if (*event)
                CloseHandle(*event);
            *event = nullptr;
        }
        ServiceWorld::TearDown();
    }

    // Writes the settings record and runs the service's start; its result.
    bool Start() {
        // The record must be in place before Initialize reads it. A test therefore edits
        // m_settings before calling Start; a later edit would not reach the service.
        WriteSettings(m_settings);
        return m_service->Initialize();
    }

    static void AddRule(const Rule& rule) {
        AddFault(rule.operation, static_cast<std::uint32_t>(kFault), std::string(rule.match),
                 rule.when, rule.n);
    }

    // The request used throughout: John Doe asks for his own City to become "Springfield", which
    // is also the value the directory checks look for.
    static RequestProperties CityRequest() {
        RequestProperties request = RequestFrom("John Doe", kJdoeDn, "John", "Doe");
        SetRequestProperty(request, SlotProperty(kCitySlot), "Springfield");
        return request;
    }

    // Sends from the mailbox of that alias as its owner on WKS1.
    static void Send(const char* alias, const char* dn, const RequestProperties& properties,
                     const std::string& messageClass = "") {
        // A failure here ends only this function; the calling test goes on and reports whatever
        // follows from the missing message.
        ASSERT_EQ(SendTestRequest({"WKS1", std::string("ACME\\") + alias, dn, kServer, kAgentDn,
                                   kSite, messageClass, "", properties}),
                  S_OK);
    }

    static std::vector<Mail> Inbox(const char* dn) {
        std::vector<Mail> mails;
        for (const auto& summary : mapi::ListMailboxMessages(dn, "Inbox")) {
            Mail mail;
            mail.messageClass = summary.messageClass;
            mail.subject = summary.subject;
            // Sets up the known form entries with their tags first; the loop below can only fill
            // entries that are already there.
            ResetRequestProperties(mail.properties);
            auto detail = mapi::ShowMessage(summary.id);
            for (const auto& property : detail->properties) {
                if (property.tag == PR_BODY)
                    mail.body = property.AsString();
                if (property.tag == PR_IMPORTANCE)
                    mail.importance = property.AsLong();
                // Matches by tag, so message properties that do not belong to the form are left
                // out. Entries found are marked as set, the others stay as the reset left them.
                for (FormProperty& entry : mail.properties)
                    if (entry.tag == property.tag)
                        entry = {entry.tag, property.AsString(), true};
            }
            mails.push_back(std::move(mail));
        }
        return mails;
    }

    // Returns all such events since the world was set up, not just those of the last pass, in the
    // order of the log. An entry without strings still adds an empty text, so the number of
    // results is the number of events.
    static std::vector<std::string> ServiceEvents(DWORD id) {
        std::vector<std::string> texts;
        for (const auto& entry : win32::ReadEventLog(kServer))
            if (entry.source == kServiceName && entry.eventId == id)
                texts.push_back(entry.strings.empty() ? "" : entry.strings.front());
        return texts;
    }

    library::ServiceSettings m_settings;
    std::unique_ptr<CRequestService> m_service;
    HANDLE m_worker = nullptr;
};

// ---- the start -----------------------------------------------------------------------------

struct StartCase {
    // Becomes part of the test's name, for which the framework accepts only letters, digits and
    // underscores.
    const char* name;
    Rule rule;
    std::string text;
    bool record;  // the failing object's error record follows the text
};

class StartFailure : public FailurePathWorld, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartFailure, StopsTheStartWithEvent101AndPublishesNothing) {
    const StartCase& c = GetParam();
    // Added before the start, because each of these calls is made while Initialize runs.
    AddRule(c.rule);
    EXPECT_FALSE(Start());
    auto events = ServiceEvents(101);
    ASSERT_EQ(events.size(), 1u);
    if (c.record) {
        ExpectWithRecord(events[0], c.text, c.rule.operation);
    } else {
        EXPECT_EQ(events[0], OneLine(c.text));
    }
    EXPECT_TRUE(ServiceEvents(100).empty());
    // The failed start must end the worker by itself: TearDown has not yet set WorkStopEvent at
    // this point.
    EXPECT_EQ(WaitForSingleObject(WorkDoneEvent, 10000), WAIT_OBJECT_0) << "the worker ended";
    // Cleanup follows a start that did not finish, as it would on a normal stop. Afterwards
    // neither the request form nor the authorization form may be in the library.
    m_service->Cleanup();
    EXPECT_FALSE(mapi::FindForm("IPM.VLUFormEast").has_value());
    EXPECT_FALSE(mapi::FindForm(kAuthorizationClass).has_value());
}

// The two tables are methods of MAPI objects, which can supply an error record. HrAllocAdviseSink
// is a plain function with no object to ask, so its event ends with the code's text.
INSTANTIATE_TEST_SUITE_P(
    MessagingFaults, StartFailure,
    ::testing::Values(
        StartCase{"HierarchyTable",
                  {"GetHierarchyTable", kAgentDn},
                  "Could not open the heirarchy table for the root folder of the message "
                  "store.\n" +
                      library::MapiErrorText(kFault),
                  true},
        StartCase{"ContentsTable",
                  {"GetContentsTable", kAgentDn},
                  "Could not open the Inbox contents table.\n" + library::MapiErrorText(kFault),
                  true},
        StartCase{"AdviseSink",
                  {"HrAllocAdviseSink", kServiceAccount},
                  "Could not allocate a notification handler for incoming messages.\n" +
                      library::MapiErrorText(kFault),
                  false}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// ---- an Inbox pass -------------------------------------------------------------------------

// What the requester finds after the pass.
enum class Reply {
    None,
    // The request needs authorization but the form could not be made, so the requester is told
    // instead of waiting for an answer.
    AuthorizationError  // subject 14, high importance, text 18 naming the authorizer
};

// The result of the pass and event 102 are independent. An unreadable Inbox gives false and an
// event; an unreadable or unanswerable request gives true and an event; a form that cannot be made
// gives true and no event, because the requester is informed by mail.
struct PassCase {
    const char* name;
    bool authorizationRequired;
    Rule rule;
    bool passSucceeds;
    std::string event102;  // empty: no event 102
    bool record;           // the event's text ends with the failing object's error record
    bool requestStays;     // the request is still in the service's Inbox
    bool written;          // the change is in the directory
    Reply reply;
};

class PassFailure : public FailurePathWorld, public ::testing::WithParamInterface<PassCase> {};

TEST_P(PassFailure, EndsAsTheFailureRequires) {
    const PassCase& c = GetParam();
    // Has to precede Start, which writes the settings for the service to read.
    m_settings.authorizationRequired = c.authorizationRequired;
    ASSERT_TRUE(Start());
    Send("jdoe", kJdoeDn, CityRequest());
    // Added only after the start and the sending, so those calls neither fail nor count. The first
    // call an Nth rule sees is then the first one of the pass itself.
    AddRule(c.rule);
    EXPECT_EQ(m_service->ProcessInbox(), c.passSucceeds);

    auto events = ServiceEvents(102);
    if (c.event102.empty()) {
        EXPECT_TRUE(events.empty()) << ::testing::PrintToString(events);
    } else {
        ASSERT_EQ(events.size(), 1u) << ::testing::PrintToString(events);
        if (c.record) {
            ExpectWithRecord(events[0], c.event102, c.rule.operation);
        } else {
            EXPECT_EQ(events[0], OneLine(c.event102));
        }
    }
    // A request that was read, even unsuccessfully, is removed, so it cannot fail again on each
    // later pass. It stays only when the Inbox itself could not be read.
    EXPECT_EQ(mapi::ListMailboxMessages(kAgentDn, "Inbox").size(), c.requestStays ? 1u : 0u);
    EXPECT_EQ(DirectoryTexts(kJdoeDn, "City"),
              c.written ? std::vector<std::string>{"Springfield"} : std::vector<std::string>{});
    EXPECT_TRUE(Inbox(kBwongDn).empty()) << "no authorization form went out";
    // A message that could not be completed must not be left behind as a half-finished draft.
    EXPECT_TRUE(mapi::ListMailboxMessages(kAgentDn, "Outbox").empty()) << "nothing left over";

    auto replies = Inbox(kJdoeDn);
    switch (c.reply) {
        case Reply::None:
            EXPECT_TRUE(replies.empty());
            break;
        case Reply::AuthorizationError: {
            ASSERT_EQ(replies.size(), 1u);
            EXPECT_EQ(replies[0].subject, English(14));
            EXPECT_EQ(replies[0].importance, kImportanceHigh);
            // The reply repeats the requested value, so the requester can see which change was not
            // carried out.
            EXPECT_NE(replies[0].body.find(": Springfield"), std::string::npos) << replies[0].body;
            EXPECT_NE(replies[0].body.find(English(18, "Ben Wong")), std::string::npos)
                << replies[0].body;
            // Text 16 also names the authorizer. Its absence shows that the reply carries the
            // error wording in its place and not both.
            EXPECT_EQ(replies[0].body.find(English(16, "Ben Wong")), std::string::npos);
            break;
        }
    }
}

const std::string kReplyToJohn = "Could not create a message to: John Doe. ";

// The Nth rules pick one step among several calls of the same operation. GetProps first reads the
// class and then the form values; SetProps first fills the message and then the request's
// properties of the form. With authorization required, the form is made before the reply, so
// failing call 1 or 2 hits the form and lets the later calls for the reply succeed. A rule without
// Nth fails the reply itself.
INSTANTIATE_TEST_SUITE_P(
    MessagingFaults, PassFailure,
    ::testing::Values(
        // The table cannot be read: the pass ends and the request waits for the next one.
        PassCase{"InboxTableRewind",
                 false,
                 {"SeekRow", kAgentDn},
                 false,
                 "Could not retrieve the Inbox table.\n" + library::MapiErrorText(kFault),
                 false,
                 true,
                 false,
                 Reply::None},
        PassCase{"InboxQuery",
                 false,
                 {"HrQueryAllRows", kAgentDn},
                 false,
                 "Could not query the Inbox.\n" + library::MapiErrorText(kFault),
                 false,
                 true,
                 false,
                 Reply::None},
        PassCase{"InboxRowsRead",
                 false,
                 {"QueryRows", kAgentDn},
                 false,
                 "Could not query the Inbox.\n" + library::MapiErrorText(kFault),
                 false,
                 true,
                 false,
                 Reply::None},
        // The request's properties cannot be read: deleted unprocessed, nobody is told.
        PassCase{"PropertyList",
                 false,
                 {"GetPropList", kAgentDn},
                 true,
                 "Could not retrieve the list of properties from a message.\n" +
                     library::MapiErrorText(kFault),
                 true,
                 false,
                 false,
                 Reply::None},
        PassCase{"ClassValue",
                 false,
                 {"GetProps", kAgentDn},
                 true,
                 "Could not retrieve the property values for a message.\n" +
                     library::MapiErrorText(kFault),
                 true,
                 false,
                 false,
                 Reply::None},
        PassCase{"FormValues",
                 false,
                 {"GetProps", kAgentDn, world::FaultWhen::Nth, 2},
                 true,
                 "Could not retrieve the property values for a message.\n" +
                     library::MapiErrorText(kFault),
                 true,
                 false,
                 false,
                 Reply::None},
        // The reply cannot be made: the change stands, the requester gets nothing.
        PassCase{"ReplyRecipient",
                 false,
                 {"ModifyRecipients", kAgentDn},
                 true,
                 kReplyToJohn + "Could not add the email address to the list of recipients.\n" +
                     library::MapiErrorText(kFault),
                 true,
                 false,
                 true,
                 Reply::None},
        PassCase{"ReplyProperties",
                 false,
                 {"SetProps", kAgentDn},
                 true,
                 kReplyToJohn + "Could not set the properties of a message.\n" +
                     library::MapiErrorText(kFault),
                 true,
                 false,
                 true,
                 Reply::None},
        // The authorization form cannot be made: the reply says so.
        PassCase{"FormRecipient",
                 true,
                 {"ModifyRecipients", kAgentDn, world::FaultWhen::Nth, 1},
                 true,
                 "",
                 false,
                 false,
                 false,
                 Reply::AuthorizationError},
        PassCase{"FormMessageProperties",
                 true,
                 {"SetProps", kAgentDn, world::FaultWhen::Nth, 1},
                 true,
                 "",
                 false,
                 false,
                 false,
                 Reply::AuthorizationError},
        PassCase{"FormRequestProperties",
                 true,
                 {"SetProps", kAgentDn, world::FaultWhen::Nth, 2},
                 true,
                 "",
                 false,
                 false,
                 false,
                 Reply::AuthorizationError}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return info.param.name; });

// ---- a forwarded authorization form ----------------------------------------------------------

// An answer in the current authorizer's name from another mailbox is forwarded to him; when
// the forwarded form cannot be made, the answer ends with event 102 and nobody gets mail.
TEST_F(FailurePathWorld, AForwardedFormThatCannotBeMadeEndsTheAnswerWithEvent102) {
    // The second rule lets the first SetProps through, which fills the message, and fails the one
    // that puts the form's properties on it. That step has a text of its own without the
    // recipient's name.
    struct Case {
        Rule rule;
        std::string text;
    } cases[] = {
        {{"ModifyRecipients", kAgentDn},
         "Could not create a message to: Ben Wong. Could not add the email address to the list "
         "of recipients.\n" +
             library::MapiErrorText(kFault)},
        {{"SetProps", kAgentDn, world::FaultWhen::Nth, 2},
         "Could not set the properties of an authorization form.\n" +
             library::MapiErrorText(kFault)},
    };
    m_settings.authorizationRequired = true;
    ASSERT_TRUE(Start());
    // Runs one request without faults to get a real form. It leaves one form with Ben Wong and one
    // reply with John Doe, the counts that must not grow later.
    Send("jdoe", kJdoeDn, CityRequest());
    ASSERT_TRUE(m_service->ProcessInbox());
    auto forms = Inbox(kBwongDn);
    ASSERT_EQ(forms.size(), 1u);
    ASSERT_EQ(Inbox(kJdoeDn).size(), 1u);
    RequestProperties answer = forms[0].properties;
    // Turns the received form into an answer in Ben Wong's name with every accepted flag set. Sent
    // from his own mailbox, such an answer is applied, as the next test shows; here only the
    // sender differs.
    SetRequestProperty(answer, kAuthorizerName, "Ben Wong");
    SetRequestProperty(answer, kAcceptedFlags, std::string(30, '1'));
    SetRequestProperty(answer, kModifiedFlags, std::string(30, '0'));

    // Events are not cleared between the cases, so the expected total grows by one each time and
    // the newest entry is the one to check.
    std::size_t events = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule.operation);
        // Removes the rule of the case before; otherwise a failing ModifyRecipients would also end
        // the second case, before its SetProps is reached.
        world::World::Current().Write([](world::Db& db) { world::ClearFaultRules(db); });
        // Sent by asmith, who is not the authorizer, which is why the answer is forwarded and not
        // applied. The rule follows after the sending, so its count starts with the service's
        // pass.
        Send("asmith", kAsmithDn, answer, kAuthorizationClass);
        AddRule(c.rule);
        ASSERT_TRUE(m_service->ProcessInbox());
        auto logged = ServiceEvents(102);
        ASSERT_EQ(logged.size(), ++events);
        ExpectWithRecord(logged.back(), c.text, c.rule.operation);
        EXPECT_EQ(Inbox(kBwongDn).size(), 1u) << "no new form";
        EXPECT_EQ(Inbox(kJdoeDn).size(), 1u) << "no reply for a forwarded answer";
        // The City stays empty although the answer accepts the change: it did not come from the
        // authorizer's mailbox.
        EXPECT_TRUE(DirectoryTexts(kJdoeDn, "City").empty());
        EXPECT_TRUE(mapi::ListMailboxMessages(kAgentDn, "Inbox").empty());
        EXPECT_TRUE(mapi::ListMailboxMessages(kAgentDn, "Outbox").empty());
    }
}

// The authorizer's own answer is applied; when its reply cannot be made, the change stands and
// the failure is event 102.
TEST_F(FailurePathWorld, AReplyToAnAnswerThatCannotBeMadeIsEvent102AndTheChangeStands) {
    m_settings.authorizationRequired = true;
    ASSERT_TRUE(Start());
    Send("jdoe", kJdoeDn, CityRequest());
    ASSERT_TRUE(m_service->ProcessInbox());
    auto forms = Inbox(kBwongDn);
    ASSERT_EQ(forms.size(), 1u);
    RequestProperties answer = forms[0].properties;
    SetRequestProperty(answer, kAuthorizerName, "Ben Wong");
    SetRequestProperty(answer, kAcceptedFlags, std::string(30, '1'));
    SetRequestProperty(answer, kModifiedFlags, std::string(30, '0'));
    Send("bwong", kBwongDn, answer, kAuthorizationClass);
    // Fails every SetProps on the service's mailbox from here on. Applying the answer does not
    // need that call since the change goes to the directory, so only the reply is lost.
    AddRule({"SetProps", kAgentDn});
    ASSERT_TRUE(m_service->ProcessInbox());

    // The directory is written before the reply is made, and a failing reply does not take the
    // change back.
    EXPECT_EQ(DirectoryTexts(kJdoeDn, "City"), std::vector<std::string>{"Springfield"});
    auto events = ServiceEvents(102);
    ASSERT_EQ(events.size(), 1u);
    ExpectWithRecord(events[0],
                     "Could not create a message to: John Doe. Could not set the properties of a "
                     "message.\n" +
                         library::MapiErrorText(kFault),
                     "SetProps");
    // The one message dates from the first pass, when the request was passed on for authorization;
    // the outcome itself reaches John Doe only through the directory.
    EXPECT_EQ(Inbox(kJdoeDn).size(), 1u) << "only the reply to the request";
    EXPECT_TRUE(mapi::ListMailboxMessages(kAgentDn, "Inbox").empty());
    EXPECT_TRUE(mapi::ListMailboxMessages(kAgentDn, "Outbox").empty());
}

}  // namespace
}  // namespace vl::service::testing
