// The user request form in this process: a new message of John Doe's handed over through a
// message site of the test, the dialog driven by scripts, and the request as the service's
// mailbox receives it.
#include "request_dialog.h"
#include "request_form.h"
#include "user_app.h"
#include "user_resources.h"

#include "../../common/tests/form_world.h"

#include <library/error_text.h>
#include <mfc/message_box.h>
#include <mfc/messaging_dialogs.h>
#include <world/faults.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::forms {
namespace {

using testing::FormWorld;
using testing::kAgentDn;
using testing::kBossDn;
using testing::kJdoeDn;

// Drives the form inside the test process and reads back the request that arrives in the agent's
// inbox. A test first writes its registry values, language files or fault rules, then queues
// answers for every dialog and message box, and only then calls InitNew and RunForm. InitNew hands
// the message over and reports early failures; RunForm runs the dialog and blocks until the queued
// handlers have closed it. Afterwards Request returns the delivered properties, where a missing
// property means "no change" and an empty string means "remove the value".
constexpr const char* kCaption = "Request For Property Changes";
constexpr const char* kUserFormKey = "CLSID\\{3C7A52E1-94B0-4D2F-A816-5E0B7D19C244}";

// Reports the class object as registered without registering it, so StartForm succeeds and the
// tests reach the form through GetForm instead of COM activation.
class TestApp : public CVLUFormApp {
protected:
    bool RegisterClassObject() override { return true; }
};

// Slots run from 0 to 29. The same slot number selects the edit control, the list control, the
// character in the Change value and, for plain values, the NewValueTag.
constexpr int Edit(int slot) {
    return IDC_EDIT_BASE + slot;
}
constexpr int List(int slot) {
    return IDC_LIST_BASE + slot;
}

class RequestForms : public FormWorld {
protected:
    std::string UserAlias() const override { return "jdoe"; }

    // The world has to exist before the app starts in it. Settings a test writes later still
    // count, because the form reads them after StartForm.
    void SetUp() override {
        FormWorld::SetUp();
        mfc::RegisterMessagingDialogs();
        m_app.emplace();
        ASSERT_TRUE(m_app->StartForm());
    }
    // The app goes first, since it must not outlive the world it runs in.
    void TearDown() override {
        m_app.reset();
        FormWorld::TearDown();
    }

    // Holds one character per slot, by position: '1' makes the slot changeable, '2' makes it
    // changeable only for users in its list, and anything else, or a string too short to reach the
    // slot, leaves it read-only.
    void SetChange(const std::string& change) {
        WriteDefaultValue(std::string(kUserFormKey) + "\\Change", change);
    }

    // InitNew with a new message of the user's Outbox.
    HRESULT InitNew() {
        com::Ptr<IMessage> message;
        EXPECT_EQ(testing::FakeMessageSite::CreateOutboxMessage(m_session.Get(), message), S_OK);
        // Both local pointers are released on return while RunForm still needs the site and
        // message, so the form has to hold its own references.
        com::Ptr<testing::FakeMessageSite> site(NewSite(message.Get()));
        return m_app->GetForm()->InitNew(site.Get(), message.Get());
    }

    // Call it before RunForm, which is when the box appears and needs its answer.
    void ExpectSent() {
        m_automation.ExpectMessageBox(
            {"Form sent successfully.", kCaption, MB_OK, MB_ICONINFORMATION, IDOK});
    }

    // EXPECT_EQ does not stop the test, so an empty inbox yields an empty list here instead of a
    // front() on nothing; the caller's own checks then fail as well.
    std::vector<mapi::Property> Request() {
        auto inbox = AgentInbox();
        EXPECT_EQ(inbox.size(), 1u);
        return inbox.empty() ? std::vector<mapi::Property>() : inbox.front();
    }
    // The request properties it carries (0x6800 to 0x6828), by identifier.
    static std::vector<ULONG> RequestIds(const std::vector<mapi::Property>& properties) {
        // Both bounds are included and the message's property order is kept, so a comparison also
        // fails on an additional or reordered property.
        std::vector<ULONG> ids;
        for (const auto& property : properties)
            if (property.Id() >= 0x6800 && property.Id() <= 0x6828)
                ids.push_back(property.Id());
        return ids;
    }

