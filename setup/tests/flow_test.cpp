// Setup from its start to its last message: which stages run, and what the last message says.
#include "setup_world.h"

#include <win32/errors.h>
#include <win32/service.h>

#include <gtest/gtest.h>

namespace vl::setup {
namespace {

using Events = std::vector<std::string>;

// Drives InitInstance from start to end with a scripted interface and checks the order of events,
// the last message and the effect on the servers. WizardMarks stores what the wizard step will do,
// m_ui.answers and cancelAtCall script the user's reactions, and AddFault makes a call fail. All
// of these must be set before Run, because the whole flow happens inside that one call. Last then
// gives the closing message.
class Flow : public testing::SetupWorld {
protected:
    void SetUp() override {
        SetupWorld::SetUp();
        // A recognisable name, so that Run can tell that InitInstance put the old one back.
        m_app->m_pszAppName = "before";
    }
    // The wizard as the pages would leave it: the account, and the marks on the servers.
    void WizardMarks(std::vector<std::tuple<std::string, std::string, bool, bool>> marks) {
        // The function runs later, in the middle of InitInstance, so it holds its own copy of the
        // marks. That is also the moment when setup's title must be in place.
        m_ui.wizard = [this, marks](CVLSetupApp& app) {
            EXPECT_STREQ(app.m_pszAppName, "Vellora Setup v3.0");
            app.m_serviceAccount = "ACME\\ExchSvc";
            app.m_password = "service";
            for (const auto& [site, server, install, remove] : marks)
                Mark(site, server, install, remove);
            return true;
        };
    }
    void Run() {
        // FALSE is expected for every outcome, so success has to be judged from the events and
        // messages.
        EXPECT_FALSE(m_app->InitInstance());
        EXPECT_STREQ(m_app->m_pszAppName, "before");
    }
    const testing::ShownMessage& Last() const { return m_ui.messages.back(); }
};

TEST_F(Flow, WithoutARemoveMarkTheInstallationFollowsTheWizard) {
    WizardMarks({{"East", "EXSRV1", true, false}});
    Run();
    // "removing" is missing because no server has a remove mark.
    EXPECT_EQ(m_ui.events, (Events{"background", "initializing", "wizard", "installing", "readme",
                                   "background hidden"}));
    EXPECT_EQ(Last().text, "Vellora setup complete.");
    EXPECT_EQ(Last().icon, MessageIcon::Information);
    EXPECT_TRUE(win32::FindService("EXSRV1", "KSVELLORA"));
}

TEST_F(Flow, TheSameServerIsCleanedFirstAndThenInstalledAgain) {
    // Both marks on one server: it appears in the list for removal and again in the one for
    // installation.
    WizardMarks({{"East", "EXSRV2", true, true}});
    Run();
    EXPECT_EQ(m_ui.events, (Events{"background", "initializing", "wizard", "removing", "installing",
                                   "readme", "background hidden"}));
    EXPECT_EQ(m_ui.Progress(SetupStage::Removing).position, 5);
    EXPECT_EQ(m_ui.Progress(SetupStage::Installing).position, 12);
    EXPECT_EQ(Last().text, "Vellora setup complete.");
}

TEST_F(Flow, AStoppedRemovalInstallsNothing) {
    // The removal fails on EXSRV2, and the scripted Abort below turns that failure into a stop.
    AddFault({.operation = "OpenService", .code = ERROR_ACCESS_DENIED, .machine = "EXSRV2"});
    WizardMarks({{"East", "EXSRV2", false, true}, {"East", "EXSRV1", true, false}});
    m_ui.answers = {RetryChoice::Abort};
    Run();
    EXPECT_EQ(m_ui.events, (Events{"background", "initializing", "wizard", "removing", "readme",
                                   "background hidden"}));
    // EXSRV1 was marked for installation, so a missing service shows that the second stage never
    // began.
    EXPECT_FALSE(win32::FindService("EXSRV1", "KSVELLORA"));
    EXPECT_EQ(Last().text,
              "Vellora setup was stopped while removing Vellora from EXSRV2. Nothing "
              "was installed; servers after it were not touched.");
    EXPECT_EQ(Last().icon, MessageIcon::Exclamation);
}

TEST_F(Flow, ACancelledRemovalSaysSo) {
    WizardMarks({{"East", "EXSRV2", true, true}});
    // The cancel comes at the first call that can report one, so the text says "cancelled" where
    // an abort says "stopped".
    m_ui.Progress(SetupStage::Removing).cancelAtCall = 1;
    Run();
    EXPECT_EQ(m_ui.events, (Events{"background", "initializing", "wizard", "removing", "readme",
                                   "background hidden"}));
    // rfind with position 0 matches only at the start, so this compares the beginning of the text.
    EXPECT_EQ(
        Last().text.rfind("Vellora setup was cancelled while removing Vellora from EXSRV2.", 0), 0u)
        << Last().text;
}

TEST_F(Flow, CancelsBeforeTheRunsTouchNothingAndSaySo) {
    struct Case {
        const char* name;
        bool cancelInitialization;
        Events events;
    } cases[] = {
        {"initialisation", true, {"background", "initializing", "readme", "background hidden"}},
        {"wizard", false, {"background", "initializing", "wizard", "readme", "background hidden"}},
    };
    for (const Case& c : cases) {
        // Each case has its own interface and application, so events and messages from one do not
        // count in the next.
        testing::ScriptedUi ui;
        CVLSetupApp app(ui);
        if (c.cancelInitialization)
            ui.Progress(SetupStage::Initializing).cancelAtCall = 1;
        // Set for both cases, but with a cancelled initialization it is never called, as the
        // missing "wizard" event shows.
        ui.wizard = [](CVLSetupApp&) { return false; };
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(ui.events, c.events) << c.name;
        // Before it, the warning that this machine has no directory service to take the
        // account from.
        ASSERT_FALSE(ui.messages.empty()) << c.name;
        EXPECT_EQ(ui.messages.back().text,
                  "Vellora setup was cancelled. Nothing was installed or removed.")
            << c.name;
        EXPECT_NE(ui.messages.back().icon, MessageIcon::Information) << c.name;
    }
    EXPECT_FALSE(Exists("\\\\EXSRV3\\ADD-INS\\VLADMIN"));
}

TEST_F(Flow, AFailedInitialisationShowsItsErrorAndThenThatSetupCouldNotStart) {
    // Without the file list the initialization fails before the wizard, so this test needs no
    // WizardMarks.
    ASSERT_TRUE(DeleteFile("C:\\VLSETUP\\Files.dat"));
    Run();
    EXPECT_EQ(m_ui.events, (Events{"background", "initializing", "readme", "background hidden"}));
    // Two messages: the cause, shown by the initialization, and then the closing text of
    // InitInstance.
    ASSERT_EQ(m_ui.messages.size(), 2u);
    EXPECT_EQ(m_ui.messages[0].text.rfind("Could not read the file: C:\\VLSETUP\\Files.dat\n", 0),
              0u);
    EXPECT_EQ(Last().text, "Vellora setup could not start. Nothing was installed or removed.");
    EXPECT_EQ(Last().icon, MessageIcon::Stop);
}

}  // namespace
}  // namespace vl::setup
