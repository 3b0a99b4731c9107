// The setup and removal programs run in a world under automation scripts: a fresh
// installation, one over an earlier installation whose library a program holds, the rollback,
// the removal with and without a program holding the library, and the client's caches.
#include <library/error_text.h>
#include <organization/organization_test.h>
#include <organization/scripted_program.h>
#include <win32/errors.h>
#include <win32/files.h>
#include <win32/handles.h>
#include <win32/last_error.h>
#include <win32/process.h>
#include <win32/registry.h>
#include <win32/sync.h>
#include <win32/time.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace vl::clientext_setup {

namespace {

constexpr const char* kLibrary = "C:\\WINNT\\system32\\VLClient.dll";
constexpr const char* kExtensions = "HKLM\\Software\\Microsoft\\Exchange\\Client\\Extensions";
constexpr const char* kValue = "Kestrane Vellora";
// The same text that RegistrationData gives for "C:\WINNT\system32\" and "VLClient.dll", written
// out here so that the expectation doesn't depend on that function.
constexpr const char* kRegistration = "4.0;C:\\WINNT\\system32\\VLClient.dll;1;01;1";
constexpr const char* kProfile = "C:\\WINNT\\Profiles\\jdoe";
// The order matters: CachesThere reports its flags in this order, the Windows folder first, then
// the two folders of the user jdoe.
const std::vector<std::string> kCaches{
    "C:\\WINNT\\EXTEND.DAT",
    "C:\\WINNT\\Profiles\\jdoe\\Application Data\\Microsoft\\Outlook\\EXTEND.DAT",
    "C:\\WINNT\\Profiles\\jdoe\\Local Settings\\Application Data\\Microsoft\\Outlook\\EXTEND.DAT"};
constexpr const char* kSetupConfirmation =
    "This setup file will add a menu item and a toolbar button to your Exchange/Outlook "
    "client.\nThis menu item will automatically display a form allowing you to change your "
    "properties.\n\nWould you like to continue?";
constexpr const char* kRemoveConfirmation =
    "This utility will remove the 'Request Properties Change' item from your Exchange/Outlook "
    "client.\nYour client application must be closed first.\n\nDo you wish to continue?";

using organization::testing::ScriptQuoted;

// Builds one line of the automation script: the expected text and caption, the buttons and icon,
// and the answer to give. The closing newline lets calls be joined with + into a script of several
// boxes in order.
std::string Box(std::string_view text, std::string_view caption, const char* buttons,
                const char* icon, const char* answer) {
    return "messagebox " + ScriptQuoted(text) + " " + ScriptQuoted(caption) + " " + buttons + " " +
           icon + " " + answer + "\n";
}

}  // namespace

