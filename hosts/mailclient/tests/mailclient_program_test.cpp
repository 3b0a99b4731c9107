// The mail client programs as the world runs them: installed on a workstation, started as the
// user, driven by a script file, found by the process inspection with their version resources.
#include "form_scripts.h"
#include "mail_world.h"

#include <directory/directory_builder.h>
#include <com/ptr.h>
#include <mapi/form_container.h>
#include <mapi/form_manager.h>
#include <mapi/initialize.h>
#include <mapi/session.h>
#include <mapi/mailboxes.h>
#include <mapi/profiles.h>
#include <win32/errors.h>
#include <win32/files.h>
#include <win32/handles.h>
#include <win32/process.h>
#include <win32/registry.h>
#include <win32/version.h>
#include <world/builder.h>
#include <world/identity.h>
#include <world/paths.h>
#include <world/programs.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vl::mailclient {
namespace {

using namespace std::chrono_literals;

// The directory names of the two mailboxes that BuildMailWorld creates: organization Acme, site
// East, then the alias.
constexpr const char* kJdoe = "/o=Acme/ou=East/cn=Recipients/cn=jdoe";
constexpr const char* kAsmith = "/o=Acme/ou=East/cn=Recipients/cn=asmith";

// Where each variant is installed on the workstation.
struct Variant {
    const char* build;    // the program of the build
    const char* windows;  // its path on WKS1
};
// The tests pick a variant by its position here, so the plain client must stay first. SetUp
// installs all three on WKS1.
constexpr Variant kVariants[] = {{"mailclient", "C:\\MAIL\\MAILCLNT.EXE"},
                                 {"mailclient8", "C:\\MAIL\\MAILCL8.EXE"},
                                 {"mailclient9", "C:\\MAIL\\MAILCL9.EXE"}};

// VL_BIN_DIR wins when it is set. Otherwise the programs are looked for beside the running test,
// found through its own /proc link.
std::filesystem::path BuildFolder() {
    const char* bin = std::getenv("VL_BIN_DIR");
    return bin ? std::filesystem::path(bin)
               : std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

class MailClientProgramTest : public ::testing::Test {
protected:
    // The order matters: the identity needs a world to exist in, the profile is made as John, and
    // HostPath reads the current world to find where the copies go.
    void SetUp() override {
        m_world.emplace();
        BuildMailWorld(*m_world);
        m_identity.emplace("WKS1", "ACME\\jdoe");
        ASSERT_EQ(vl::mapi::CreateMailboxProfile("Mail", kJdoe, "EXSRV1"), S_OK);
        for (const Variant& variant : kVariants) {
            std::filesystem::path host = HostPath(variant.windows);
            std::filesystem::create_directories(host.parent_path());
            std::filesystem::copy_file(BuildFolder() / variant.build, host);
        }
        // A folder on the host for the script, the error output and the screenshots. It lies
        // inside the temporary world's folder, apart from the machine's own files.
        m_folder = m_world->Folder() / "run";
        std::filesystem::create_directories(m_folder);
    }

    // This undoes SetUp backwards, so the identity is given up while its world still exists.
    void TearDown() override {
        m_identity.reset();
        m_world.reset();
    }

    // Turns a path as WKS1 sees it into the real file behind it. SetUp copies to that file and
    // Start runs it, so both must go through this one mapping.
    static std::filesystem::path HostPath(const std::string& windows) {
        auto& world = vl::world::World::Current();
        return world.Read([&](vl::world::Db& db) {
            return vl::world::ResolvePath(db, windows, "WKS1").path.host;
        });
    }

    // Starts the installed variant as John on WKS1 under the script; stderr goes to a file.
    vl::world::Spawned Start(const Variant& variant, const std::string& script) {
        // The script is a temporary stream, closed at the end of the next statement, so it is
        // fully written before the program starts and reads it.
        std::filesystem::path file = m_folder / "script.vlui";
        std::ofstream(file) << script;
        vl::world::SpawnRequest request;
        request.hostProgram = HostPath(variant.windows);
        request.program = variant.windows;
        // The profile name is given twice, as an argument and in the command line. SetUp creates
        // the profile under the same name, "Mail".
        request.arguments = {"Mail"};
        request.commandLine = std::string("\"") + variant.windows + "\" Mail";
        request.machine = "WKS1";
        request.account = "ACME\\jdoe";
        request.hostFolder = m_folder;
        request.folder = "C:\\MAIL";
        // The offscreen platform lets Qt run without a display. The script path is handed over in
        // the environment, where the client looks for it.
        request.environment = {{kEnvScript, file.string()}, {"QT_QPA_PLATFORM", "offscreen"}};
        request.outputFile = m_folder / "errors.txt";
        return vl::world::SpawnProgram(request);
    }

    // The lines of the program's error output that report automation failures.
    std::vector<std::string> AutomationFailures() const {
        // A file that is not there gives an empty list, so callers check the exit status as well.
        std::vector<std::string> failures;
        std::ifstream log(m_folder / "errors.txt");
        std::string line;
        while (std::getline(log, line))
            if (line.find("vl-ui:") != std::string::npos)
                failures.push_back(line);
        return failures;
    }

    // Blocks until the program has ended, so the script must close it. A signal shows as 128 plus
    // its number: SIGTERM, 15, gives 143 and cannot be taken for a clean 0.
    static int Wait(const vl::world::Spawned& spawned) {
        int status = 0;
        waitpid(spawned.pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::optional<vl::world::TemporaryWorld> m_world;
    std::optional<vl::world::ScopedIdentity> m_identity;
    std::filesystem::path m_folder;
};

TEST_F(MailClientProgramTest, TheVariantsCarryTheVersionResourcesThatHostLanguageDetectionReads) {
    struct Case {
        const char* windows;
        WORD language;
        const char* internalName;
        WORD productMajor;
    };
    // The languages are Windows language identifiers: 0x407 is German, 0x40C French and 0x409 US
    // English. The names differ in case on purpose, as EXPECT_STREQ compares exactly.
    const Case cases[] = {{"C:\\MAIL\\MAILCLNT.EXE", 0x407, "MAILCLNT", 5},
                          {"C:\\MAIL\\MAILCL8.EXE", 0x40C, "OUTLOOK", 8},
                          {"C:\\MAIL\\MAILCL9.EXE", 0x409, "outlook", 9}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.windows);
        DWORD handle = 0;
        DWORD size = GetFileVersionInfoSizeA(test.windows, &handle);
        ASSERT_GT(size, 0u);
        std::vector<std::byte> block(size);
        ASSERT_TRUE(GetFileVersionInfoA(test.windows, 0, size, block.data()));
        void* value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &value, &length));
        // One translation entry is two 16-bit words, the language and then the code page, so fewer
        // than four bytes could not be read below.
        ASSERT_GE(length, 4u);
        WORD language = static_cast<WORD*>(value)[0];
        WORD codePage = static_cast<WORD*>(value)[1];
        EXPECT_EQ(language, test.language);
        char name[64];
        // The string table is named by both words as eight hex digits. For the German client the
        // name starts with 0407, so the zero padding is needed to find it.
        std::snprintf(name, sizeof name, "\\StringFileInfo\\%04X%04X\\InternalName", language,
                      codePage);
        ASSERT_TRUE(VerQueryValue(block.data(), name, &value, &length));
        EXPECT_STREQ(static_cast<const char*>(value), test.internalName);
        ASSERT_TRUE(VerQueryValue(block.data(), "\\", &value, &length));
        // The major version is the upper half of the upper double word: product version 9.0 has 9
        // there.
        EXPECT_EQ(HIWORD(static_cast<VS_FIXEDFILEINFO*>(value)->dwProductVersionMS),
                  test.productMajor);
    }
}

TEST_F(MailClientProgramTest, TheClientRunsAsTheUserUnderAScriptAndSavesScreenshots) {
    // Sent before the client starts, so its first list already holds the one unread message that
    // the script expects.
    ASSERT_EQ(vl::mapi::SendPlainMail({kAsmith, {kJdoe}, "Hello John", "Line one\nLine two"}),
              S_OK);
    std::string main = (m_folder / "main.png").string();
    std::string read = (m_folder / "read.png").string();
    std::string forms = (m_folder / "forms.png").string();
    // Each dialog block drives the window with that title or number. The main block clicks 1003 to
    // open the message, which drops the unread count from 1 to 0, and 1004 for the form choice.
    // There button 1, IDOK, must be disabled, because no form is published in this world.
    vl::world::Spawned client = Start(kVariants[0], R"(dialog "Mail - John Doe"
  expect-text 1005 "1 messages, 1 unread"
  screenshot ")" + main + R"("
  click 1003
  expect-text 1005 "1 messages, 0 unread"
  click 1004
  click IDCANCEL
dialog 101
  expect-text 1101 "Alice Smith"
  expect-text 1103 "Hello John"
  screenshot ")" + read + R"("
  click IDCANCEL
dialog "New Form"
  expect-enabled 1 0
  screenshot ")" + forms + R"("
  click IDCANCEL
)");
    EXPECT_EQ(Wait(client), 0);
    EXPECT_EQ(AutomationFailures(), std::vector<std::string>{});
    for (const std::string& file : {main, read, forms}) {
        // QImage is null when the file is absent or is no picture. The width check also catches a
        // picture that is only a scrap.
        QImage picture(QString::fromStdString(file));
        EXPECT_FALSE(picture.isNull()) << file;
        EXPECT_GT(picture.width(), 100) << file;
    }
}

TEST_F(MailClientProgramTest, TheRunningClientIsFoundWithItsProgramFileAndItsVersion) {
    HKEY key = nullptr;
    // Written under John's identity, so it lands in his part of the registry. The key's 9.0 must
    // match the major version read from the program further down.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\9.0\\Outlook", 0,
                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD german = 1031;
    ASSERT_EQ(RegSetValueEx(key, "LastUILanguage", 0, REG_DWORD,
                            reinterpret_cast<const BYTE*>(&german), sizeof german),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Started by the world tool as the user; it waits in its window until the test has looked.
    std::filesystem::path script = m_folder / "wait.vlui";
    // The script never closes the window. The client stays up until the Ender below stops it.
    std::ofstream(script) << "dialog 100\n  wait\n";
    std::string worldFolder = vl::world::World::Current().Folder().string();
    // The child becomes the world tool through execl. The variables are set after the fork, so
    // they do not leak into the test's own environment.
    int tool = fork();
    ASSERT_GE(tool, 0);
    if (tool == 0) {
        setenv("VL_WORLD", worldFolder.c_str(), 1);
        setenv(kEnvScript, script.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::string program = (BuildFolder() / "mailclient9").string();
        std::string vlworld = (BuildFolder() / "vlworld").string();
        execl(vlworld.c_str(), "vlworld", "run", "WKS1", "--as", "ACME\\jdoe", "--",
              program.c_str(), "Mail", static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit leaves at once, without running the test program's
        // exit handlers a second time in the child.
        _exit(127);
    }
    // The world's record of the running client names its process.
    int pid = 0;
    auto until = std::chrono::steady_clock::now() + 20s;
    int status = 0;
    // The search ends when the client is recorded, after 20 seconds, or as soon as the tool has
    // ended. waitpid with WNOHANG returns 0 only while the tool still runs.
    while (pid == 0 && std::chrono::steady_clock::now() < until &&
           waitpid(tool, &status, WNOHANG) == 0) {
        auto programs = vl::world::World::Current().Read(
            [](vl::world::Db& db) { return vl::world::RunningPrograms(db); });
        // The path expected is under C:\WINNT and not the installed C:\MAIL copy, because the tool
        // was given the program of the build. A pid of 0 does not count as found.
        for (const auto& program : programs)
            if (program.program == "C:\\WINNT\\mailclient9" && program.pid != 0)
                pid = program.pid;
        if (pid == 0)
            std::this_thread::sleep_for(20ms);
    }
    ASSERT_NE(pid, 0);
    // The client ends with the test, whatever the test finds.
    struct Ender {
        // A failed ASSERT returns from the test early, so the cleanup sits in a destructor. It
        // stops the client first and then waits for the tool, which leaves no process behind.
        int client;
        int tool;
        ~Ender() {
            kill(client, SIGTERM);
            int ended = 0;
            waitpid(tool, &ended, 0);
        }
    } ender{pid, tool};
    HANDLE process =
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, static_cast<DWORD>(pid));
    ASSERT_TRUE(process);
    HMODULE module = nullptr;
    DWORD needed = 0;
    // The buffer holds a single handle. The first module of a process is its program file, so one
    // is enough.
    ASSERT_TRUE(EnumProcessModules(process, &module, sizeof module, &needed));
    char file[260];
    ASSERT_GT(GetModuleFileNameExA(process, module, file, sizeof file), 0u);
    EXPECT_STREQ(file, "C:\\WINNT\\mailclient9");
    CloseHandle(process);
    // The path that the inspection returned is used for the version query, which shows that the
    // two fit together as they must for a form that looks at its host.
    DWORD size = GetFileVersionInfoSizeA(file, nullptr);
    std::vector<std::byte> block(size);
    ASSERT_TRUE(size > 0 && GetFileVersionInfoA(file, 0, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValue(block.data(), "\\", &value, &length));
    WORD major = HIWORD(static_cast<VS_FIXEDFILEINFO*>(value)->dwProductVersionMS);
    EXPECT_EQ(major, 9);
    // The user's setting that a form reads for a host of this version.
    char path[64];
    // Major version 9 gives Software\Microsoft\Office\9.0\Outlook, the key written at the start.
    std::snprintf(path, sizeof path, "Software\\Microsoft\\Office\\%d.0\\Outlook", major);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    DWORD language = 0;
    DWORD type = 0;
    DWORD bytes = sizeof language;
    ASSERT_EQ(RegQueryValueEx(key, "LastUILanguage", nullptr, &type,
                              reinterpret_cast<LPBYTE>(&language), &bytes),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The low ten bits of a language identifier are the primary language: 1031 is 0x407, and 0x407
    // & 0x3FF is 7, German.
    EXPECT_EQ(language & 0x3FF, 7u);
}

// The forms library's test form: InitNew sends a request to the user himself through the site,
// Load answers the request and deletes it through the site.
TEST_F(MailClientProgramTest, FormsStartedByTheClientComposeAndAnswerThroughItsMessageSite) {
    const std::string share = "\\\\EXSRV1\\ADD-INS\\";
    {
        // The braces end this setup before the client starts: the session is logged off and MAPI
        // uninitialized, so the test holds no logon of its own while the client works.
        vl::win32::WorldFile program;
        ASSERT_EQ(vl::win32::ResolveWorldFile(share + "TestForm.exe", program), 0u);
        std::filesystem::copy_file(BuildFolder() / "mapi_test_form", program.host);
        // The form's configuration: its class, its display name as the script chooses it, and the
        // one program file to install. ToTextMode below converts the text before it is written.
        std::string config =
            "[Description]\nMessageClass = IPM.TestFormEast\n"
            "Clsid = {3C7A52E1-94B0-4D2F-A816-5E0B7D19C299}\nDisplayName = Test Request\n"
            "\n[Platforms]\nPlatform.1=NTx86\n\n[Platform.NTx86]\nFile1 = " +
            share + "TestForm.exe\nRegistry1 = LocalServer32 = %d\\TestForm.exe /f\n";
        ASSERT_EQ(vl::win32::WriteWorldFile(share + "Form.cfg", vl::win32::ToTextMode(config)), 0u);
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
        vl::com::Ptr<IMAPISession> session;
        ASSERT_EQ(MAPILogonEx(0, const_cast<LPSTR>("Mail"), nullptr,
                              MAPI_EXTENDED | MAPI_NEW_SESSION, session.Out()),
                  S_OK);
        vl::com::Ptr<IMAPIFormMgr> manager;
        ASSERT_EQ(MAPIOpenFormMgr(session.Get(), manager.Out()), S_OK);
        vl::com::Ptr<IMAPIFormContainer> library;
        ASSERT_EQ(manager->OpenFormContainer(HFRMREG_ENTERPRISE, nullptr, library.Out()), S_OK);
        ASSERT_EQ(library->InstallForm(0, 0, (share + "Form.cfg").c_str()), S_OK);
        // The library, the manager and the session are released in this order, before
        // MAPIUninitialize, since MAPI objects must not outlive it.
        library.Reset();
        manager.Reset();
        session->Logoff(0, 0, 0);
        session.Reset();
        MAPIUninitialize();
    }
    std::string main = (m_folder / "with-request.png").string();
    // The main block composes first: 1004 opens the form choice, driven by the second block. The
    // form mails its request to John himself, which is the one unread message counted next.
    // Clicking 1003 opens that request in its form, and the final wait covers the time in which
    // the window is closed but forms are open.
    vl::world::Spawned client = Start(kVariants[0], R"(dialog "Mail - John Doe"
  click 1004
  expect-text 1005 "1 messages, 1 unread"
  screenshot ")" + main + R"("
  click 1003
  click IDCANCEL
  wait
dialog "New Form"
  choose 1201 "Test Request"
  expect-text 1202 "IPM.TestFormEast"
  click IDOK
)");
    // The request went out and left no copy; opening it answered it and deleted it.
    std::vector<std::string> inbox;
    // The client and the forms work in other processes, so the Inbox is polled. It must hold the
    // answer alone: a request that is still there keeps the loop going.
    auto until = std::chrono::steady_clock::now() + 10s;
    do {
        inbox.clear();
        for (const auto& message : vl::mapi::ListMailboxMessages(kJdoe, "Inbox"))
            inbox.push_back(message.subject);
        if (inbox == std::vector<std::string>{"Answer to Request from John Doe"})
            break;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
    // Checked again after the loop, so that running out of time fails and shows what the Inbox
    // held.
    EXPECT_EQ(inbox, std::vector<std::string>{"Answer to Request from John Doe"});
    // These forms wait for a shutdown that no client owes them, and the closed client serves
    // them while they are open; once they end, the client ends too.
    auto programs = vl::world::World::Current().Read(
        [](vl::world::Db& db) { return vl::world::RunningPrograms(db); });
    // The pid must be above 0, because kill with 0 would signal the test's own process group.
    for (const auto& program : programs)
        if (program.program.find("TestForm.exe") != std::string::npos && program.pid > 0)
            kill(program.pid, SIGTERM);
    EXPECT_EQ(Wait(client), 0);
    EXPECT_EQ(AutomationFailures(), std::vector<std::string>{});
    // Only the answer, which the form sent without delete-after-submit, left its copy.
    auto sent = vl::mapi::ListMailboxMessages(kJdoe, "Sent Items");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].subject, "Answer to Request from John Doe");
    EXPECT_EQ(vl::mapi::ListMailboxMessages(kJdoe, "Outbox").size(), 0u);
}

TEST_F(MailClientProgramTest, AFormProgramInheritsOnlyTheFormScriptMeantForIt) {
    struct Case {
        const char* list;  // nullptr: not set
        std::size_t index;
        const char* expected;  // nullptr: no script
    };
    // The list is separated by colons and the index counts the forms started. Past the end the
    // last script is used again, so index 5 of two gives /b.vlui. Empty parts are skipped:
    // "::/only.vlui:" has one entry.
    const Case cases[] = {{"/a.vlui:/b.vlui", 0, "/a.vlui"},
                          {"/a.vlui:/b.vlui", 1, "/b.vlui"},
                          {"/a.vlui:/b.vlui", 5, "/b.vlui"},
                          {"::/only.vlui:", 0, "/only.vlui"},
                          {"", 0, nullptr},
                          {nullptr, 0, nullptr}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.list ? test.list : "(unset)");
        // The client's own script is set anew for each case. Where no form script is expected it
        // must be gone afterwards, or a form would run the client's script.
        setenv(kEnvScript, "/client.vlui", 1);
        if (test.list)
            setenv(kEnvFormScripts, test.list, 1);
        else
            unsetenv(kEnvFormScripts);
        HandOnFormScript(test.index);
        const char* script = std::getenv(kEnvScript);
        if (test.expected) {
            ASSERT_NE(script, nullptr);
            EXPECT_STREQ(script, test.expected);
        } else {
            EXPECT_EQ(script, nullptr);
        }
    }
    // The environment belongs to the whole process, so later tests would otherwise inherit what
    // the last case left.
    unsetenv(kEnvScript);
    unsetenv(kEnvFormScripts);
}

}  // namespace
}  // namespace vl::mailclient
