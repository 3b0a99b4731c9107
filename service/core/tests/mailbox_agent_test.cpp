// The mailbox agent against a world: logon through the temporary profile, the Inbox walk, the
// notifications, outgoing mail, message properties and the forms library.
#include "mailbox_agent_world.h"

#include <functional>

namespace vl::service::testing {
namespace {

// Both registry paths end in a backslash so that a profile name can be appended directly.
const std::string kProfiles =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\";
const std::string kDeletedProfiles =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Deleted "
    "Profiles\\";

using AgentLogon = AgentWorld;

// AgentLogon and the similar names further down are aliases of one fixture class, so each group of
// tests gets its own suite name with the same set-up.
TEST_F(AgentLogon, LeftoverProfilesGoAndTheTemporaryProfileEndsWithTheLogoff) {
    // The leftovers are put under both keys and have a subkey each, so the clean-up before the
    // logon has to remove whole trees and not just empty keys.
    for (const std::string& base : {kProfiles, kDeletedProfiles})
        win32::CreateRegistryKey("EXSRV1", "HKCU\\" + base + kProfile + "\\Leftover");
    RecordingAgent agent;
    ASSERT_TRUE(agent.Logon("KSVELLORA", kProfile)) << agent.GetErrorText();
    // The profile is needed only to make the logon. It is deleted while the session is still in
    // use, and the calls that follow show that the session does not depend on the key.
    EXPECT_FALSE(UserKeyExists(kProfiles + kProfile)) << "deleted once the logon is made";
    ASSERT_TRUE(agent.OpenFolders()) << agent.GetErrorText();
    EXPECT_TRUE(agent.ProcessInbox()) << "the session works on the deleted profile";
    agent.Logoff();
    // Both places are checked after the logoff, because a profile deleted during its own session
    // could otherwise live on under the second key.
    EXPECT_FALSE(UserKeyExists(kProfiles + kProfile));
    EXPECT_FALSE(UserKeyExists(kDeletedProfiles + kProfile));
    EXPECT_FALSE(agent.OpenFolders()) << "no session after the logoff";
}

TEST_F(AgentLogon, ASecondLogonAfterAFailureSucceeds) {
    // The count of 1 limits the fault to the first call, so the second logon of the same agent
    // goes through without ClearFaults.
    AddFault("MAPILogonEx", static_cast<std::uint32_t>(MAPI_E_NETWORK_ERROR), std::nullopt,
             world::FaultWhen::Count, 1);
    RecordingAgent agent;
    EXPECT_FALSE(agent.Logon("KSVELLORA", kProfile));
    EXPECT_EQ(agent.GetErrorText(), std::string("Could not logon to the temporary profile: ") +
                                        kProfile + "\n" + MapiText(MAPI_E_NETWORK_ERROR));
    // The profile had already been created when the logon failed, so the failure path has to
    // delete it as well.
    EXPECT_FALSE(UserKeyExists(kProfiles + kProfile)) << "no profile is left behind";
    EXPECT_EQ(agent.OpenFolders(), false) << "a failed logon leaves no session";
    EXPECT_TRUE(agent.Logon("KSVELLORA", kProfile)) << agent.GetErrorText();
}

TEST_F(AgentLogon, FailuresLeaveTheirTexts) {
    // Each case carries its own preparation, which runs after the faults are cleared and before a
    // new agent tries to log on. The two empty names are refused with the support text, while the
    // later cases end with the text of the error code that stopped them.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string service;
        std::string profile;
        std::string text;
    } cases[] = {
        {"no service name", [] {}, "", kProfile,
         "An attempt was made to log on to a mailbox agent without a valid service name.\n\n" +
             Support()},
        {"no profile name", [] {}, "KSVELLORA", "",
         "An attempt was made to log on to a mailbox agent without a valid profile name.\n\n" +
             Support()},
        {"no parameters", [] {}, "OTHER", kProfile,
         std::string("Could not create the temporary profile: ") + kProfile +
             " for the service: OTHER\n" + MapiText(MAPI_E_NOT_FOUND)},
        {"profile refused",
         [] { AddFault("CreateAgentProfile", static_cast<std::uint32_t>(MAPI_E_NO_ACCESS)); },
         "KSVELLORA", kProfile,
         std::string("Could not create the temporary profile: ") + kProfile +
             " for the service: KSVELLORA\n" + MapiText(MAPI_E_NO_ACCESS)},
        {"leftover cannot be removed",
         [] {
             // A leftover has to exist, or the clean-up would have nothing to delete and would not
             // meet the refused deletion.
             win32::CreateRegistryKey("EXSRV1", "HKCU\\" + kProfiles + kProfile);
             AddFault("RegDeleteKey", ERROR_ACCESS_DENIED);
         },
         "KSVELLORA", kProfile,
         "Could not update the registry information on this machine.\n" +
             library::Win32ErrorText(ERROR_ACCESS_DENIED)},
    };
    for (const Case& c : cases) {
        ClearFaults();
        c.arrange();
        // A new agent for each case keeps one failed logon from influencing the next.
        RecordingAgent agent;
        EXPECT_FALSE(agent.Logon(c.service, c.profile)) << c.name;
        EXPECT_EQ(agent.GetErrorText(), c.text) << c.name;
    }
}

TEST_F(AgentLogon, CheckpointsFollowTheStepsOnlyWhenAsked) {
    RecordingAgent agent;
    ASSERT_TRUE(agent.Logon("KSVELLORA", kProfile));
    EXPECT_EQ(agent.m_checkpoints, 0);
    // The first session is closed so that the same agent can log on again, this time with reports
    // switched on.
    agent.Logoff();
    agent.SetProgressReports(true);
    ASSERT_TRUE(agent.Logon("KSVELLORA", kProfile));
    // The first logon added nothing to the counter, so all four belong to the second.
    EXPECT_EQ(agent.m_checkpoints, 4) << "profile clean-up, creation, logon, deletion";
}

using AgentFolders = AgentWorld;

TEST_F(AgentFolders, WithoutASessionNothingOpens) {
    RecordingAgent agent;
    EXPECT_FALSE(agent.OpenFolders());
    EXPECT_EQ(agent.GetErrorText(),
              "An attempt was made to initialize the inbox without logging onto a profile.");
}

// The faults hit the steps of OpenFolders one after another. When a later step fails, the earlier
// ones have already opened their objects, and those have to be released before the call returns.
TEST_F(AgentFolders, AFailedStepNamesWhatCouldNotBeOpenedAndReleasesTheRest) {
    struct Case {
        const char* operation;
        const char* text;
    } cases[] = {
        {"OpenPublicStore", "Could not open the Exchange public store MDB."},
        {"OpenPublicFolders", "Could not open the Exchange public folders."},
        {"FindDefaultStore", "Could not locate the entry ID of the message store."},
        {"FindIpmSubtree", "Could not find the message store's folder subtree."},
        {"FindInbox", "Could not find the inbox folder."},
        {"FindOutbox", "Could not find the outbox folder."},
        {"Advise", "Could not set an advise for incoming messages."},
    };
    RecordingAgent& agent = Agent(false);
    for (const Case& c : cases) {
        // Without this, an earlier step would go on failing and the later texts would never be
        // reached.
        ClearFaults();
        AddFault(c.operation, static_cast<std::uint32_t>(MAPI_E_NETWORK_ERROR));
        EXPECT_FALSE(agent.OpenFolders()) << c.operation;
        ExpectTextWithDetail(agent.GetErrorText(),
                             std::string(c.text) + "\n" + MapiText(MAPI_E_NETWORK_ERROR));
        // ProcessInbox needs the Inbox table, so its refusal shows that a failure after the Inbox
        // was found, as with Outbox or Advise, closes the Inbox again.
        EXPECT_FALSE(agent.ProcessInbox()) << "nothing stays open after " << c.operation;
    }
    ClearFaults();
    // The same agent opens its folders after seven failed attempts, so none of them left a state
    // that blocks a new try.
    EXPECT_TRUE(agent.OpenFolders()) << agent.GetErrorText();
}

TEST_F(AgentFolders, TheInboxNotificationNeedsTheInboxEntry) {
    RecordingAgent& agent = Agent();
    // The folders of this agent are open, so the empty entry ID is the only possible reason for
    // the refusal.
    EXPECT_FALSE(agent.AdviseNewMail(0, nullptr));
    EXPECT_EQ(agent.GetErrorText(),
              "An attempt was made to intialize an Inbox notification without a valid Inbox "
              "Entry ID.\n\n" +
                  Support());
}

using AgentInbox = AgentWorld;

TEST_F(AgentInbox, EveryMessageThatOpensIsHandedOverAndDeleted) {
    RecordingAgent& agent = Agent();
    MailToAgent({"one", "two", "three"});
    agent.m_answer = false;  // a failed request is deleted all the same
    ASSERT_TRUE(agent.ProcessInbox());
    EXPECT_EQ(agent.m_subjects, (std::vector<std::string>{"one", "two", "three"}));
    // A handler that returns false has its error text reported, once for each message and in the
    // order of the Inbox.
    EXPECT_EQ(agent.m_errors,
              (std::vector<std::string>{"Refused: one", "Refused: two", "Refused: three"}));
    EXPECT_TRUE(Subjects(kAgentDn, "Inbox").empty());
}

TEST_F(AgentInbox, AMessageThatCannotBeOpenedStaysForTheNextPass) {
    RecordingAgent& agent = Agent();
    MailToAgent({"one", "two"});
    // The fault is limited to the agent's mailbox and to the first OpenEntry there, which is the
    // one for "one".
    AddFault("OpenEntry", static_cast<std::uint32_t>(MAPI_E_NETWORK_ERROR), kAgentDn,
             world::FaultWhen::Nth, 1);
    ASSERT_TRUE(agent.ProcessInbox());
    EXPECT_EQ(agent.m_subjects, std::vector<std::string>{"two"});
    EXPECT_EQ(agent.m_errors, std::vector<std::string>{"Could not open a message in the inbox.\n" +
                                                       MapiText(MAPI_E_NETWORK_ERROR)});
    // Only messages that were opened are deleted. The skipped one is not lost, as the next pass
    // finds it again.
    EXPECT_EQ(Subjects(kAgentDn, "Inbox"), std::vector<std::string>{"one"});
    EXPECT_EQ(agent.GetErrorText(), "") << "the pass goes on with an empty text";

    ASSERT_TRUE(agent.ProcessInbox());
    // The list of subjects grows across both passes: "two" comes from the first, "one" from the
    // second, which no longer meets the fault.
    EXPECT_EQ(agent.m_subjects, (std::vector<std::string>{"two", "one"}));
    EXPECT_TRUE(Subjects(kAgentDn, "Inbox").empty());
}

TEST_F(AgentInbox, AFailedDeletionIsReportedOnceAndThePassGoesOn) {
    RecordingAgent& agent = Agent();
    MailToAgent({"one", "two"});
    // With no count given, the fault meets the deletion of both messages.
    AddFault("DeleteMessages", static_cast<std::uint32_t>(MAPI_E_NO_ACCESS));
    ASSERT_TRUE(agent.ProcessInbox());
    std::string text = "Could not delete a message in the inbox.\n" + MapiText(MAPI_E_NO_ACCESS);
    // There is one report for each message that could not be deleted, and the first failure does
    // not keep the second message from being handed over.
    EXPECT_EQ(agent.m_errors, (std::vector<std::string>{text, text}));
    EXPECT_EQ(agent.m_subjects, (std::vector<std::string>{"one", "two"}));
    // Both messages were handled but are still in the Inbox, so a further pass would hand them
    // over again.
    EXPECT_EQ(Subjects(kAgentDn, "Inbox"), (std::vector<std::string>{"one", "two"}));
}

TEST_F(AgentInbox, AMessageTheOwnerKeepsStays) {
    RecordingAgent& agent = Agent();
    MailToAgent({"kept"});
    // The owner of the agent can ask for a message to stay. It is then handed over in every pass,
    // which is why "kept" appears twice, and leaving it is not reported as an error.
    agent.m_keepMessages = true;
    ASSERT_TRUE(agent.ProcessInbox());
    ASSERT_TRUE(agent.ProcessInbox());
    EXPECT_EQ(agent.m_subjects, (std::vector<std::string>{"kept", "kept"}));
    EXPECT_TRUE(agent.m_errors.empty());
    EXPECT_EQ(Subjects(kAgentDn, "Inbox"), std::vector<std::string>{"kept"});
}

TEST_F(AgentInbox, ARequestedReadReceiptGoesBackToTheSender) {
    RecordingAgent& agent = Agent();
    SendFromJdoe("with receipt", true);
    SendFromJdoe("without receipt", false);
    ASSERT_TRUE(agent.ProcessInbox());
    int reports = 0;
    // A receipt is recognised by its class prefix; with a start position of 0, rfind matches only
    // at the front. The comparison adds 1 or 0, and the message sent without a request must not
    // raise the total to 2.
    for (const auto& message : mapi::ListMailboxMessages(kJdoeDn, "Inbox"))
        reports += message.messageClass.rfind("REPORT.", 0) == 0;
    EXPECT_EQ(reports, 1);
}

TEST_F(AgentInbox, WithoutTheFoldersThePassFails) {
    // The agent is logged on but its folders are closed, so the pass fails for want of the table
    // and not of the session. The text goes through the same error report as the failures of
    // single messages.
    RecordingAgent& agent = Agent(false);
    EXPECT_FALSE(agent.ProcessInbox());
    EXPECT_EQ(agent.m_errors, std::vector<std::string>{"An attempt was made to process the "
                                                       "inbox without a valid Inbox table.\n\n" +
                                                       Support()});
}

TEST_F(AgentInbox, MailFromAnotherSessionRaisesTheNewMailNotification) {
    RecordingAgent& agent = Agent();
    SendFromJdoe("hello");
    // The mail comes in through another session, so the agent learns of it by its subscription.
    // OpenFolders set that up, and no call to ProcessInbox is needed for it.
    EXPECT_TRUE(agent.WaitForNewMail(1));
    agent.ReleaseFolders();
    EXPECT_FALSE(agent.ProcessInbox()) << "the folders are gone with the notification";
}

TEST_F(AgentInbox, TheBaseAgentProcessesTheInboxOnNewMail) {
    // Without the fixture's own agent, only the base agent below can empty the Inbox.
    m_agent.reset();
    CMailboxAgent agent;
    ASSERT_TRUE(agent.Logon("KSVELLORA", kProfile)) << agent.GetErrorText();
    ASSERT_TRUE(agent.OpenFolders()) << agent.GetErrorText();
    SendFromJdoe("hello");
    bool emptied = false;
    // The base agent has no counters to wait on, so the test looks at the mailbox every 20
    // milliseconds until it is empty or kWait has passed. The steady clock keeps a change of the
    // system time from altering the limit.
    for (auto start = std::chrono::steady_clock::now();
         !emptied && std::chrono::steady_clock::now() - start < kWait;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        emptied = Subjects(kAgentDn, "Inbox").empty();
    }
    EXPECT_TRUE(emptied);
}

using AgentSettings = AgentWorld;

// Replaces the agent's extension data by one section of 8-bit strings.
void WriteSection(const char* name, const std::vector<std::string>& texts) {
    std::vector<SPropValue> values(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Each string gets its own property ID, counted up from 0x6800: "second" and "value"
        // become 0x6800 and 0x6801.
        values[i].ulPropTag = PROP_TAG(PT_STRING8, 0x6800 + static_cast<ULONG>(i));
        // The values only point into texts, which must stay unchanged until PackSection has
        // returned. The cast is there because the structure has no const pointer.
        values[i].Value.lpszA = const_cast<LPSTR>(texts[i].c_str());
    }
    ULONG size = 0;
    LPBYTE packed = nullptr;
    // ASSERT_EQ returns from this helper only, not from the test that called it. After a failure
    // the test goes on without the new section and fails at its own checks.
    ASSERT_EQ(
        edk::PackSection(name, static_cast<ULONG>(values.size()), values.data(), &size, &packed),
        S_OK);
    // The packed section is copied before its MAPI buffer is freed, because the write further down
    // still needs the bytes.
    directory::Bytes bytes(packed, packed + size);
    MAPIFreeBuffer(packed);
    directory::DirectorySchema().Ensure();
    world::World::Current().Write([&](world::Db& db) {
        std::vector<directory::Value> section;
        section.emplace_back(bytes);
        directory::WriteValues(db, directory::GetObject(db, kAgentDn),
                               *directory::FindStandardAttribute(directory::kAttrExtensionData),
                               std::move(section));
    });
}

TEST_F(AgentSettings, TheFirstCallComesDuringTheSubscriptionAndChangesFollow) {
    WriteSection("VLDATA", {"first"});
    RecordingAgent& agent = Agent();
    ASSERT_TRUE(agent.AdviseConfiguration("VLDATA", 20)) << agent.GetErrorText();
    // No wait is needed here: the first call is made on the subscribing thread before
    // AdviseConfiguration returns.
    auto calls = agent.SettingsCalls();
    ASSERT_EQ(calls.size(), 1u) << "called before the subscription returns";
    EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
    EXPECT_EQ(calls[0].texts, std::vector<std::string>{"first"});

    WriteSection("VLDATA", {"second", "value"});
    // From here on the calls come from another thread, so the test has to wait until the second
    // one has arrived before it reads the list.
    ASSERT_TRUE(agent.WaitForSettings(2));
    calls = agent.SettingsCalls();
    EXPECT_NE(calls[1].thread, std::this_thread::get_id()) << "later calls come from the poll";
    EXPECT_EQ(calls[1].texts, (std::vector<std::string>{"second", "value"}));

    agent.ReleaseFolders();
    WriteSection("VLDATA", {"third"});
    // The wait covers five polls of 20 milliseconds, enough for a poll that was still running to
    // notice the third section and make a call.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(agent.SettingsCalls().size(), 2u) << "the subscription ends with the folders";
}

TEST_F(AgentSettings, AMissingSectionGivesNoValues) {
    RecordingAgent& agent = Agent();
    // The poll interval of a minute keeps later calls out of the test. The section is missing, yet
    // the first call is still made, with no values, so the agent hears that there are no settings.
    ASSERT_TRUE(agent.AdviseConfiguration("VLDATA", 60000)) << agent.GetErrorText();
    auto calls = agent.SettingsCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].texts.empty());
}