    // Optional so that the app can be built after the world in SetUp and destroyed before it in
    // TearDown.
    std::optional<TestApp> m_app;
};

TEST_F(RequestForms, AnUnchangedRequestCarriesOnlyTheRequesterAndTheLanguage) {
    m_automation.OnDialog(IDD_REQUEST, [](ui::DialogDriver& dialog) {
        EXPECT_EQ(dialog.Caption(), kCaption);
        EXPECT_EQ(dialog.Text(Edit(1)), "Oslo");
        EXPECT_EQ(dialog.Text(Edit(10)), "555-0100");
        EXPECT_EQ(dialog.Text(IDOK), "Send");
        dialog.Click(IDOK);
    });
    ExpectSent();
    ASSERT_EQ(InitNew(), S_OK);
    m_app->RunForm();

    std::vector<mapi::Property> request = Request();
    EXPECT_EQ(StringOf(request, PR_MESSAGE_CLASS), "IPM.VLUFormEast");
    EXPECT_EQ(StringOf(request, PR_SUBJECT), "Request from John Doe");
    EXPECT_EQ(StringOf(request, PR_REQUESTER_NAME), "John Doe");
    EXPECT_EQ(StringOf(request, PR_REQUESTER_ADDRESS), kJdoeDn);
    EXPECT_EQ(StringOf(request, PR_REQUESTER_GIVEN_NAME), "John");
    EXPECT_EQ(StringOf(request, PR_REQUESTER_SURNAME), "Doe");
    EXPECT_EQ(StringOf(request, PR_FORM_LANGUAGE), "ENGLISH");
    // None of the slots' new values is among these, although the dialog showed filled fields such
    // as "Oslo": a value equal to the current one is not sent.
    EXPECT_EQ(RequestIds(request), (std::vector<ULONG>{0x6800, 0x6801, 0x6821, 0x6822, 0x6826}));
    EXPECT_EQ(m_calls.submits, 1);
}

TEST_F(RequestForms, ChangedAndClearedValuesAreSent) {
    m_automation.OnDialog(IDD_REQUEST, [](ui::DialogDriver& dialog) {
        dialog.SetText(Edit(1), "Bergen");
        // Slot 10 is on the second page, so its tab is selected before the field is edited.
        dialog.SelectTab(IDC_TABS, 1);
        dialog.SetText(Edit(10), "");
        dialog.Click(IDOK);
    });
    ExpectSent();
    ASSERT_EQ(InitNew(), S_OK);
    m_app->RunForm();
    std::vector<mapi::Property> request = Request();
    EXPECT_EQ(StringOf(request, NewValueTag(1)), "Bergen");
    // A cleared field is sent as an empty string, while the untouched slot 0 below has no property
    // at all.
    EXPECT_EQ(StringOf(request, NewValueTag(10)), "");
    EXPECT_EQ(StringOf(request, NewValueTag(0)), std::nullopt);
}

TEST_F(RequestForms, ChangeCharactersOtherThanOneAndTwoOrMissingMeanReadOnly) {
    // Address '1', City 'x', State ' ', phone slots all '0', custom '1', the rest missing.
    SetChange("1x " + std::string(2, '0') + "11111" + std::string(8, '0') + "1");
    m_automation.OnDialog(IDD_REQUEST, [this](ui::DialogDriver& dialog) {
        EXPECT_EQ(m_app->GetDialog().GetPageCount(), 2);
        // Pages without a changeable slot are dropped. The string has '1' at 0, 5 to 9 and 18, so
        // the page with slot 10 goes and the page of slots 18 to 27 moves up to index 1; the
        // manager page goes too.
        EXPECT_EQ(m_app->GetDialog().GetPageSlots(1), std::make_pair(18, 27));
        // Slots 1 and 2 have 'x' and ' ', slots 3, 4 and 10 have '0', and slots 19, 28 and 29 lie
        // past the end of the 19-character string.
        for (int slot : {1, 2, 3, 4, 10, 19, 28, 29})
            EXPECT_TRUE(GetWindowLongPtr(dialog.Item(Edit(slot)), GWL_STYLE) & ES_READONLY) << slot;
        for (int slot : {0, 5, 9, 18})
            EXPECT_FALSE(GetWindowLongPtr(dialog.Item(Edit(slot)), GWL_STYLE) & ES_READONLY)
                << slot;
        dialog.Click(IDCANCEL);
    });
    ASSERT_EQ(InitNew(), S_OK);
    EXPECT_EQ(m_app->RunForm(), IDCANCEL);
    EXPECT_TRUE(AgentInbox().empty());
}

TEST_F(RequestForms, WithoutAnyChangeableSlotTheDialogShowsNoPageAndStillSends) {
    // Thirty zeros cover slots 0 to 29, so no page is left, yet Send still delivers the
    // requester's details and the language.
    SetChange(std::string(30, '0'));
    m_automation.OnDialog(IDD_REQUEST, [this](ui::DialogDriver& dialog) {
        EXPECT_EQ(m_app->GetDialog().GetPageCount(), 0);
        EXPECT_FALSE(IsWindowVisible(dialog.Item(Edit(0))));
        dialog.Click(IDOK);
    });
    ExpectSent();
    ASSERT_EQ(InitNew(), S_OK);
    m_app->RunForm();
    EXPECT_EQ(RequestIds(Request()), (std::vector<ULONG>{0x6800, 0x6801, 0x6821, 0x6822, 0x6826}));
}

TEST_F(RequestForms, AUserListSlotIsChangeableOnlyForAnAddressInTheListExactly) {
    // Only slot 0 depends on the user list; the other 29 slots are plainly changeable.
    SetChange("2" + std::string(29, '1'));
    // The entry has to equal the user's address character for character. This one is spelt with
    // "/O=ACME", so it does not count and slot 0 stays read-only.
    PutProgramFile("UserLists.INI", std::string("[Address]\r\nUser1=") +
                                        "/O=ACME/ou=East/cn=Recipients/cn=jdoe\r\n");
    m_automation.OnDialog(IDD_REQUEST, [](ui::DialogDriver& dialog) {
        EXPECT_TRUE(GetWindowLongPtr(dialog.Item(Edit(0)), GWL_STYLE) & ES_READONLY);
        dialog.Click(IDCANCEL);
    });
    ASSERT_EQ(InitNew(), S_OK);
    m_app->RunForm();
}

TEST_F(RequestForms, ARestrictedChoiceOrMaskThatCannotShowTheValueIsNoChange) {
    // The current city "Oslo" is not among the items, and "555-0100" has four digits after the
    // dash where the mask allows three. Neither control can show its value, and that must not be
    // taken for the user clearing it.
    PutProgramFile("ENGLISH.INI",
                   "[City]\r\nType=4\r\nItem1=Bergen\r\nItem2=Trondheim\r\n"
                   "[Business]\r\nType=1\r\nMask=###-###\r\n");
    m_automation.OnDialog(IDD_REQUEST, [](ui::DialogDriver& dialog) {
        EXPECT_EQ(dialog.Text(List(1)), "");
        dialog.Click(IDOK);
    });
    ExpectSent();
    ASSERT_EQ(InitNew(), S_OK);
    m_app->RunForm();
    std::vector<mapi::Property> request = Request();
    EXPECT_EQ(StringOf(request, NewValueTag(1)), std::nullopt);
    EXPECT_EQ(StringOf(request, NewValueTag(10)), std::nullopt);
}

TEST_F(RequestForms, ARestrictedChoiceIsSentWhenTheUserPicksIt) {
    PutProgramFile("ENGLISH.INI", "[City]\r\nType=4\r\nItem1=Bergen\r\nItem2=Trondheim\r\n");
    m_automation.OnDialog(IDD_REQUEST, [](ui::DialogDriver& dialog) {
        // With the same list as in the test before, an actual pick makes the difference: now the
        // slot is sent.
        dialog.Choose(List(1), "Trondheim");
        dialog.Click(IDOK);
    });
    ExpectSent();
    ASSERT_EQ(InitNew(), S_OK);
    m_app->RunForm();
    EXPECT_EQ(StringOf(Request(), NewValueTag(1)), "Trondheim");
}

TEST_F(RequestForms, AManagerChoiceWithoutTheCurrentManagerSelectsNoneAndSendRemovesIt) {
    // The only item is the agent, while the current manager is Barbara Boss. Unlike the city list,
    // which sends nothing when it cannot show the value, this list falls back to "(None)", and
    // sending that asks for the manager to be removed.
    PutProgramFile("ENGLISH.INI",
                   "[Manager]\r\nType=1\r\nItem1=/o=Acme/ou=East/cn=Recipients/cn=KSVELLORA\r\n");
    m_automation.OnDialog(IDD_REQUEST, [](ui::DialogDriver& dialog) {
        dialog.SelectTab(IDC_TABS, 3);
        EXPECT_EQ(dialog.Text(List(28)), "(None)");
        EXPECT_TRUE(IsWindowVisible(dialog.Item(List(28))));
        // A configured list takes the place of the address book button.
        EXPECT_FALSE(IsWindowVisible(dialog.Item(IDC_SELECT_MANAGER)));
        dialog.Click(IDOK);
    });
    ExpectSent();
    ASSERT_EQ(InitNew(), S_OK);
    m_app->RunForm();
    EXPECT_EQ(StringOf(Request(), PR_NEW_MANAGER), "");
}

TEST_F(RequestForms, AManagerChoiceIsSentWithItsAddressAndName) {
    PutProgramFile("ENGLISH.INI", std::string("[Manager]\r\nType=4\r\nItem1=") + kBossDn +
                                      "\r\nItem2=" + kAgentDn + "\r\n");
    m_automation.OnDialog(IDD_REQUEST, [](ui::DialogDriver& dialog) {
        // The file holds addresses, but the list shows display names, with the current manager
        // selected at the start.
        EXPECT_EQ(dialog.Text(List(28)), "Barbara Boss");
        // Index 2 is Item2, the agent, whose address and name appear in the value checked below
        // after a count of 1.
        dialog.ChooseIndex(List(28), 2);
        dialog.Click(IDOK);
    });
    ExpectSent();
    ASSERT_EQ(InitNew(), S_OK);
    m_app->RunForm();
    EXPECT_EQ(StringOf(Request(), PR_NEW_MANAGER),
              std::string("1;") + kAgentDn + ";KS Vellora (East)");
}

TEST_F(RequestForms, ARetriedSendReplacesTheRecipientAndTheRequestProperties) {
    // Only the first SubmitMessage fails, so the second click on Send goes through.
    world::World::Current().Write([](world::Db& db) {
        world::AddFaultRule(db, {0, std::nullopt, "SubmitMessage", std::nullopt,
                                 world::FaultWhen::Nth, 1, static_cast<std::uint32_t>(E_FAIL)});
    });
    m_automation.OnDialog(IDD_REQUEST, [](ui::DialogDriver& dialog) {
        dialog.SetText(Edit(1), "Bergen");
        dialog.Click(IDOK);
        // After the failed send the dialog is still open. Putting the old city back means that the
        // second attempt has no change for slot 1, so the "Bergen" written by the first attempt
        // must be gone from the message.
        dialog.SetText(Edit(1), "Oslo");
        dialog.Click(IDOK);
    });
    m_automation.ExpectMessageBox(
        {"Could not submit this form for sending.\nThe MAPI call "
         "failed. (80004005)",
         kCaption, MB_OK, MB_ICONSTOP, IDOK});
    ExpectSent();
    ASSERT_EQ(InitNew(), S_OK);
    m_app->RunForm();
    auto inbox = AgentInbox();
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(StringOf(inbox.front(), NewValueTag(1)), std::nullopt);
    // Recipients are not among the properties AgentInbox returns, so the message is looked up in
    // the mailbox. A second recipient would mean that the retry added to the first attempt's list
    // instead of replacing it.
    auto messages = mapi::ListMailboxMessages(kAgentDn, "Inbox");
    ASSERT_EQ(messages.size(), 1u);
    auto detail = mapi::ShowMessage(messages.front().id);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->recipients.size(), 1u);
}

