// The new request command followed to the form being shown, with a form manager of the test's
// own: the class of the user's site, the client's new message, the retried message site, each
// step's failure text and the verification time.
#include "extension_fixture.h"
#include "form_stubs.h"
#include "new_request_command.h"
#include "verification_reminder.h"

#include <com/class_factory.h>
#include <mfc/message_box.h>

#include <gtest/gtest.h>

namespace vl::clientext::testing {

namespace {

// The opener is handed to the command as a plain function, which cannot carry the fixture along,
// so it finds the current test's manager here.
StubFormManager* g_formManager = nullptr;

HRESULT OpenStubFormManager(LPMAPISESSION, LPMAPIFORMMGR* formManager) {
    // The command owns this reference; TearDown expects the count to be back at 1.
    g_formManager->AddRef();
    *formManager = g_formManager;
    return S_OK;
}

}  // namespace

// Runs the command with stubs for the forms, while the session, window, registry and clock come
// from ExtensionTest.
class NewRequestCommandTest : public ExtensionTest {
protected:
    // The base goes first because it builds the window and session the command needs. The callback
    // then borrows the stubs, which are members and outlive each run.
    void SetUp() override {
        ExtensionTest::SetUp();
        g_formManager = &m_formManager;
        m_callback.newMessage = &m_message;
        m_callback.messageSite = &m_site;
        m_callback.viewContext = &m_view;
    }
    void TearDown() override {
        // Every reference the command took was given back.
        EXPECT_EQ(m_formManager.refs, 1u);
        EXPECT_EQ(m_formManager.form.refs, 1u);
        EXPECT_EQ(m_message.refs, 1u);
        EXPECT_EQ(m_site.refs, 1u);
        EXPECT_EQ(m_view.refs, 1u);
        g_formManager = nullptr;
        ExtensionTest::TearDown();
    }
    // Calls the command directly and not through the installed menu, so that the test can pass its
    // own opener.
    HRESULT Run() { return RunNewRequestCommand(&m_callback, &OpenStubFormManager); }
    // Has to be called before Run, since the message box opens and must be answered inside it.
    void ExpectError(const std::string& text) {
        m_automation.ExpectMessageBox({.text = text,
                                       .caption = "Request for Property Changes",
                                       .buttons = MB_OK,
                                       .icon = MB_ICONSTOP});
    }

public:
    // The step table arranges failures on these.
    using ExtensionTest::m_callback;
    StubFormManager m_formManager;
    StubMessage m_message;
    StubSite m_site;
    StubView m_view;
};

TEST_F(NewRequestCommandTest, ShowsTheFormOfTheSiteAfterARetriedMessageSiteAndRecordsTheTime) {
    // The first request is refused and the second succeeds, so the command has to ask again to
    // reach the form; the count of 2 below confirms it.
    m_callback.messageSiteResults = {E_INVALIDARG, S_OK};
    EXPECT_EQ(Run(), S_OK);
    // The class ends in the name of the user's site, East, taken from the mailbox that SetUp made.
    EXPECT_EQ(m_formManager.resolvedClass, "IPM.VLUFormEast");
    EXPECT_EQ(m_formManager.resolveFlags, MAPIFORM_EXACTMATCH);
    EXPECT_EQ(m_formManager.createFlags, MAPI_DIALOG);
    EXPECT_EQ(m_formManager.createParent, reinterpret_cast<ULONG_PTR>(m_callback.window));
    const StubForm& form = m_formManager.form;
    // One verb comes before the message site is asked for and one shows the form at the end.
    EXPECT_EQ(form.verbs, 2);
    EXPECT_EQ(form.lastVerb, 0);
    EXPECT_EQ(form.verbParent, reinterpret_cast<ULONG_PTR>(m_callback.window));
    EXPECT_EQ(m_callback.messageSiteRequests, 2);
    EXPECT_EQ(m_message.messageClass, "IPM.VLUFormEast");
    EXPECT_EQ(form.initSite, &m_site);
    EXPECT_EQ(form.initMessage, &m_message);
    EXPECT_EQ(form.viewContext, &m_view);
    ASSERT_TRUE(LastVerified());
    // The clock runs on between the command and this line, so a few seconds of difference are
    // allowed.
    EXPECT_NEAR(static_cast<double>(*LastVerified()), static_cast<double>(CurrentTimeSeconds()), 5);
}

TEST_F(NewRequestCommandTest, TheShownFormsWarningIsTheResult) {
    m_callback.messageSiteResults = {S_OK};
    // MAPI_W_ERRORS_RETURNED is a warning, which FAILED does not count as a failure. So the
    // command passes it on and still records the time.
    m_formManager.form.secondVerbResult = MAPI_W_ERRORS_RETURNED;
    EXPECT_EQ(Run(), MAPI_W_ERRORS_RETURNED);
    EXPECT_TRUE(LastVerified());
}

// The form shows itself in InitNew; its user may close it, and so end its program, before the
// last two calls reach it.
TEST_F(NewRequestCommandTest, AFormClosedAsSoonAsItIsShownIsNoFailure) {
    struct Case {
        const char* what;
        HRESULT setViewContextResult;
        HRESULT secondVerbResult;
        // How many verbs reach the form: a form lost at SetViewContext has had only the first, one
        // lost at the second verb has had both.
        int verbs;
    };
    const Case cases[] = {
        {"gone before its view context", RPC_E_DISCONNECTED, S_OK, 1},
        {"gone before the second verb", S_OK, RPC_E_DISCONNECTED, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's verb count and results along with the form inside the
        // manager.
        m_formManager = {};
        m_formManager.refs = 1;
        m_callback.messageSiteResults = {S_OK};
        m_callback.messageSiteRequests = 0;
        m_formManager.form.setViewContextResult = c.setViewContextResult;
        m_formManager.form.secondVerbResult = c.secondVerbResult;
        // A known 0 goes in first, so that a value other than 0 afterwards can only come from this
        // run.
        SetLastVerified(0);
        EXPECT_EQ(Run(), S_OK);
        EXPECT_EQ(m_formManager.form.verbs, c.verbs);
        EXPECT_EQ(m_automation.MessageBoxesShown().size(), 0u);
        // It was shown: the time of the command counts as the user's verification.
        ASSERT_TRUE(LastVerified());
        EXPECT_NE(*LastVerified(), 0u);
    }
}

TEST_F(NewRequestCommandTest, EachFailingStepNamesItselfAndRecordsNothing) {
    struct Case {
        const char* text;
        // A function without captures that gets the fixture as its argument. It reaches the
        // members through a NewRequestCommandTest reference, which the test body's derived class
        // may do only because they are public.
        void (*arrange)(NewRequestCommandTest&);
        HRESULT result;
    };
    // The rows follow the command from finding the form to showing it, and each leaves the steps
    // before it working. The last two share a text, as setting the view context and the second
    // verb both belong to displaying the form; their different error codes tell them apart.
    const Case cases[] = {
        {"Could not locate this form in the organization forms folder.\nNot found.",
         [](NewRequestCommandTest& t) { t.m_formManager.resolveResult = MAPI_E_NOT_FOUND; },
         MAPI_E_NOT_FOUND},
        {"Could not create a new form.\nNo support.",
         [](NewRequestCommandTest& t) { t.m_formManager.createResult = MAPI_E_NO_SUPPORT; },
         MAPI_E_NO_SUPPORT},
        {"Could not obtain an interface for a new form.\nInterface not supported.",
         [](NewRequestCommandTest& t) { t.m_formManager.form.queryFormResult = E_NOINTERFACE; },
         E_NOINTERFACE},
        {"Could not initialize the new form.\nThe MAPI call failed.",
         [](NewRequestCommandTest& t) { t.m_formManager.form.firstVerbResult = E_FAIL; }, E_FAIL},
        {"Could not obtain a message site to create a new form.\nAn invalid parameter was "
         "specified.",
         [](NewRequestCommandTest& t) { t.m_callback.messageSiteResults = {}; }, E_INVALIDARG},
        {"Could not set the properties of the new form.\nA network problem occurred.",
         [](NewRequestCommandTest& t) { t.m_message.setPropsResult = MAPI_E_NETWORK_ERROR; },
         MAPI_E_NETWORK_ERROR},
        {"Could not associate a new message with this form.\nThe MAPI call failed.",
         [](NewRequestCommandTest& t) { t.m_formManager.form.initNewResult = E_FAIL; }, E_FAIL},
        {"Could not display a new form.\nThe MAPI call failed.",
         [](NewRequestCommandTest& t) { t.m_formManager.form.setViewContextResult = E_FAIL; },
         E_FAIL},
        {"Could not display a new form.\nNo support.",
         [](NewRequestCommandTest& t) {
             t.m_formManager.form.secondVerbResult = MAPI_E_NO_SUPPORT;
         },
         MAPI_E_NO_SUPPORT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_formManager = {};
        m_formManager.refs = 1;
        // The message and the callback are not replaced with the manager, so a failure arranged by
        // an earlier row has to be taken back by hand.
        m_message.setPropsResult = S_OK;
        m_callback.messageSiteResults = {S_OK};
        m_callback.messageSiteRequests = 0;
        // Comes after the resets, which would otherwise wipe out the row's failure. The
        // message-site row relies on this to empty the answers set just above.
        c.arrange(*this);
        ExpectError(c.text);
        EXPECT_EQ(Run(), c.result);
        // No time is stored before the loop, so one failing row that recorded a time would show
        // here.
        EXPECT_FALSE(LastVerified());
        EXPECT_EQ(m_formManager.form.refs, 1u);
        EXPECT_EQ(m_formManager.refs, 1u);
    }
}

TEST_F(NewRequestCommandTest, TwoInvalidParameterAnswersEndTheCommandWithoutAThirdRequest) {
    // The third answer would succeed, so a command that asked once more would show the form
    // instead of failing.
    m_callback.messageSiteResults = {E_INVALIDARG, E_INVALIDARG, S_OK};
    ExpectError(
        "Could not obtain a message site to create a new form.\nAn invalid parameter "
        "was specified.");
    EXPECT_EQ(Run(), E_INVALIDARG);
    EXPECT_EQ(m_callback.messageSiteRequests, 2);
    // The first verb was given before the site was asked for; the second was never reached.
    EXPECT_EQ(m_formManager.form.verbs, 1);
    EXPECT_FALSE(LastVerified());
}

}  // namespace vl::clientext::testing