TEST_F(AgentSettings, TheBaseAgentFreesTheValues) {
    // The fixture's agent goes before the buffers are counted, so that only the agent below can
    // change the number.
    m_agent.reset();
    WriteSection("VLDATA", {"first"});
    // Taken after WriteSection, which has already freed its own buffer.
    std::size_t buffers = mapi::LiveBufferCount();
    {
        CMailboxAgent agent;
        ASSERT_TRUE(agent.Logon("KSVELLORA", kProfile));
        // A logon is enough for this subscription; the folders were not opened.
        ASSERT_TRUE(agent.AdviseConfiguration("VLDATA", 60000));
    }
    // The agent has been destroyed at the end of the block above. An equal count means that the
    // values handed to the base callback were freed and that the subscription kept no buffer.
    EXPECT_EQ(mapi::LiveBufferCount(), buffers);
    // Both callbacks are called here with null pointers only, and have to return an error instead
    // of reading through them.
    EXPECT_EQ(CMailboxAgent::ConfigurationCallback(nullptr, nullptr, 0, nullptr), E_FAIL);
    EXPECT_EQ(CMailboxAgent::NewMailCallback(nullptr, 0, nullptr), E_FAIL);
}

TEST_F(AgentSettings, FailuresLeaveTheirTexts) {
    const std::string attempt = "An attempt was made to initialize a configuration notification ";
    {
        RecordingAgent agent;
        EXPECT_FALSE(agent.AdviseConfiguration("VLDATA", 60000));
        EXPECT_EQ(agent.GetErrorText(), attempt + "without a valid MAPI session.");
    }
    RecordingAgent& agent = Agent();
    EXPECT_FALSE(agent.AdviseConfiguration("", 60000));
    EXPECT_EQ(agent.GetErrorText(),
              attempt + "without a valid configuration data name.\n\n" + Support());

    // Creating the notification object and registering the section are separate steps with
    // separate texts. The second case also has an object from the first step that must not be left
    // to make calls.
    struct Case {
        const char* operation;
        const char* text;
    } cases[] = {
        {"CreateConfigNotification", "Could not create an advise object for extension data."},
        {"RegisterSectionCallback", "Could not initialize an advise object for extension data."},
    };
    for (const Case& c : cases) {
        ClearFaults();
        AddFault(c.operation, static_cast<std::uint32_t>(MAPI_E_NETWORK_ERROR));
        EXPECT_FALSE(agent.AdviseConfiguration("VLDATA", 60000)) << c.operation;
        EXPECT_EQ(agent.GetErrorText(),
                  std::string(c.text) + "\n" + MapiText(MAPI_E_NETWORK_ERROR));
    }
    // A failed subscription must not have delivered settings, not even the immediate first call.
    EXPECT_TRUE(agent.SettingsCalls().empty());
}