TEST_F(RequestForms, ASentRequestIsNeverReopenedAndTheProgramEnds) {
    m_automation.ExpectMessageBox(
        {"This form cannot be reopened once it has been sent.\nPlease compose a new Vellora "
         "form to change your properties.\nIf you are experiencing problems with this service "
         "please contact your administrator.",
         kCaption, MB_OK, MB_ICONSTOP, IDOK});
    // Null pointers are enough, because the refusal depends on neither the site nor the message.
    // RunForm then returns IDCANCEL without opening a dialog.
    EXPECT_EQ(m_app->GetForm()->Load(nullptr, nullptr, 0, 0), E_FAIL);
    EXPECT_EQ(m_app->RunForm(), IDCANCEL);
}

TEST_F(RequestForms, AMissingRegistrationEndsTheProgramAfterBothBoxes) {
    // Without the Change entry InitNew itself fails. The first box's text is left open with
    // std::nullopt; the second carries the E_FAIL code that InitNew also returns.
    DeleteRegistration(std::string(kUserFormKey) + "\\Change");
    m_automation.ExpectMessageBox({std::nullopt, kCaption, MB_OK, MB_ICONSTOP, IDOK});
    m_automation.ExpectMessageBox(
        {"Could not initialize a new form.\nPlease contact your "
         "administrator.\nThe MAPI call failed. (80004005)",
         kCaption, MB_OK, MB_ICONSTOP, IDOK});
    EXPECT_EQ(InitNew(), E_FAIL);
    EXPECT_EQ(m_app->RunForm(), IDCANCEL);
}

