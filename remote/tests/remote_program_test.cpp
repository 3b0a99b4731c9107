// VLRemote.exe as delivered, in its own process on ADMIN1 of the administration world, every
// window driven by a script file as a person would, with a screenshot of each.
#include "admin_world.h"

#include <directory/directory_store.h>
#include <edk/packed_section.h>
#include <library/service_settings.h>
#include <mapi/memory.h>
#include <organization/scripted_program.h>
#include <rules/property_user_lists.h>
#include <win32/files.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vl::remote::testing {
namespace {

constexpr const char* kTitle = "Remote Configuration v3.0";
constexpr const char* kJdoe = "/o=Acme/ou=East/cn=Recipients/cn=jdoe";
constexpr const char* kShareEast = "\\\\EXSRV2\\ADD-INS\\VLADMIN\\i386\\";
constexpr const char* kShareWest = "\\\\EXSRV3\\ADD-INS\\VLADMIN\\i386\\";

// The sites East (agent on EXSRV2) and West (agent on EXSRV3) with their product folders, and
// North, whose agent has no home server.
class RemoteProgramTest : public library::testing::AdminWorld {
protected:
    void SetUp() override {
        AdminWorld::SetUp();
        ASSERT_NO_FATAL_FAILURE(AddAdministrator());
        m_organization->Mailbox(
            {.site = "North", .alias = "KSVELLORA", .displayName = "KS Vellora"});
        for (const char* share : {kShareEast, kShareWest})
            ASSERT_TRUE(CreateFolders(share)) << share;
    }
    static bool CreateFolders(const std::string& path) {
        std::string partial;
        for (std::size_t at = path.find('\\', 2); at != std::string::npos;
             at = path.find('\\', at + 1)) {
            partial = path.substr(0, at);
            if (std::count(partial.begin(), partial.end(), '\\') > 3)
                CreateDirectory(partial.c_str(), nullptr);
        }
        return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    static std::filesystem::path Screenshot(const std::string& name) {
        std::filesystem::path folder = VL_SCREENSHOT_DIR;
        std::filesystem::create_directories(folder);
        return folder / (name + ".png");
    }
    static std::string Shot(const std::string& name) {
        return "  screenshot \"" + Screenshot(name).string() + "\"\n";
    }
    // Runs the program under the script; its exit code, its stderr in m_errors.
    int RunProgram(const std::string& script) {
        std::filesystem::path program = organization::testing::Delivered("VLRemote.exe");
        EXPECT_TRUE(std::filesystem::exists(program)) << program;
        organization::testing::ScriptedOutcome run =
            organization::testing::RunScripted({.program = program,
                                                .scriptFile = m_folder / "remote.vlui",
                                                .script = script,
                                                .world = m_folder / "world",
                                                .environment = "VL_MACHINE=ADMIN1",
                                                .startFolder = m_folder});
        m_errors = run.errors;
        EXPECT_TRUE(run.exited);
        return run.exitCode;
    }
    bool ScriptFailed() const { return m_errors.find("vl-ui:") != std::string::npos; }

    // The settings record in the site's agent, when it has one.
    static std::optional<library::ServiceSettings> Record(const std::string& site) {
        directory::DirectorySchema().Ensure();
        directory::Bytes packed = world::World::Current().Write([&](world::Db& db) {
            auto agent = directory::FindObject(db, SiteDn(site) + "/cn=Recipients/cn=KSVELLORA");
            if (!agent)
                return directory::Bytes();
            for (const directory::Attribute& attribute : directory::ReadAttributes(db, *agent))
                if (attribute.name == "Extension-Data" && !attribute.values.empty())
                    if (auto* bytes = std::get_if<directory::Bytes>(&attribute.values[0]))
                        return *bytes;
            return directory::Bytes();
        });
        if (packed.empty())
            return std::nullopt;
        ULONG count = 0;
        LPSPropValue values = nullptr;
        if (FAILED(edk::UnpackSection(packed.data(), static_cast<ULONG>(packed.size()), &count,
                                      &values)))
            return std::nullopt;
        std::optional<library::ServiceSettings> settings =
            library::ReadServiceSettings(count, values);
        MAPIFreeBuffer(values);
        return settings;
    }
    static bool Exists(const std::string& path) {
        return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    std::string m_errors;
};

constexpr const char* kProfile = "dialog \"Choose Profile\"\n  click 1\n";

// The whole road on East: Next refused without a site, the authorizer from the address book, a
// user list for Business edited in its rule dialog, the flags stored as they are clicked, a
// reminder of 366 days refused, Back to the site page, which shows East still checked (Next
// goes on without a second refusal), and the record, the rules and the user list written to
// East's agent and share only.
TEST_F(RemoteProgramTest, TheChosenSiteGetsTheWizardsRecordRulesAndUserLists) {
    const std::string script =
        std::string("dialog 129\n") + Shot("remote_initializing") + "  wait\n" + "dialog \"" +
        kTitle + "\"\n" + Shot("remote_page_sites") +
        "  next\n"
        "  check-item 1015 0 1\n"
        "  next\n"
        "  click 1011\n"
        "  expect-check 1011 1\n"
        "  expect-text 1008 \"John Doe\"\n"
        "  click 1006\n"
        "  click 1010\n"
        "  click 1117\n"
        "  set 1118 \"366\"\n"
        "  finish\n"
        "  set 1118 \"30\"\n"
        "  back\n"
        "  next\n"
        "  expect-text 1118 \"30\"\n"
        "  expect-check 1010 1\n" +
        Shot("remote_page_settings") +
        "  finish\n"
        "messagebox \"You must select at least one site for configuration.\" \"" +
        kTitle + "\" MB_OK MB_ICONSTOP IDOK\n" + kProfile +
        "dialog \"Select Authorizer\"\n"
        "  choose 1101 \"John Doe\"\n"
        "  click 1\n"
        "dialog 109\n"
        "  choose 1920 \"Selected users\"\n"
        "  click 1\n"
        "messagebox \"Do you want to edit the user list now ?\" * MB_YESNO MB_ICONQUESTION IDYES\n"
        "dialog \"Select Notification Recipients\"\n"
        "  choose 1101 \"John Doe\"\n"
        "  click 1110\n"
        "  click 1\n"
        "messagebox \"Reminder interval must be between 0 and 365.\" * MB_OK MB_NOICON IDOK\n"
        "dialog 129\n" +
        Shot("remote_configuring") +
        "  wait\n"
        "messagebox \"Remote Configuration completed successfully.\" \"" +
        kTitle + "\" MB_OK MB_ICONINFORMATION IDOK\n";
    EXPECT_EQ(RunProgram(script), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;

    std::optional<library::ServiceSettings> east = Record("East");
    ASSERT_TRUE(east);
    EXPECT_TRUE(east->authorizationRequired);
    EXPECT_EQ(east->authorizerName, "John Doe");
    EXPECT_EQ(east->authorizerAddress, kJdoe);
    EXPECT_EQ(east->authorizerAddressType, "EX");
    EXPECT_EQ(east->reminderDays, 30);
    EXPECT_TRUE(east->hideUserForm);
    EXPECT_TRUE(east->managerAuthorizes);
    EXPECT_EQ(east->changePermissions, std::string(10, '1') + "2" + std::string(19, '1'));
    EXPECT_FALSE(Record("West"));
    EXPECT_FALSE(Exists(std::string(kShareWest) + "UserLists.INI"));

    CPropertyUserLists lists;
    ASSERT_TRUE(lists.ReadIni("EXSRV2", false));
    CStringList business;
    ASSERT_TRUE(lists.GetList(10, business));
    ASSERT_EQ(business.GetCount(), 1);
    EXPECT_EQ(std::string(business.GetHead()), kJdoe);
    EXPECT_TRUE(Exists(std::string(kShareEast) + "ENGLISH.INI"));
}

std::string Initialized() {
    return "dialog 129\n  wait\n";
}
std::string Completed() {
    return std::string("messagebox \"Remote Configuration completed successfully.\" \"") + kTitle +
           "\" MB_OK MB_ICONINFORMATION IDOK\n";
}
std::string RetryBox(const std::string& text, const char* answer) {
    return "messagebox " + text + " \"" + kTitle + "\" MB_RETRYCANCEL MB_ICONSTOP " + answer + "\n";
}

// An organization where no site has the agent: nothing is listed, Next refuses, and Cancel
// ends the program without a configuration run.
TEST_F(RemoteProgramTest, WithoutTheAgentOnAnySiteNextRefusesAndNothingIsConfigured) {
    directory::DirectorySchema().Ensure();
    world::World::Current().Write([](world::Db& db) {
        for (const char* site : {"East", "West", "North"})
            directory::DeleteObject(
                db, directory::GetObject(db, SiteDn(site) + "/cn=Recipients/cn=KSVELLORA"));
    });
    const std::string script = Initialized() + "dialog \"" + kTitle + "\"\n" +
                               Shot("remote_page_sites_empty") +
                               "  click 1014\n"
                               "  next\n"
                               "  click 2\n"
                               "messagebox \"You must select at least one site for "
                               "configuration.\" * MB_OK MB_ICONSTOP IDOK\n";
    EXPECT_EQ(RunProgram(script), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
}

// Select All takes East and West; North's agent has no home server, so it is neither listed nor
// written. The address book cancelled leaves the authorization box unchecked and the record
// without authorization.
TEST_F(RemoteProgramTest, ACancelledAuthorizerChoiceLeavesAuthorizationOffOnEverySite) {
    const std::string script = Initialized() + "dialog \"" + kTitle + "\"\n" +
                               "  click 1014\n"
                               "  next\n"
                               "  click 1011\n"
                               "  expect-check 1011 0\n"
                               "  expect-enabled 1009 0\n"
                               "  finish\n" +
                               kProfile + "dialog \"Select Authorizer\"\n  click 2\n" +
                               Initialized() + Completed();
    EXPECT_EQ(RunProgram(script), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
    for (const char* site : {"East", "West"}) {
        std::optional<library::ServiceSettings> record = Record(site);
        ASSERT_TRUE(record) << site;
        EXPECT_FALSE(record->authorizationRequired) << site;
        EXPECT_EQ(record->authorizerName, "") << site;
        EXPECT_TRUE(record->changeMarker) << site;
    }
    EXPECT_FALSE(Record("North"));
}

// The second site's server does not answer: Retry asks again, Cancel stops. The first site
// keeps its new record, the second gets none, and no completion is claimed.
TEST_F(RemoteProgramTest, CancelForAnUnreachableSecondSiteStopsWithoutTheCompletionMessage) {
    // The first session on EXSRV3 is the initialisation's; the next two are the configuration's.
    AddFault({.operation = "DAPIStart",
              .code = 0xC00000D0,
              .match = "EXSRV3",
              .when = world::FaultWhen::Nth,
              .n = 2});
    AddFault({.operation = "DAPIStart",
              .code = 0xC00000D0,
              .match = "EXSRV3",
              .when = world::FaultWhen::Nth,
              .n = 3});
    const std::string script = Initialized() + "dialog \"" + kTitle + "\"\n" +
                               "  click 1014\n"
                               "  next\n"
                               "  finish\n" +
                               kProfile + Initialized() + RetryBox("*", "IDRETRY") +
                               RetryBox("*", "IDCANCEL");
    EXPECT_EQ(RunProgram(script), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
    EXPECT_TRUE(Record("East"));
    EXPECT_FALSE(Record("West"));
}

// The rule files go to the share after the record: a share that cannot take them is reported
// with Retry and Cancel, and Cancel ends the run without the completion message.
TEST_F(RemoteProgramTest, AFailedRuleFileWriteIsOfferedForRetryAndNeverReportedAsSuccess) {
    ASSERT_TRUE(RemoveDirectory("\\\\EXSRV2\\ADD-INS\\VLADMIN\\i386"));
    const std::string script = Initialized() + "dialog \"" + kTitle + "\"\n" +
                               "  check-item 1015 0 1\n"
                               "  next\n"
                               "  finish\n" +
                               kProfile + Initialized() +
                               RetryBox(
                                   "\"Could not write the property rules to the file "
                                   "\\\\\\\\EXSRV2\\\\ADD-INS\\\\VLADMIN\\\\i386\\\\ENGLISH.INI.\"",
                                   "IDRETRY") +
                               RetryBox("*", "IDCANCEL");
    EXPECT_EQ(RunProgram(script), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
    EXPECT_FALSE(Exists(std::string(kShareEast) + "UserLists.INI"));
}

// Cancel in the progress dialog: the step under way ends, the next tick stops the run before
// the next site, and nothing claims success.
TEST_F(RemoteProgramTest, CancelInTheProgressDialogStopsBeforeTheNextSite) {
    const std::string script = Initialized() + "dialog \"" + kTitle + "\"\n" +
                               "  click 1014\n"
                               "  next\n"
                               "  finish\n" +
                               kProfile + "dialog 129\n  click 2\n" + Shot("remote_cancelling") +
                               "  wait\n";
    EXPECT_EQ(RunProgram(script), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
    EXPECT_FALSE(Record("West"));
}

// The directory session cannot be opened: the initialisation shows why with the stop icon and
// the program ends without its wizard.
TEST_F(RemoteProgramTest, AFailedInitialisationEndsTheProgramWithItsReason) {
    AddFault({.operation = "DAPIStart", .code = 0xC00000D0});
    const std::string script =
        std::string("dialog 129\n  wait\nmessagebox * \"") + kTitle + "\" MB_OK MB_ICONSTOP IDOK\n";
    EXPECT_EQ(RunProgram(script), 0);
    EXPECT_FALSE(ScriptFailed()) << m_errors;
    EXPECT_FALSE(Record("East"));
}

}  // namespace
}  // namespace vl::remote::testing