using AgentMail = AgentWorld;

// The fields are display name, address, address type, subject and body. All of them are filled, so
// a test can spoil just the one it is about.
OutgoingMessage ToJdoe(const std::string& subject = "Request for changes processed") {
    return {"John Doe", kJdoeDn, "EX", subject, "Dear John Doe,"};
}

TEST_F(AgentMail, AOneOffMessageArrivesFromTheService) {
    RecordingAgent& agent = Agent();
    OutgoingMessage outgoing = ToJdoe();
    LPMESSAGE message = nullptr;
    ASSERT_TRUE(agent.CreateMessage(&outgoing, &message, true, kImportanceHigh))
        << agent.GetErrorText();
    ASSERT_NE(message, nullptr);
    // SubmitMessage takes over the message whether it succeeds or fails, so the test neither
    // releases it nor uses the pointer again.
    ASSERT_TRUE(agent.SubmitMessage(message)) << agent.GetErrorText();

    auto inbox = mapi::ListMailboxMessages(kJdoeDn, "Inbox");
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].subject, outgoing.subject);
    EXPECT_EQ(inbox[0].senderAddress, kAgentDn);
    auto detail = mapi::ShowMessage(inbox[0].id);
    ASSERT_TRUE(detail);
    bool body = false, importance = false;
    for (const auto& property : detail->properties) {
        // The tag is compared first, so a value is read as text or number only when the property
        // has that type. One match among all properties is enough.
        body |= property.tag == PR_BODY && property.AsString() == outgoing.body;
        importance |= property.tag == PR_IMPORTANCE && property.AsLong() == kImportanceHigh;
    }
    EXPECT_TRUE(body);
    EXPECT_TRUE(importance);
    EXPECT_TRUE(Subjects(kAgentDn, "Sent Items").empty()) << "deleted after submission";
    EXPECT_TRUE(Subjects(kAgentDn, "Outbox").empty());
}