TEST_F(RequestForms, AnEmptyLanguageEntryKeepsTheEnglishText) {
    // An entry that is present but empty counts as not given, so the button keeps "Send", while
    // the filled CancelButton entry replaces its text.
    PutProgramFile("ENGLISH.INI", "[FORM]\r\nSendButton=\r\nCancelButton=Stop\r\n");
    m_automation.OnDialog(IDD_REQUEST, [](ui::DialogDriver& dialog) {
        EXPECT_EQ(dialog.Text(IDOK), "Send");
        EXPECT_EQ(dialog.Text(IDCANCEL), "Stop");
        dialog.Click(IDCANCEL);
    });
    ASSERT_EQ(InitNew(), S_OK);
    m_app->RunForm();
}

TEST_F(RequestForms, TheIdentityFillsTheManagerSlot) {
    m_automation.OnDialog(IDD_REQUEST, [](ui::DialogDriver& dialog) {
        // Slot 28 holds the manager and slot 29 the direct reports, which start empty even though
        // the manager is already known.
        EXPECT_EQ(dialog.Text(Edit(28)), "Barbara Boss");
        EXPECT_EQ(dialog.Text(Edit(29)), "");
        dialog.Click(IDCANCEL);
    });
    ASSERT_EQ(InitNew(), S_OK);
    m_app->RunForm();
}

