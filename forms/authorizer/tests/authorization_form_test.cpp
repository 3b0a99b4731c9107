// The authorizer form in this process: a message loaded through a message site of the test,
// the dialog driven by scripts, and the answer as the service's mailbox receives it.
#include "authorization_form.h"
#include "authorizer_app.h"
#include "authorizer_resources.h"

#include "../../common/tests/form_world.h"

#include <library/error_text.h>
#include <mfc/message_box.h>
#include <world/faults.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vl::forms {
namespace {

using testing::FormWorld;
using testing::kAgentDn;
using testing::kJdoeDn;

// Must equal the name that StartForm puts in m_pszAppName, since message boxes of the form program
// take their caption from it.
constexpr const char* kCaption = "Authorize Changes";

// The program without COM: the mail client is the test.
class TestApp : public CVLAFormApp {
protected:
    // The base leaves this pure virtual, so an override is needed to create the object at all. The
    // tests call StartForm and RunForm directly and KeepProgramReferences never runs, so
    // m_programReferences stays 0 and dropping a client reference does not shut the form down.
    bool RegisterClassObject() override { return true; }
};

// Runs the application in the test's own process. A test queues its dialog scripts and expected
// boxes first, then calls Load and RunForm, because both calls can already show boxes, and finally
// looks at the agent's inbox and the recorded calls.
class AuthorizationForms : public FormWorld {
protected:
    std::string ProgramName() const override { return "VLAForm.exe"; }

    void SetUp() override {
        FormWorld::SetUp();
        // Created only after the world is set up, because StartForm already opens MAPI. TearDown
        // goes the other way round, so the form and its session are released while the world still
        // exists.
        m_app.emplace();
        ASSERT_TRUE(m_app->StartForm());
    }
    void TearDown() override {
        m_app.reset();
        FormWorld::TearDown();
    }

    // An authorization of John Doe's request for these slot values.
    com::Ptr<IMessage> Request(const std::vector<std::pair<int, std::string>>& slots) {
        std::vector<std::pair<ULONG, std::string>> strings = {
            {PR_REQUESTER_NAME, "John Doe"},   {PR_REQUESTER_ADDRESS, kJdoeDn},
            {PR_REQUESTER_GIVEN_NAME, "John"}, {PR_REQUESTER_SURNAME, "Doe"},
            {PR_FORM_LANGUAGE, "ENGLISH"},     {PR_MESSAGE_CLASS, "IPM.VLAFormEast"}};
        for (const auto& [slot, value] : slots) {
            // Slots 0 to 27 have consecutive property ids: slot 10 gives 0x6805 + 10 = 0x680F. The
            // manager (28) and the direct reports (29) lie outside that range and have tags of
            // their own.
            ULONG tag = slot < kTextSlotCount
                            ? NewValueTag(slot)
                            : (slot == kManagerSlot ? PR_NEW_MANAGER : PR_NEW_DIRECT_REPORTS);
            strings.emplace_back(tag, value);
        }
        return InboxMessage(strings);
    }

    HRESULT Load(IMessage* message) {
        // The holder gives up the test's reference to the site on return; the form has its own in
        // m_site for the time RunForm needs it.
        FakeMessageSiteHolder site(NewSite(message));
        return m_app->GetForm()->Load(site.Get(), message, 0, 0);
    }

    void ExpectSent() {
        m_automation.ExpectMessageBox(
            {"Form sent successfully.", kCaption, MB_OK, MB_ICONINFORMATION, IDOK});
    }

    // The one answer the service's mailbox received.
    std::vector<mapi::Property> Answer() {
        auto inbox = AgentInbox();
        // A non-fatal check, as ASSERT cannot be used in a function that returns a value. With an
        // empty inbox the caller gets no properties, and its own comparisons fail without front()
        // being called on an empty list.
        EXPECT_EQ(inbox.size(), 1u);
        return inbox.empty() ? std::vector<mapi::Property>() : inbox.front();
    }