TEST_F(AgentMail, MailToTheServicesOwnMailboxIsRefused) {
    RecordingAgent& agent = Agent();
    // The second address is the agent's own in capitals, and the type is written "ex", so the
    // comparison must ignore case in both. A message that got through would arrive in the very
    // Inbox the agent works through.
    for (std::string address : {std::string(kAgentDn), std::string("/O=ACME/OU=EAST/CN=RECIPIENTS/"
                                                                   "CN=KSVELLORA")}) {
        OutgoingMessage outgoing{kProfile, address, "ex", "Authorize changes", ""};
        // The pointer starts with a value that is not null and is never read through. Finding it
        // null afterwards proves that CreateMessage clears it even when it refuses.
        LPMESSAGE message = reinterpret_cast<LPMESSAGE>(&outgoing);
        EXPECT_FALSE(agent.CreateMessage(&outgoing, &message, true, kImportanceNormal));
        EXPECT_EQ(message, nullptr);
        EXPECT_EQ(agent.GetErrorText(), std::string("Could not create a message to: ") + kProfile +
                                            ". The recipient is the service's own mailbox.");
    }
    EXPECT_TRUE(Subjects(kAgentDn, "Outbox").empty());
}

TEST_F(AgentMail, MisusesAreRefusedInOrder) {
    const std::string attempt = "An attempt was made to create a message in the outbox ";
    OutgoingMessage good = ToJdoe();
    LPMESSAGE message = nullptr;
    // The three flags say what the call is given: record the message data, pointer the place for
    // the result, folders the open Outbox. The last three cases leave these in order and empty one
    // recipient field each.
    struct Case {
        OutgoingMessage outgoing;
        bool record;
        bool pointer;
        bool folders;
        const char* missing;
    } cases[] = {
        {good, false, true, true, "without valid recipient and message information.\n\n"},
        {good, true, false, true, "without a valid message pointer.\n\n"},
        {good, true, true, false, "without a valid Outbox folder.\n\n"},
        {{"", kJdoeDn, "EX", "s", "b"},
         true,
         true,
         true,
         "without a valid recipient display name.\n\n"},
        {{"John Doe", "", "EX", "s", "b"},
         true,
         true,
         true,
         "without a valid recipient e-mail address.\n\n"},
        {{"John Doe", kJdoeDn, "", "s", "b"},
         true,
         true,
         true,
         "without a valid recipient address type.\n\n"},
    };
    RecordingAgent& agent = Agent();
    for (const Case& c : cases) {
        // The Outbox is closed for one case only and opened again after it. Otherwise the
        // recipient cases would be refused for the missing folder before their fields were looked
        // at.
        if (!c.folders)
            agent.ReleaseFolders();
        EXPECT_FALSE(agent.CreateMessage(c.record ? &c.outgoing : nullptr,
                                         c.pointer ? &message : nullptr, true, 1));
        EXPECT_EQ(agent.GetErrorText(), attempt + c.missing + Support());
        if (!c.folders) {
            ASSERT_TRUE(agent.OpenFolders());
        }
    }
    RecordingAgent loggedOff;
    // This agent has no Outbox either, but the text names the session, so the session is checked
    // before the folder.
    EXPECT_FALSE(loggedOff.CreateMessage(&good, &message, true, 1));
    EXPECT_EQ(loggedOff.GetErrorText(), attempt + "without a valid MAPI session.\n\n" + Support());
    EXPECT_FALSE(agent.SubmitMessage(nullptr));
    EXPECT_EQ(
        agent.GetErrorText(),
        "An attempt was made to submit a message without a valid message pointer.\n\n" + Support());
}