TEST_F(RequestForms, PickingOneselfAsManagerWarnsAndPicksAgain) {
    m_automation.OnDialog(IDD_REQUEST, [](ui::DialogDriver& dialog) {
        dialog.SelectTab(IDC_TABS, 3);
        EXPECT_TRUE(IsWindowVisible(dialog.Item(IDC_SELECT_MANAGER)));
        // This one click covers both pickers and the warning between them: choosing John Doe
        // himself is turned down, the address book opens again, and the call returns once the
        // second choice is accepted.
        dialog.Click(IDC_SELECT_MANAGER);
        EXPECT_EQ(dialog.Text(Edit(28)), "KS Vellora (East)");
        dialog.Click(IDOK);
    });
    // Two handlers are queued because the picker opens twice, and they are used in this order.
    for (const char* name : {"John Doe", "KS Vellora (East)"}) {
        m_automation.OnDialog("Select Manager", [name](ui::DialogDriver& dialog) {
            dialog.Choose(mfc::kAddressListId, name);
            dialog.Click(IDOK);
        });
    }
    m_automation.ExpectMessageBox({"Choose a different manager.", kCaption, MB_OK, 0, IDOK});
    ExpectSent();
    ASSERT_EQ(InitNew(), S_OK);
    m_app->RunForm();
    EXPECT_EQ(StringOf(Request(), PR_NEW_MANAGER),
              std::string("1;") + kAgentDn + ";KS Vellora (East)");
}