// Gives each test a small world with the user jdoe, runs the programs in it and reads back what
// they left: library, registration, caches and temporary files. At most one holder process runs at
// a time, and its handle in m_holder tells TearDown whether it still has to be ended.
class SetupTest : public organization::testing::OrganizationTest {
protected:
    void SetUp() override {
        OrganizationTest::SetUp();
        SmallWorld({"jdoe", "x", "John Doe"});
        CreateFolders("C:\\Temp");
        // Binary mode keeps the bytes exact, as tests compare the installed file with them. The
        // check below stops a test whose library couldn't be read, which would otherwise compare
        // with an empty string.
        std::ifstream in(BuiltFile("VLClient.dll"), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        m_libraryBytes = bytes.str();
        ASSERT_FALSE(m_libraryBytes.empty());
    }

    void TearDown() override {
        // Reached with a handle when a test ended before ReleaseLibrary, for instance through a
        // failed assertion. The holder is told to stop and waited for before the base class takes
        // its world down.
        if (m_holder) {
            PutFile("C:\\Temp\\release", "");
            WaitForSingleObject(m_holder, 60000);
            CloseHandle(m_holder);
        }
        OrganizationTest::TearDown();
    }

    // Runs the program as the user on WKS1 under the script; the automation's complaints.
    std::vector<std::string> Run(const char* program, const std::string& script) {
        // The run counter gives each script its own file, script1.txt, then script2.txt, so a test
        // can run programs repeatedly. The user matches the profile folder in kCaches. An empty
        // result means that the automation had nothing to complain about.
        organization::testing::ScriptedOutcome run = organization::testing::RunScripted(
            {.program = BuiltFile(program),
             .scriptFile = m_folder / ("script" + std::to_string(++m_runs) + ".txt"),
             .script = script,
             .world = m_folder / "world",
             .environment = "VL_MACHINE=WKS1 VL_USER='ACME\\jdoe'"});
        EXPECT_TRUE(run.exited);
        return run.Complaints();
    }

    void PutCaches() {
        for (const std::string& cache : kCaches) {
            // Cuts the path at its last backslash to get the folder, so "C:\WINNT\EXTEND.DAT"
            // gives "C:\WINNT". The folder has to be there before the file is put into it.
            CreateFolders(cache.substr(0, cache.rfind('\\')));
            PutFile(cache, "cache");
        }
    }
    // One flag for each entry of kCaches, true while the file exists, so a test can check in one
    // comparison that all were kept or all deleted.
    static std::vector<bool> CachesThere() {
        std::vector<bool> there;
        for (const std::string& cache : kCaches)
            there.push_back(GetFileAttributes(cache.c_str()) != INVALID_FILE_ATTRIBUTES);
        return there;
    }
    // Returns the stored bytes unchanged, including the terminating zero. Expectations therefore
    // append '\0' to the registration, which also checks that the terminator was written.
    static std::optional<std::string> Registration() {
        auto value = win32::ReadRegistryValue("WKS1", kExtensions, kValue);
        if (!value)
            return std::nullopt;
        return std::string(value->data.begin(), value->data.end());
    }
    static bool LibraryThere() { return GetFileAttributes(kLibrary) != INVALID_FILE_ATTRIBUTES; }
    // Only the library (and no file left over from writing it) in the system folder.
    std::vector<std::string> SystemFolderExtras() const {
        // The extension comparison is case-sensitive, hence the two spellings. Other files in the
        // folder are not reported.
        std::vector<std::string> extras;
        for (const auto& entry :
             std::filesystem::directory_iterator(HostPath("WKS1", "C:\\WINNT\\system32")))
            if (entry.path().extension() == ".TMP" || entry.path().extension() == ".tmp")
                extras.push_back(entry.path().filename().string());
        return extras;
    }

    // A program that loads the library at the path and keeps it until the test ends.
    void HoldLibrary(const char* path) {
        // The holder is copied into the world because it is started by its C: path, and it needs
        // the execute permission there. The copy fails if the target exists, so a test can call
        // this only once.
        std::string holder = "C:\\Temp\\VLHolder.exe";
        std::filesystem::copy_file(BuiltFile("VLHolder"), HostPath("WKS1", holder));
        std::filesystem::permissions(HostPath("WKS1", holder), std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add);
        // Three arguments after the program name, as the holder requires: library, the file it
        // creates once the library is loaded, and the file it waits for. The paths are not quoted
        // and so must contain no spaces.
        std::string command = holder + " " + path + " C:\\Temp\\held C:\\Temp\\release";
        STARTUPINFO startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // CreateProcess may write to the command line, so it gets the string's own buffer and not
        // a constant.
        ASSERT_TRUE(CreateProcess(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  nullptr, &startup, &process))
            << GetLastError();
        // Only the process handle is needed later, to wait for the holder's end.
        CloseHandle(process.hThread);
        m_holder = process.hProcess;
        // Polls for up to about 30 seconds (600 times 50 ms). The file appears only after the
        // library was loaded, so once it is there, the library is in use and the program under
        // test can be started.
        for (int i = 0; i < 600 && GetFileAttributes("C:\\Temp\\held") == INVALID_FILE_ATTRIBUTES;
             ++i)
            Sleep(50);
        ASSERT_NE(GetFileAttributes("C:\\Temp\\held"), INVALID_FILE_ATTRIBUTES);
    }
    // Waits for the holder to exit, not just for the signal to be given, so that the library is
    // free before the next run. Clearing m_holder tells TearDown that nothing is left to end or
    // close.
    void ReleaseLibrary() {
        PutFile("C:\\Temp\\release", "");
        ASSERT_EQ(WaitForSingleObject(m_holder, 60000), WAIT_OBJECT_0);
        CloseHandle(m_holder);
        m_holder = nullptr;
    }

    // A whole conversation with the setup program: the confirmation answered with yes, then one
    // box with the expected outcome.
    std::string SetupScript(const std::string& outcome, const char* icon) {
        return Box(kSetupConfirmation, "Extension Setup", "MB_YESNO", "MB_ICONEXCLAMATION",
                   "IDYES") +
               Box(outcome, "Extension Setup", "MB_OK", icon, "IDOK");
    }

    // The built library as read in SetUp, the measure for what setup must have written.
    std::string m_libraryBytes;
    HANDLE m_holder = nullptr;
    int m_runs = 0;
};

TEST_F(SetupTest, SetupWritesTheLibraryRegistersItAndDeletesTheCaches) {
    PutCaches();
    // Box ends with a newline, which would put the screenshot on a line of its own. The
    // replacement below turns "IDYES", newline, "screenshot" into one line; only the first box
    // answers IDYES, so the search finds the right place.
    std::string script =
        Box(kSetupConfirmation, "Extension Setup", "MB_YESNO", "MB_ICONEXCLAMATION", "IDYES") +
        "  screenshot " + ScriptQuoted((m_folder / "confirmation.png").string()) + "\n" +
        Box("The Exchange/Outlook client extension for property change requests was installed "
            "successfully.",
            "Extension Setup", "MB_OK", "MB_ICONINFORMATION", "IDOK");
    // The screenshot belongs to the first box's line.
    script.replace(script.find("IDYES\n  screenshot"), std::string("IDYES\n  screenshot").size(),
                   "IDYES screenshot");
    EXPECT_EQ(Run("VLExtSetup", script), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::exists(m_folder / "confirmation.png"));
    EXPECT_EQ(FileBytes(kLibrary), m_libraryBytes);
    EXPECT_EQ(Registration(), std::string(kRegistration) + '\0');
    EXPECT_EQ(CachesThere(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(SystemFolderExtras(), std::vector<std::string>{});
}

// The script has only the confirmation, with no outcome box after the answer. Library,
// registration and caches must all be as they were before.
TEST_F(SetupTest, AnsweringNoChangesNothing) {
    PutCaches();
    EXPECT_EQ(Run("VLExtSetup", Box(kSetupConfirmation, "Extension Setup", "MB_YESNO",
                                    "MB_ICONEXCLAMATION", "IDNO")),
              std::vector<std::string>{});
    EXPECT_FALSE(LibraryThere());
    EXPECT_FALSE(Registration());
    EXPECT_EQ(CachesThere(), (std::vector<bool>{true, true, true}));
}

TEST_F(SetupTest, WithoutTheClientsKeyTheRollbackRemovesTheLibraryAgain) {
    HKEY key = nullptr;
    // RegDeleteKey removes a sub-key by name, so the parent is opened and "Extensions" deleted
    // from it.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Exchange\\Client", 0,
                           KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKey(key, "Extensions"), ERROR_SUCCESS);
    RegCloseKey(key);
    PutCaches();
    // The middle sentence and the error text are what CRegistryKey::Open leaves when the key is
    // missing, since it never creates one. The first line tells the user which operation failed.
    std::string failure =
        "Could not install the Exchange/Outlook client extension for property change requests.\n"
        "Could not access registry information on this machine.\n" +
        library::Win32ErrorText(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Run("VLExtSetup", SetupScript(failure, "MB_ICONSTOP")), std::vector<std::string>{});
    EXPECT_FALSE(LibraryThere());
    // The caches must survive a failed installation, so they may not be deleted before the
    // registration has succeeded.
    EXPECT_EQ(CachesThere(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(SystemFolderExtras(), std::vector<std::string>{});
}

TEST_F(SetupTest, SetupOverAnEarlierInstallationInUseKeepsItWorking) {
    // The earlier build: a working library of other bytes, registered as setup registers it.
    std::string earlier = m_libraryBytes + "earlier build";
    PutFile(kLibrary, earlier);
    win32::WriteRegistryValue("WKS1", kExtensions, kValue, REG_SZ,
                              win32::RegistryString(kRegistration));
    // Has to come after the file is put in place and before setup runs, because the test depends
    // on the library being loaded at that moment.
    HoldLibrary(kLibrary);
    PutCaches();
    std::string failure =
        "Could not install the Exchange/Outlook client extension for property change requests.\n"
        "Could not create or write data to the file: C:\\WINNT\\system32\\VLClient.dll\n" +
        library::Win32ErrorText(ERROR_ACCESS_DENIED);
    EXPECT_EQ(Run("VLExtSetup", SetupScript(failure, "MB_ICONSTOP")), std::vector<std::string>{});
    // A refused replacement must leave the old file, its registration and the caches untouched,
    // with no temporary file behind.
    EXPECT_EQ(FileBytes(kLibrary), earlier);
    EXPECT_EQ(Registration(), std::string(kRegistration) + '\0');
    EXPECT_EQ(CachesThere(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(SystemFolderExtras(), std::vector<std::string>{});

    // Once the client has let go, setup replaces it.
    ReleaseLibrary();
    EXPECT_EQ(
        Run("VLExtSetup", SetupScript("The Exchange/Outlook client extension for property change "
                                      "requests was installed successfully.",
                                      "MB_ICONINFORMATION")),
        std::vector<std::string>{});
    EXPECT_EQ(FileBytes(kLibrary), m_libraryBytes);
    EXPECT_EQ(CachesThere(), (std::vector<bool>{false, false, false}));
}

// Uses the same world and helpers as the setup tests, with the removal program's own confirmation
// and caption.
class RemoveTest : public SetupTest {
protected:
    static std::string RemoveScript(const std::string& outcome, const char* icon) {
        return Box(kRemoveConfirmation, "VLExtRemove", "MB_YESNO", "MB_ICONEXCLAMATION", "IDYES") +
               Box(outcome, "VLExtRemove", "MB_OK", icon, "IDOK");
    }
    // Creates the installed state directly instead of running setup, so the removal tests don't
    // depend on the setup program.
    void Install() {
        PutFile(kLibrary, m_libraryBytes);
        win32::WriteRegistryValue("WKS1", kExtensions, kValue, REG_SZ,
                                  win32::RegistryString(kRegistration));
        PutCaches();
    }
};

TEST_F(RemoveTest, RemovalDeletesTheRegistrationTheLibraryAndTheCaches) {
    Install();
    EXPECT_EQ(Run("VLExtRemove",
                  RemoveScript("The extension was successfully removed.", "MB_ICONINFORMATION")),
              std::vector<std::string>{});
    EXPECT_FALSE(Registration());
    EXPECT_FALSE(LibraryThere());
    EXPECT_EQ(CachesThere(), (std::vector<bool>{false, false, false}));
}

// The first run removes the registration but can't delete the loaded library, and keeps the
// caches. The second run must therefore accept a registration that is already gone, finish the
// library and only then delete the caches.
TEST_F(RemoveTest, ALibraryInUseStaysUntilTheClientIsClosedAndRemovalRunsAgain) {
    Install();
    HoldLibrary(kLibrary);
    std::string failure = "Could not remove the file: C:\\WINNT\\system32\\VLClient.dll\n" +
                          library::Win32ErrorText(ERROR_ACCESS_DENIED) +
                          "\n\nPlease close your Exchange or Outlook client program and run this "
                          "utility again.";
    EXPECT_EQ(Run("VLExtRemove", RemoveScript(failure, "MB_ICONSTOP")), std::vector<std::string>{});
    EXPECT_FALSE(Registration());
    EXPECT_TRUE(LibraryThere());
    EXPECT_EQ(CachesThere(), (std::vector<bool>{true, true, true}));

    ReleaseLibrary();
    EXPECT_EQ(Run("VLExtRemove",
                  RemoveScript("The extension was successfully removed.", "MB_ICONINFORMATION")),
              std::vector<std::string>{});
    EXPECT_FALSE(LibraryThere());
    EXPECT_EQ(CachesThere(), (std::vector<bool>{false, false, false}));
}

// Nothing to remove still counts as success, but the caches stay. Compared with the second run of
// the test above, where only the registration was already gone, a library that was there to delete
// is enough for the caches to go.
TEST_F(RemoveTest, ANeverInstalledExtensionIsRemovedWithoutTouchingTheCaches) {
    PutCaches();
    EXPECT_EQ(Run("VLExtRemove",
                  RemoveScript("The extension was successfully removed.", "MB_ICONINFORMATION")),
              std::vector<std::string>{});
    EXPECT_EQ(CachesThere(), (std::vector<bool>{true, true, true}));
}

// A missing key is a failure here, unlike a missing value in it, and the message sends the user to
// an administrator instead of asking to close the client.
TEST_F(RemoveTest, WithoutTheClientsKeyRemovalNamesTheRegistryFailure) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Exchange\\Client", 0,
                           KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKey(key, "Extensions"), ERROR_SUCCESS);
    RegCloseKey(key);
    std::string failure =
        "Could not remove the extension.\n"
        "Could not access registry information on this machine.\n" +
        library::Win32ErrorText(ERROR_FILE_NOT_FOUND) + "\n\nPlease contact your administrator.";
    EXPECT_EQ(Run("VLExtRemove", RemoveScript(failure, "MB_ICONSTOP")), std::vector<std::string>{});
}

}  // namespace vl::clientext_setup