TEST_F(AgentMail, AFailedStepNamesTheRecipientAndLeavesNoMessage) {
    struct Case {
        const char* operation;
        const char* text;
    } cases[] = {
        {"OpenAddressBook", "Could not open the address book."},
        {"CreateOneOff", "Could not create an address entry."},
        {"CreateMessage", "Could not create a message in the Outbox folder."},
    };
    RecordingAgent& agent = Agent();
    // Counted with the folders already open, so the number holds the agent's lasting buffers and
    // must be the same after each failed attempt.
    std::size_t buffers = mapi::LiveBufferCount();
    for (const Case& c : cases) {
        ClearFaults();
        AddFault(c.operation, static_cast<std::uint32_t>(MAPI_E_NETWORK_ERROR));
        OutgoingMessage outgoing = ToJdoe();
        LPMESSAGE message = nullptr;
        EXPECT_FALSE(agent.CreateMessage(&outgoing, &message, true, 1)) << c.operation;
        EXPECT_EQ(message, nullptr);
        // The text is made of the recipient, the step and the error: "Could not create a message
        // to: John Doe. " is followed by, for instance, "Could not open the address book."
        ExpectTextWithDetail(agent.GetErrorText(), std::string("Could not create a message to: "
                                                               "John Doe. ") +
                                                       c.text + "\n" +
                                                       MapiText(MAPI_E_NETWORK_ERROR));
        EXPECT_EQ(mapi::LiveBufferCount(), buffers) << c.operation;
    }
}