    using FakeMessageSiteHolder = com::Ptr<testing::FakeMessageSite>;
    std::optional<TestApp> m_app;
};

// Rows show only the slots that the request carries, in slot order: slot 10 lands in row 1 and the
// manager, slot 28, in row 2. Row 3 has no change and is disabled.
TEST_F(AuthorizationForms, AnUncheckedChangeIsSentAsRejectedAndTheMessageIsDeleted) {
    com::Ptr<IMessage> message =
        Request({{10, "555-0100"}, {kManagerSlot, "1;/o=Acme/ou=East/cn=Recipients/cn=boss;B"}});
    m_automation.OnDialog(IDD_AUTHORIZATION, [](ui::DialogDriver& dialog) {
        EXPECT_EQ(dialog.Caption(), "Authorize changes for John Doe");
        EXPECT_EQ(dialog.Text(IDC_LABEL_1), "Business");
        EXPECT_EQ(dialog.Text(IDC_VALUE_1), "555-0100");
        // Of the manager's value the row shows only the text after the last semicolon; the answer
        // below still carries the whole string.
        EXPECT_EQ(dialog.Text(IDC_VALUE_2), "B");
        EXPECT_FALSE(IsWindowEnabled(dialog.Item(IDC_ACCEPT_3)));
        dialog.Check(IDC_ACCEPT_2, 0);
        dialog.Click(IDOK);
    });
    ExpectSent();
    ASSERT_EQ(Load(message.Get()), S_OK);
    m_app->RunForm();

    std::vector<mapi::Property> answer = Answer();
    EXPECT_EQ(StringOf(answer, PR_MESSAGE_CLASS), "IPM.VLAFormEast");
    // One character per slot: 28 ones for the text slots, 0 for the unchecked manager at index 28,
    // 1 for the direct reports at index 29. Slots without a change count as accepted.
    EXPECT_EQ(StringOf(answer, PR_ACCEPTED_FLAGS), std::string(28, '1') + "0" + "1");
    EXPECT_EQ(StringOf(answer, PR_MODIFIED_FLAGS), std::string(30, '0'));
    EXPECT_EQ(StringOf(answer, PR_REQUESTER_NAME), "John Doe");
    EXPECT_EQ(StringOf(answer, PR_REQUESTER_ADDRESS), kJdoeDn);
    EXPECT_EQ(StringOf(answer, PR_AUTHORIZER_NAME), "Barbara Boss");
    EXPECT_EQ(StringOf(answer, PR_AUTHORIZER_GIVEN_NAME), "Barbara");
    EXPECT_EQ(StringOf(answer, PR_AUTHORIZER_SURNAME), "Boss");
    EXPECT_EQ(StringOf(answer, PR_FORM_LANGUAGE), "ENGLISH");
    EXPECT_EQ(StringOf(answer, NewValueTag(10)), "555-0100");
    EXPECT_EQ(StringOf(answer, PR_NEW_MANAGER), "1;/o=Acme/ou=East/cn=Recipients/cn=boss;B");
    // Without comments, and for a slot that was not requested, the property is absent from the
    // answer rather than empty.
    EXPECT_EQ(StringOf(answer, PR_AUTHORIZER_COMMENTS), std::nullopt);
    EXPECT_EQ(StringOf(answer, NewValueTag(0)), std::nullopt);
    EXPECT_EQ(m_calls.deletes, 1);
}

// One text typed over the requested value, and the character expected for slot 0 in the modified
// flags.
struct EditCase {
    const char* typed;
    char mark;
};

class AuthorizationEdits : public AuthorizationForms,
                           public ::testing::WithParamInterface<EditCase> {};

// Requested "main Street": a change of case is an edit, typing it back is none.
TEST_P(AuthorizationEdits, AreComparedExactlyWithTheRequestedValue) {
    const EditCase& c = GetParam();
    com::Ptr<IMessage> message = Request({{0, "main Street"}});
    m_automation.OnDialog(IDD_AUTHORIZATION, [&](ui::DialogDriver& dialog) {
        // Edits the field first in every case, so typing the requested text back must clear the
        // mark again: the result depends on the final text, not on whether the field was ever
        // touched.
        dialog.SetText(IDC_VALUE_1, "changed");
        dialog.SetText(IDC_VALUE_1, c.typed);
        dialog.Click(IDOK);
    });
    ExpectSent();
    ASSERT_EQ(Load(message.Get()), S_OK);
    m_app->RunForm();
    std::vector<mapi::Property> answer = Answer();
    EXPECT_EQ(StringOf(answer, PR_MODIFIED_FLAGS), c.mark + std::string(29, '0'));
    // For the empty case this expects a property that is present with an empty string; an absent
    // one would compare as nullopt and fail.
    EXPECT_EQ(StringOf(answer, NewValueTag(0)), c.typed);
}

INSTANTIATE_TEST_SUITE_P(Values, AuthorizationEdits,
                         ::testing::Values(EditCase{"Main street", '1'},
                                           EditCase{"main Street", '0'}, EditCase{"", '1'}));

// Twenty changes in eight rows leave 20 - 8 = 12 as the last possible first row. The first page
// down moves by eight to value 8; the second would reach 16 and stops at value 12, with value 19
// in row 8.
TEST_F(AuthorizationForms, ScrollingPagesThroughTwentyChangesAndRejectAllClearsEveryBox) {
    std::vector<std::pair<int, std::string>> slots;
    for (int slot = 0; slot < 20; ++slot)
        slots.emplace_back(slot, "value " + std::to_string(slot));
    com::Ptr<IMessage> message = Request(slots);
    m_automation.OnDialog(IDD_AUTHORIZATION, [](ui::DialogDriver& dialog) {
        dialog.Scroll(IDC_SCROLL, SB_PAGEDOWN);
        EXPECT_EQ(dialog.Text(IDC_VALUE_1), "value 8");
        dialog.Scroll(IDC_SCROLL, SB_PAGEDOWN);
        EXPECT_EQ(dialog.Text(IDC_VALUE_1), "value 12");
        EXPECT_EQ(dialog.Text(IDC_VALUE_8), "value 19");
        dialog.Scroll(IDC_SCROLL, SB_TOP);
        EXPECT_EQ(dialog.Text(IDC_VALUE_1), "value 0");
        dialog.Scroll(IDC_SCROLL, SB_BOTTOM);
        EXPECT_EQ(dialog.Text(IDC_VALUE_1), "value 12");
        dialog.Scroll(IDC_SCROLL, SB_THUMBPOSITION, 5);
        // Row 2 at position 5 is the seventh change.
        dialog.Check(IDC_ACCEPT_2, 0);
        // Thumb positions count from 1, so position 3 puts value 2 in row 1 and value 5 in row 4.
        // Value 5 was in row 2 at position 5, where its box was cleared: the mark has to follow
        // the change, not the row.
        dialog.Scroll(IDC_SCROLL, SB_THUMBPOSITION, 3);
        EXPECT_EQ(IsDlgButtonChecked(dialog.Window(), IDC_ACCEPT_4), 0u);
        dialog.Scroll(IDC_SCROLL, SB_THUMBPOSITION, 5);
        dialog.Click(IDC_REJECT_ALL);
        EXPECT_EQ(dialog.Text(IDC_VALUE_1), "value 4");
        EXPECT_EQ(IsDlgButtonChecked(dialog.Window(), IDC_ACCEPT_1), 0u);
        dialog.Click(IDOK);
    });
    ExpectSent();
    ASSERT_EQ(Load(message.Get()), S_OK);
    m_app->RunForm();
    // Rejecting all reaches the changes scrolled out of view too, giving 20 zeros. Slots 20 to 29
    // were not requested and keep their 1.
    EXPECT_EQ(StringOf(Answer(), PR_ACCEPTED_FLAGS), std::string(20, '0') + std::string(10, '1'));
}

// Three changes fill rows 1 to 3, so rows 4 to 8 are disabled and a page down has nowhere to go:
// row 1 still shows slot 3. Cancelling with the button sends no answer and leaves the message in
// place.
TEST_F(AuthorizationForms, AFewChangesLeaveTheOtherRowsDisabledAndTheDirectReportsReadOnly) {
    com::Ptr<IMessage> message = Request(
        {{3, "12345"}, {4, "Norway"}, {kDirectReportsSlot, "2;/o=A/cn=a;/o=A/cn=b;Ann, Bob"}});
    m_automation.OnDialog(IDD_AUTHORIZATION, [](ui::DialogDriver& dialog) {
        EXPECT_EQ(dialog.Text(IDC_VALUE_3), "Ann, Bob");
        EXPECT_TRUE(GetWindowLongPtr(dialog.Item(IDC_VALUE_3), GWL_STYLE) & ES_READONLY);
        // The read-only style belongs to the row showing the direct reports; a text slot in the
        // same dialog stays editable.
        EXPECT_FALSE(GetWindowLongPtr(dialog.Item(IDC_VALUE_1), GWL_STYLE) & ES_READONLY);
        for (int id : {IDC_ACCEPT_4, IDC_ACCEPT_5, IDC_ACCEPT_6, IDC_ACCEPT_7, IDC_ACCEPT_8})
            EXPECT_FALSE(IsWindowEnabled(dialog.Item(id))) << id;
        dialog.Scroll(IDC_SCROLL, SB_PAGEDOWN);
        EXPECT_EQ(dialog.Text(IDC_VALUE_1), "12345");
        dialog.Click(IDCANCEL);
    });
    ASSERT_EQ(Load(message.Get()), S_OK);
    m_app->RunForm();
    EXPECT_TRUE(AgentInbox().empty());
    EXPECT_EQ(m_calls.deletes, 0);
}

TEST_F(AuthorizationForms, CommentsAreSentOnlyWhenWritten) {
    com::Ptr<IMessage> message = Request({{5, "Chief"}});
    m_automation.OnDialog(IDD_AUTHORIZATION, [](ui::DialogDriver& dialog) {
        dialog.Click(IDC_COMMENTS);
        dialog.Click(IDOK);
    });
    // Queued second but run in the middle of the first script: the click on the comments button
    // opens this dialog, and the outer script goes on to its OK once this one has closed.
    m_automation.OnDialog(IDD_COMMENTS, [](ui::DialogDriver& dialog) {
        EXPECT_EQ(dialog.Text(IDC_MESSAGE), "The following comments will be sent back to the user");
        dialog.SetText(IDC_COMMENTS_EDIT, "Not this year.");
        dialog.Click(IDOK);
    });
    ExpectSent();
    ASSERT_EQ(Load(message.Get()), S_OK);
    m_app->RunForm();
    EXPECT_EQ(StringOf(Answer(), PR_AUTHORIZER_COMMENTS), "Not this year.");
}

// The fault hits only the first SubmitMessage call, so the first OK shows the error and leaves the
// dialog open, and the second one sends. E_FAIL is the 80004005 in the box's text.
TEST_F(AuthorizationForms, AFailedSubmissionKeepsTheMessageAndARetryKeepsTheEditMarks) {
    com::Ptr<IMessage> message = Request({{0, "Old Road 1"}});
    world::World::Current().Write([](world::Db& db) {
        world::AddFaultRule(db, {0, std::nullopt, "SubmitMessage", std::nullopt,
                                 world::FaultWhen::Nth, 1, static_cast<std::uint32_t>(E_FAIL)});
    });
    m_automation.OnDialog(IDD_AUTHORIZATION, [](ui::DialogDriver& dialog) {
        dialog.SetText(IDC_VALUE_1, "New Road 2");
        dialog.Click(IDOK);
        dialog.Click(IDOK);
    });
    m_automation.ExpectMessageBox(
        {"Could not submit a return message.\nThe MAPI call failed. "
         "(80004005)",
         kCaption, MB_OK, MB_ICONSTOP, IDOK});
    ExpectSent();
    ASSERT_EQ(Load(message.Get()), S_OK);
    m_app->RunForm();
    std::vector<mapi::Property> answer = Answer();
    // The retry still compares with the requested "Old Road 1", not with the text of the failed
    // attempt, so slot 0 stays marked as modified.
    EXPECT_EQ(StringOf(answer, PR_MODIFIED_FLAGS), "1" + std::string(29, '0'));
    EXPECT_EQ(StringOf(answer, NewValueTag(0)), "New Road 2");
    // One delete for two attempts: the request is removed only once its answer has gone out.
    EXPECT_EQ(m_calls.deletes, 1);
}

TEST_F(AuthorizationForms, ClosingAsksFirstAndSendsNothing) {
    com::Ptr<IMessage> message = Request({{5, "Chief"}});
    m_automation.OnDialog(IDD_AUTHORIZATION, [](ui::DialogDriver& dialog) {
        dialog.Close();
        EXPECT_TRUE(IsWindowVisible(dialog.Window()));
        dialog.Close();
    });
    // The answers are used in this order: No keeps the dialog visible after the first close, Yes
    // lets the second one end the loop.
    for (int answer : {IDNO, IDYES})
        m_automation.ExpectMessageBox(
            {"Are you sure you want to cancel and loose all the changes ?", kCaption, MB_YESNO,
             MB_ICONQUESTION, answer});
    ASSERT_EQ(Load(message.Get()), S_OK);
    EXPECT_EQ(m_app->RunForm(), IDCANCEL);
    EXPECT_TRUE(AgentInbox().empty());
    EXPECT_EQ(m_calls.deletes, 0);
}

TEST_F(AuthorizationForms, AFailedNewMessageIsShownAndNothingIsDeleted) {
    com::Ptr<IMessage> message = Request({{5, "Chief"}});
    // Makes the test's message site fail when the form asks for a new message. OK then leaves the
    // dialog open, which is why the script needs the cancel to end the loop.
    m_calls.newMessageResult = MAPI_E_NOT_FOUND;
    m_automation.OnDialog(IDD_AUTHORIZATION, [](ui::DialogDriver& dialog) {
        dialog.Click(IDOK);
        dialog.Click(IDCANCEL);
    });
    m_automation.ExpectMessageBox({"Could not create a new message to send back to Vellora.\n" +
                                       library::MapiErrorText(MAPI_E_NOT_FOUND),
                                   kCaption, MB_OK, MB_ICONSTOP, IDOK});
    ASSERT_EQ(Load(message.Get()), S_OK);
    m_app->RunForm();
    EXPECT_EQ(m_calls.deletes, 0);
}

TEST_F(AuthorizationForms, ARequestWithoutTheRequesterIsRefusedAndEndsTheProgram) {
    // The requester's name is there but the address is not, and a change is included so that the
    // lack of changes cannot be the reason for the refusal.
    com::Ptr<IMessage> message =
        InboxMessage({{PR_REQUESTER_NAME, "John Doe"}, {NewValueTag(0), "x"}});
    m_automation.ExpectMessageBox(
        {"Could not load this form.\nPlease contact your "
         "administrator.\nThe MAPI call failed. (80004005)",
         kCaption, MB_OK, MB_ICONSTOP, IDOK});
    EXPECT_EQ(Load(message.Get()), E_FAIL);
    // The form has ended before its loop starts, so RunForm returns IDCANCEL at once. No dialog
    // script is queued here, and a loop that did start would have nothing to close it.
    EXPECT_EQ(m_app->RunForm(), IDCANCEL);
}

TEST_F(AuthorizationForms, ARequestWithoutChangesIsRefusedAndEndsTheProgram) {
    // Request still adds the requester's properties, so loading gets past that check and fails on
    // the missing slots alone.
    com::Ptr<IMessage> message = Request({});
    m_automation.ExpectMessageBox(
        {"Could not locate any changes for this form.", kCaption, MB_OK, MB_ICONSTOP, IDOK});
    EXPECT_EQ(Load(message.Get()), E_FAIL);
    EXPECT_EQ(m_app->RunForm(), IDCANCEL);
}

TEST_F(AuthorizationForms, NewFormsAreRefusedAndEndTheProgram) {
    m_automation.ExpectMessageBox(
        {"Vellora Authorization forms cannot be created.\nPlease "
         "contact your Administrator.",
         kCaption, MB_OK, MB_ICONSTOP, IDOK});
    // Null arguments are enough here, as the refusal depends on neither a site nor a message.
    EXPECT_EQ(m_app->GetForm()->InitNew(nullptr, nullptr), E_FAIL);
    EXPECT_EQ(m_app->RunForm(), IDCANCEL);
}

TEST_F(AuthorizationForms, MissingRegistrationValuesAreShownAndEndTheProgram) {
    // Removed after SetUp has already started the application, so the failure has to come from
    // Load, which reads the registration values.
    DeleteRegistration("CLSID\\{3C7A52E1-94B0-4D2F-A816-5E0B7D19C245}\\Site");
    com::Ptr<IMessage> message = Request({{0, "x"}});
    // The missing value gets a box of its own before the general load failure; nullopt leaves its
    // text unspecified, while caption and icon are still given.
    m_automation.ExpectMessageBox({std::nullopt, kCaption, MB_OK, MB_ICONSTOP, IDOK});
    m_automation.ExpectMessageBox(
        {"Could not load this form.\nPlease contact your "
         "administrator.\nThe MAPI call failed. (80004005)",
         kCaption, MB_OK, MB_ICONSTOP, IDOK});
    EXPECT_EQ(Load(message.Get()), E_FAIL);
    EXPECT_EQ(m_app->RunForm(), IDCANCEL);
}

// The form inherits IUnknown twice, through IPersistMessage and through IMAPIForm. COM identity
// needs one fixed answer for IID_IUnknown, and here it is the IMAPIForm pointer.
TEST_F(AuthorizationForms, TheFormAnswersItsInterfacesAndIUnknownIsTheSecondOne) {
    CAuthorizationForm* form = m_app->GetForm();
    void* unknown = nullptr;
    void* persist = nullptr;
    void* mapiForm = nullptr;
    // Starts as a non-null value so that the check below proves a refused query writes null to the
    // output.
    void* other = reinterpret_cast<void*>(1);
    ASSERT_EQ(form->QueryInterface(IID_IUnknown, &unknown), S_OK);
    ASSERT_EQ(form->QueryInterface(IID_IPersistMessage, &persist), S_OK);
    ASSERT_EQ(form->QueryInterface(IID_IMAPIForm, &mapiForm), S_OK);
    EXPECT_EQ(unknown, mapiForm);
    EXPECT_EQ(persist, static_cast<IPersistMessage*>(form));
    EXPECT_EQ(form->QueryInterface(IID_IMAPISession, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    CLSID id{};
    EXPECT_EQ(form->GetClassID(&id), S_OK);
    EXPECT_EQ(id, CLSID_AuthorizationForm);
    // Each successful query added a reference, so three releases balance them and leave the
    // application's own. A void pointer must be cast back to the interface that was stored in it,
    // here IMAPIForm, before it is converted to IUnknown.
    static_cast<IUnknown*>(static_cast<IMAPIForm*>(unknown))->Release();
    static_cast<IPersistMessage*>(persist)->Release();
    static_cast<IMAPIForm*>(mapiForm)->Release();
}

}  // namespace
}  // namespace vl::forms