TEST_F(RequestForms, ClearingTheManagerAsksToRemoveIt) {
    m_automation.OnDialog(IDD_REQUEST, [](ui::DialogDriver& dialog) {
        dialog.SelectTab(IDC_TABS, 3);
        dialog.Click(IDC_CLEAR_MANAGER);
        EXPECT_EQ(dialog.Text(Edit(28)), "");
        dialog.Click(IDOK);
    });
    ExpectSent();
    ASSERT_EQ(InitNew(), S_OK);
    m_app->RunForm();
    // Empty, not missing: a missing property would leave the manager as he is, as
    // ACancelledPickChangesNothing expects.
    EXPECT_EQ(StringOf(Request(), PR_NEW_MANAGER), "");
}

TEST_F(RequestForms, PickedDirectReportsAreSentWithTheirCountAndAddresses) {
    m_automation.OnDialog(IDD_REQUEST, [](ui::DialogDriver& dialog) {
        dialog.SelectTab(IDC_TABS, 3);
        dialog.Click(IDC_SELECT_REPORTS);
        EXPECT_EQ(dialog.Text(Edit(29)), "Barbara Boss,KS Vellora (East)");
        dialog.Click(IDOK);
    });
    m_automation.OnDialog("Select Notification Recipients", [](ui::DialogDriver& dialog) {
        // Barbara Boss is added twice on purpose. The duplicate is dropped, so the field shows two
        // names and the count is 2.
        for (const char* name : {"Barbara Boss", "KS Vellora (East)", "Barbara Boss"}) {
            dialog.Choose(mfc::kAddressListId, name);
            dialog.Click(mfc::kFirstWellButtonId);
        }
        dialog.Click(IDOK);
    });
    ExpectSent();
    ASSERT_EQ(InitNew(), S_OK);
    m_app->RunForm();
    // The value is the count, then the addresses, each followed by a semicolon, then the names
    // joined by commas.
    EXPECT_EQ(StringOf(Request(), PR_NEW_DIRECT_REPORTS),
              std::string("2;") + kBossDn + ";" + kAgentDn + ";Barbara Boss,KS Vellora (East)");
}

TEST_F(RequestForms, AnEntryThatCannotBeReadLeavesNoLeadingSeparator) {
    m_automation.OnDialog(IDD_REQUEST, [](ui::DialogDriver& dialog) {
        dialog.SelectTab(IDC_TABS, 3);
        dialog.Click(IDC_SELECT_REPORTS);
        // The unreadable entry is left out altogether: its name leaves no comma in front, and in
        // the sent value the count drops to 1 and its address is missing.
        EXPECT_EQ(dialog.Text(Edit(29)), "KS Vellora (East)");
        dialog.Click(IDOK);
    });
    m_automation.OnDialog("Select Notification Recipients", [](ui::DialogDriver& dialog) {
        for (const char* name : {"Barbara Boss", "KS Vellora (East)"}) {
            dialog.Choose(mfc::kAddressListId, name);
            dialog.Click(mfc::kFirstWellButtonId);
        }
        // The first pick's entry can no longer be opened when the form reads it.
        world::World::Current().Write([](world::Db& db) {
            // Added only after both picks are made and just before OK, so the fault meets the
            // reading of the result and not the choosing. It names the boss's address, so the
            // agent's entry still opens.
            world::AddFaultRule(
                db, {0, std::nullopt, "OpenEntry", std::string(kBossDn), world::FaultWhen::Always,
                     1, static_cast<std::uint32_t>(MAPI_E_NOT_FOUND)});
        });
        dialog.Click(IDOK);
    });
    ExpectSent();
    ASSERT_EQ(InitNew(), S_OK);
    m_app->RunForm();
    EXPECT_EQ(StringOf(Request(), PR_NEW_DIRECT_REPORTS),
              std::string("1;") + kAgentDn + ";KS Vellora (East)");
}