TEST_F(AgentMail, AFailedSubmissionReleasesTheMessage) {
    RecordingAgent& agent = Agent();
    OutgoingMessage outgoing = ToJdoe();
    LPMESSAGE message = nullptr;
    ASSERT_TRUE(agent.CreateMessage(&outgoing, &message, true, 1));
    // Set after the message has been created, so that only the submission fails.
    AddFault("SubmitMessage", static_cast<std::uint32_t>(MAPI_E_NETWORK_ERROR));
    EXPECT_FALSE(agent.SubmitMessage(message));
    ExpectTextWithDetail(agent.GetErrorText(),
                         "Could not submit a message.\n" + MapiText(MAPI_E_NETWORK_ERROR));
    EXPECT_TRUE(Subjects(kJdoeDn, "Inbox").empty());
    EXPECT_TRUE(Subjects(kAgentDn, "Outbox").empty()) << "released unsaved, it leaves nothing";
}

using AgentProperties = AgentWorld;

// A message of the agent's Outbox with the values given, not submitted.
com::Ptr<IMessage> Draft(CMailboxAgent& agent, std::vector<SPropValue> values) {
    OutgoingMessage outgoing = ToJdoe();
    LPMESSAGE raw = nullptr;
    // EXPECT_TRUE is used because an ASSERT cannot stand in a function that returns a value. A
    // failure therefore gives back an empty pointer, which the callers check before they go on.
    EXPECT_TRUE(agent.CreateMessage(&outgoing, &raw, true, 1)) << agent.GetErrorText();
    com::Ptr<IMessage> message(raw);
    if (message) {
        EXPECT_EQ(message->SetProps(static_cast<ULONG>(values.size()), values.data(), nullptr),
                  S_OK);
    }
    return message;
}

// The value points to the text given and does not copy it, so the text must outlive the SetProps
// call. The literals used here do.
SPropValue Text8(ULONG tag, const char* text) {
    SPropValue value{};
    value.ulPropTag = tag;
    value.Value.lpszA = const_cast<LPSTR>(text);
    return value;
}

// Takes the property ID alone and adds the wide string type: 0x6801 becomes the tag 0x6801001F,
// while the same ID as an 8-bit string is 0x6801001E.
SPropValue Wide(ULONG id, const char16_t* text) {
    SPropValue value{};
    value.ulPropTag = PROP_TAG(PT_UNICODE, id);
    value.Value.lpszW = const_cast<LPWSTR>(text);
    return value;
}

TEST_F(AgentProperties, OnlyEightBitStringsOfTheAskedTagArePresent) {
    RecordingAgent& agent = Agent();
    com::Ptr<IMessage> message =
        Draft(agent, {Text8(PROP_TAG(PT_STRING8, 0x6800), "Doe"), Wide(0x6801, u"Wide"),
                      Text8(PROP_TAG(PT_STRING8, 0x6802), "")});
    ASSERT_TRUE(message);
    // All entries start with an old value and marked as present, so the checks below prove that
    // the call resets what it does not find.
    FormProperty entries[] = {{PROP_TAG(PT_STRING8, 0x6800), "stale", true},
                              {PROP_TAG(PT_STRING8, 0x6801), "stale", true},
                              {PROP_TAG(PT_STRING8, 0x6802), "stale", true},
                              {PROP_TAG(PT_STRING8, 0x6803), "stale", true}};
    ASSERT_TRUE(agent.GetMessageProperties(message.Get(), entries, 4)) << agent.GetErrorText();
    EXPECT_TRUE(entries[0].present);
    EXPECT_EQ(entries[0].value, "Doe");
    EXPECT_FALSE(entries[1].present) << "held as a wide string";
    // An empty string that is set counts as present; only the flag tells it apart from the missing
    // property in the last entry, whose value is empty too.
    EXPECT_TRUE(entries[2].present);
    EXPECT_EQ(entries[2].value, "");
    EXPECT_FALSE(entries[3].present);
    EXPECT_EQ(entries[3].value, "");
}

TEST_F(AgentProperties, TheClassIsTheEightBitMessageClass) {
    RecordingAgent& agent = Agent();
    com::Ptr<IMessage> message = Draft(agent, {Text8(PR_MESSAGE_CLASS, "IPM.VLUFormEast")});
    ASSERT_TRUE(message);
    std::string messageClass;
    ASSERT_TRUE(agent.GetMessageClass(message.Get(), messageClass)) << agent.GetErrorText();
    EXPECT_EQ(messageClass, "IPM.VLUFormEast");

    // The 8-bit class has to go first, so that the message holds nothing but the wide one set
    // next. The macro declares a tag array with room for one tag, which has the layout DeleteProps
    // expects after the cast.
    SizedSPropTagArray(1, narrow) = {1, {PR_MESSAGE_CLASS}};
    ASSERT_EQ(message->DeleteProps(reinterpret_cast<LPSPropTagArray>(&narrow), nullptr), S_OK);
    // 0x001A is the property ID of the message class, so the message does have a class, only in a
    // type that GetMessageClass does not accept.
    SPropValue wide = Wide(0x001A, u"IPM.VLUFormEast");
    ASSERT_EQ(message->SetProps(1, &wide, nullptr), S_OK);
    EXPECT_FALSE(agent.GetMessageClass(message.Get(), messageClass));
    EXPECT_EQ(agent.GetErrorText(), "Could not locate the class of a message");
}