TEST_F(RequestForms, ACancelledPickChangesNothing) {
    m_automation.OnDialog(IDD_REQUEST, [](ui::DialogDriver& dialog) {
        dialog.SelectTab(IDC_TABS, 3);
        // Reports are clicked before the manager, which is the order the two cancelling handlers
        // are queued in below. Cancelling brings up no message box, so none is expected before the
        // one for the sent form.
        dialog.Click(IDC_SELECT_REPORTS);
        dialog.Click(IDC_SELECT_MANAGER);
        EXPECT_EQ(dialog.Text(Edit(28)), "Barbara Boss");
        dialog.Click(IDOK);
    });
    for (const char* caption : {"Select Notification Recipients", "Select Manager"})
        m_automation.OnDialog(caption, [](ui::DialogDriver& dialog) { dialog.Click(IDCANCEL); });
    ExpectSent();
    ASSERT_EQ(InitNew(), S_OK);
    m_app->RunForm();
    std::vector<mapi::Property> request = Request();
    // Both properties are missing rather than empty, so a cancelled pick cannot be mistaken for a
    // request to remove the value.
    EXPECT_EQ(StringOf(request, PR_NEW_MANAGER), std::nullopt);
    EXPECT_EQ(StringOf(request, PR_NEW_DIRECT_REPORTS), std::nullopt);
}

// What a fault rule of this world counts.
int FaultCalls(const char* operation) {
    // Adds up the calls of all rules naming the operation; without such a rule the result is 0.
    return world::World::Current().Read([&](world::Db& db) {
        int calls = 0;
        for (const auto& rule : world::ListFaultRules(db))
            if (rule.operation == operation)
                calls += rule.calls;
        return calls;
    });
}

TEST_F(RequestForms, APickerThatFailsOtherwiseThanByCancelEndsAtOnce) {
    world::World::Current().Write([](world::Db& db) {
        // The rule fails every call to Address, so a picker that tried again after an error would
        // never finish. Only picking oneself reopens it.
        world::AddFaultRule(db, {0, std::nullopt, "Address", std::nullopt, world::FaultWhen::Always,
                                 1, static_cast<std::uint32_t>(E_FAIL)});
    });
    m_automation.OnDialog(IDD_REQUEST, [](ui::DialogDriver& dialog) {
        dialog.SelectTab(IDC_TABS, 3);
        dialog.Click(IDC_SELECT_MANAGER);
        dialog.Click(IDC_SELECT_REPORTS);
        EXPECT_EQ(dialog.Text(Edit(28)), "Barbara Boss");
        dialog.Click(IDCANCEL);
    });
    // One box for each of the two buttons, shown without an icon.
    for (int i = 0; i < 2; ++i)
        m_automation.ExpectMessageBox(
            {"Could not open the address book.\nThe MAPI call failed. "
             "(80004005)",
             kCaption, MB_OK, 0, IDOK});
    ASSERT_EQ(InitNew(), S_OK);
    m_app->RunForm();
    // Two clicks, two calls: neither picker was tried a second time.
    EXPECT_EQ(FaultCalls("Address"), 2);
}

TEST_F(RequestForms, AnUnresolvableServiceMailboxIsNamedAndTheDialogStaysOpen) {
    // Replaces the service mailbox's name with one the address book does not hold, so the send
    // fails at resolving, before anything is delivered.
    WriteDefaultValue(std::string(kUserFormKey) + "\\Address", "Nobody Here");
    m_automation.OnDialog(IDD_REQUEST, [](ui::DialogDriver& dialog) {
        dialog.Click(IDOK);
        // Checked after the click on Send has returned, so the error box has already been
        // answered. The dialog has to be closed with Cancel, as the failed send leaves it open.
        EXPECT_TRUE(IsWindowVisible(dialog.Window()));
        dialog.Click(IDCANCEL);
    });
    m_automation.ExpectMessageBox(
        {"Could not resolve the address: Nobody Here\n" + library::MapiErrorText(MAPI_E_NOT_FOUND),
         kCaption, MB_OK, MB_ICONSTOP, IDOK});
    ASSERT_EQ(InitNew(), S_OK);
    m_app->RunForm();
    EXPECT_TRUE(AgentInbox().empty());
}

}  // namespace
}  // namespace vl::forms