TEST_F(AgentProperties, MisusesAreRefused) {
    RecordingAgent& agent = Agent();
    const std::string attempt = "An attempt was made to retrieve the properties of a message ";
    FormProperty entry{PR_SUBJECT, {}, false};
    EXPECT_FALSE(agent.GetMessageProperties(nullptr, &entry, 1));
    EXPECT_EQ(agent.GetErrorText(), attempt + "without a valid message pointer.\n\n" + Support());
    com::Ptr<IMessage> message = Draft(agent, {});
    ASSERT_TRUE(message);
    // A count of 0 goes with a valid list and a count of 1 with a null list, so each half of the
    // check is tried alone.
    for (ULONG count : {0u, 1u}) {
        EXPECT_FALSE(agent.GetMessageProperties(message.Get(), count ? nullptr : &entry, count));
        EXPECT_EQ(agent.GetErrorText(),
                  attempt + "without a valid list of properties to retrieve.\n\n" + Support());
    }
    std::string messageClass;
    EXPECT_FALSE(agent.GetMessageClass(nullptr, messageClass));
    EXPECT_EQ(agent.GetErrorText(),
              "An attempt was made to retrieve the class of a message without a valid message "
              "pointer.\n\n" +
                  Support());
}

TEST_F(AgentProperties, EachThreadHasItsOwnErrorText) {
    RecordingAgent& agent = Agent();
    agent.SetErrorText("service thread");
    std::thread worker([&] {
        // The text set on the first thread is not visible here, and the failed call below leaves
        // its own text on this thread only.
        EXPECT_EQ(agent.GetErrorText(), "");
        EXPECT_FALSE(agent.InstallForm(nullptr));
    });
    // The worker uses local variables by reference, so it has to end before they do, and before
    // the text is compared again.
    worker.join();
    EXPECT_EQ(agent.GetErrorText(), "service thread");
}

using AgentForms = AgentWorld;

TEST_F(AgentForms, RemovingAFormTheLibraryDoesNotHoldSucceeds) {
    RecordingAgent& agent = Agent(false);
    // The aim is that the library does not hold the form, so a form that was not there counts as
    // removed and leaves no error text. Callers need not look it up first.
    EXPECT_TRUE(agent.RemoveForm("IPM.VLUForm")) << agent.GetErrorText();
    EXPECT_EQ(agent.GetErrorText(), "");
}

TEST_F(AgentForms, RemoveFailuresLeaveTheirTexts) {
    const std::string attempt = "An attempt was made to remove a form ";
    {
        RecordingAgent loggedOff;
        EXPECT_FALSE(loggedOff.RemoveForm("IPM.VLUForm"));
        EXPECT_EQ(loggedOff.GetErrorText(), attempt + "without a valid MAPI session.");
    }
    // As with installing, removing a form needs the session but no open folders.
    RecordingAgent& agent = Agent(false);
    EXPECT_FALSE(agent.RemoveForm(""));
    EXPECT_EQ(agent.GetErrorText(), attempt + "without a valid message class.\n\n" + Support());

    struct Case {
        const char* operation;
        std::string text;
        bool detail;
    } cases[] = {
        {"MAPIOpenFormMgr", "Could not open the form manager.", false},
        {"OpenFormContainer", "Could not open the organization forms folder.", true},
        {"RemoveForm", "Could not remove the form: IPM.VLUForm", true},
    };
    for (const Case& c : cases) {
        // Opening the form manager comes first, so its fault would hide the two later steps if it
        // stayed.
        ClearFaults();
        AddFault(c.operation, static_cast<std::uint32_t>(MAPI_E_NO_ACCESS));
        EXPECT_FALSE(agent.RemoveForm("IPM.VLUForm")) << c.operation;
        std::string expected = c.text + "\n" + MapiText(MAPI_E_NO_ACCESS);
        if (c.detail) {
            ExpectTextWithDetail(agent.GetErrorText(), expected);
        } else {
            EXPECT_EQ(agent.GetErrorText(), expected);
        }
    }
}

}  // namespace
}  // namespace vl::service::testing
