/*
 * Exercises Win32-style file, folder, search and handle calls against a simulated network of
 * machines, checking both the result and the last error each expected failure leaves. The fixture
 * builds a fresh temporary world per test and makes this process act as WKS1 under ACME\jdoe, so a
 * C: path means that workstation's drive while \\EXSRV1\ADD-INS leads to the server. Test data is
 * mostly written through the world's own whole-file functions, then the call under test runs, and
 * the outcome is read back through the same layer or straight from the host folder behind it.
 * Where behaviour between processes matters, a helper program is installed into the world, started
 * as a child and judged by its output or exit code. Faults and changes of identity are set up
 * after the preparation they must not disturb.
 */
#include "win32/files.h"

#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/last_error.h"

#include "world/builder.h"
#include "world/faults.h"
#include "world/identity.h"
#include "world/paths.h"
#include "world/programs.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

using vl::world::World;

// The last error of a call that had to fail, or 0 when it succeeded.
DWORD FailureOf(BOOL result) {
    // The tested call runs while the argument is being evaluated, so no other call comes between
    // it and this read of the last error. A call that wrongly succeeds yields 0, which differs
    // from the code the test expects.
    return result ? 0 : GetLastError();
}

class Files : public ::testing::Test {
protected:
    // The server supplies the ADD-INS share that the UNC tests reach, and WKS95 is there for the
    // test comparing system folders by platform. The defaults decide which machine and account
    // apply when no ScopedIdentity is active.
    void SetUp() override {
        m_world.emplace();
        m_world->Builder()
            .Site("East")
            .Server("EXSRV1", "East")
            .Workstation("WKS1")
            .Workstation("WKS95", vl::world::Platform::Win95)
            .Account({"jdoe", "secret", "John Doe"})
            .DefaultMachine("WKS1")
            .DefaultAccount("WKS1", "ACME\\jdoe");
    }
    void TearDown() override {
        for (int pid : m_children)
            Stop(pid);
        m_world.reset();
    }

    // Turns a machine's local path into the real path on the host by asking the world's database.
    // A failed lookup is recorded as a test failure and gives an empty path, because a fatal
    // assertion cannot be used in a function that returns a value.
    static std::filesystem::path Host(std::string_view machine, std::string_view local) {
        auto host = World::Current().Read(
            [&](vl::world::Db& db) { return vl::world::HostPathOnMachine(db, machine, local); });
        EXPECT_TRUE(host) << local;
        return host.value_or("");
    }
    // The fatal assertion leaves only this helper, not the test that called it, so a failed write
    // is reported and the test goes on.
    static void Put(std::string_view path, std::string_view contents) {
        ASSERT_EQ(vl::win32::WriteWorldFile(path, contents), 0u) << path;
    }
    static std::string Get(std::string_view path) {
        std::string contents;
        EXPECT_EQ(vl::win32::ReadWorldFile(path, contents), 0u) << path;
        return contents;
    }
    // True for folders as well as files. A failure of the lookup for some other reason, such as an
    // unreachable server, also counts as absent.
    static bool Exists(std::string_view path) {
        return GetFileAttributes(std::string(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // Sets the read-only flag as the whole attribute value rather than adding it to the flags
    // already there.
    static void MakeReadOnly(std::string_view path) {
        ASSERT_TRUE(SetFileAttributes(std::string(path).c_str(), FILE_ATTRIBUTE_READONLY));
    }
    // Stores a rule that makes the named operation fail with the given code. As used below, Count
    // with n = 2 fails the first two matching calls, Nth with n = 1 fails the first, and Always
    // keeps failing. A machine name limits the rule to that machine; nullopt leaves it
    // unrestricted.
    static void AddFault(std::string operation, std::uint32_t code, vl::world::FaultWhen when,
                         int n, std::optional<std::string> machine) {
        World::Current().Write([&](vl::world::Db& db) {
            vl::world::FaultRule rule;
            rule.operation = std::move(operation);
            rule.code = code;
            rule.when = when;
            rule.n = n;
            rule.machine = std::move(machine);
            vl::world::AddFaultRule(db, rule);
        });
    }

    // Follows the Linux link to the running test binary, so the helper has to be built into the
    // same folder as the tests, whatever folder they are started from.
    static std::filesystem::path HelperProgram() {
        return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "files_helper";
    }
    // Places the helper program at a local path of a machine, as its installation would.
    static void InstallHelper(std::string_view machine, std::string_view local) {
        std::filesystem::path host = Host(machine, local);
        // Works on the host file system directly, so the parent folders need no CreateDirectory
        // call first and no fault rule for the Win32 calls is used up.
        std::filesystem::create_directories(host.parent_path());
        std::filesystem::copy_file(HelperProgram(), host,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Pairs the host file to execute with the name the program has inside its machine. The folder
    // is left at its default, and tests that care about it set it afterwards.
    vl::world::SpawnRequest Request(std::string_view machine, std::string_view local,
                                    std::vector<std::string> arguments) {
        vl::world::SpawnRequest request;
        request.hostProgram = Host(machine, local);
        request.program = std::string(local);
        request.arguments = std::move(arguments);
        request.machine = std::string(machine);
        request.account = "ACME\\jdoe";
        return request;
    }
    // Starts the program at that path, which it holds until it is stopped.
    int StartHolding(std::string_view machine, std::string_view local) {
        int pid = vl::world::SpawnProgram(Request(machine, local, {"sleep", "60"})).pid;
        m_children.push_back(pid);
        return pid;
    }
    void Stop(int pid) {
        // Forgotten first, so a pid that has been reaped is not kept for a later kill, when the
        // system might have given the number to another process.
        std::erase(m_children, pid);
        kill(pid, SIGKILL);
        // Waiting matters as much as killing: once this returns the process is gone, so a test may
        // at once expect its program file to be free.
        waitpid(pid, nullptr, 0);
    }
    // Runs the program to its end and returns what it printed.
    std::string Run(vl::world::SpawnRequest request) {
        // Each run writes to a file of its own, output1.txt, then output2.txt, so a second run
        // never reads what the first one printed. The request is a copy, which lets the caller run
        // it again.
        request.outputFile = m_world->Folder() / ("output" + std::to_string(++m_runs) + ".txt");
        // If waitpid fails the status stays -1, whose low bits do not describe a normal exit, so
        // the check below fails instead of passing by accident.
        int status = -1;
        waitpid(vl::world::SpawnProgram(request).pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Read after the wait, when the program has finished writing.
        std::ifstream output(*request.outputFile);
        return std::string((std::istreambuf_iterator<char>(output)),
                           std::istreambuf_iterator<char>());
    }

    // Held in an optional so that the world is created in SetUp and ended in TearDown, at a chosen
    // moment rather than with the fixture object.
    std::optional<vl::world::TemporaryWorld> m_world;
    std::vector<int> m_children;
    int m_runs = 0;
};

TEST_F(Files, FoldersAreCreatedOnceBelowExistingParentsAndRemovedOnlyWhenEmpty) {
    EXPECT_TRUE(CreateDirectory("C:\\Data", nullptr));
    EXPECT_EQ(FailureOf(CreateDirectory("C:\\DATA", nullptr)), ERROR_ALREADY_EXISTS);
    // A drive root counts as a folder that already exists.
    EXPECT_EQ(FailureOf(CreateDirectory("C:\\", nullptr)), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(FailureOf(CreateDirectory("C:\\No\\Such", nullptr)), ERROR_PATH_NOT_FOUND);
    // The parent is found although its case differs, and the trailing backslash is not taken as an
    // empty last name.
    EXPECT_TRUE(CreateDirectory("C:\\data\\Sub\\", nullptr));
    Put("C:\\Data\\file.txt", "x");
    EXPECT_EQ(FailureOf(CreateDirectory("C:\\Data\\file.txt", nullptr)), ERROR_ALREADY_EXISTS);

    // Data now holds both Sub and file.txt. Both have to go before the removal further down can
    // succeed.
    EXPECT_EQ(FailureOf(RemoveDirectory("C:\\Data")), ERROR_DIR_NOT_EMPTY);
    EXPECT_EQ(FailureOf(RemoveDirectory("C:\\Data\\file.txt")), ERROR_DIRECTORY);
    EXPECT_TRUE(RemoveDirectory("C:\\DATA\\SUB"));
    EXPECT_TRUE(DeleteFile("C:\\data\\FILE.TXT"));
    EXPECT_TRUE(RemoveDirectory("C:\\Data"));
    // The two codes tell which part is missing: the last name itself gives file not found, a
    // folder on the way to it gives path not found.
    EXPECT_EQ(FailureOf(RemoveDirectory("C:\\Data")), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FailureOf(RemoveDirectory("C:\\No\\Such")), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(FailureOf(RemoveDirectory("C:\\")), ERROR_ACCESS_DENIED);
}

TEST_F(Files, DeleteFileRefusesWhatIsMissingReadOnlyOrAFolder) {
    CreateDirectory("C:\\Folder", nullptr);
    Put("C:\\ReadOnly.txt", "x");
    // Marked under a different spelling from the one it was written with, so the case table also
    // relies on the mark belonging to the file and not to the name used.
    MakeReadOnly("C:\\READONLY.TXT");
    struct Case {
        const char* path;
        DWORD error;
    };
    const Case cases[] = {
        {"C:\\Missing.txt", ERROR_FILE_NOT_FOUND}, {"C:\\No\\Missing.txt", ERROR_PATH_NOT_FOUND},
        {"C:\\Folder", ERROR_ACCESS_DENIED},       {"C:\\readonly.txt", ERROR_ACCESS_DENIED},
        {"C:\\bad*name.txt", ERROR_INVALID_NAME},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FailureOf(DeleteFile(c.path)), c.error) << c.path;
    // The refused deletion left the file in place. Clearing the mark is then enough for the same
    // call to succeed, which shows that the mark was the reason for the refusal.
    EXPECT_TRUE(Exists("C:\\ReadOnly.txt"));
    EXPECT_TRUE(SetFileAttributes("C:\\ReadOnly.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFile("C:\\ReadOnly.txt"));
    EXPECT_FALSE(Exists("C:\\ReadOnly.txt"));
}

TEST_F(Files, CopyFileFailsWithThePlatformsCodesAndLeavesTheTargetAlone) {
    Put("C:\\Source.txt", "new");
    Put("C:\\Target.txt", "old");
    Put("C:\\Locked.txt", "old");
    MakeReadOnly("C:\\Locked.txt");
    struct Case {
        const char* source;
        const char* target;
        BOOL failIfExists;
        DWORD error;
    };
    // In the last row source and target differ only in case and so name one file, and copying a
    // file onto itself is reported as a sharing violation. The row with TRUE is the one where the
    // existing target alone causes the failure.
    const Case cases[] = {
        {"C:\\Missing.txt", "C:\\Target.txt", FALSE, ERROR_FILE_NOT_FOUND},
        {"C:\\No\\Missing.txt", "C:\\Target.txt", FALSE, ERROR_PATH_NOT_FOUND},
        {"C:\\Source.txt", "C:\\Target.txt", TRUE, ERROR_FILE_EXISTS},
        {"C:\\Source.txt", "C:\\Locked.txt", FALSE, ERROR_ACCESS_DENIED},
        {"C:\\Source.txt", "C:\\No\\Target.txt", FALSE, ERROR_PATH_NOT_FOUND},
        {"C:\\Source.txt", "C:\\SOURCE.TXT", FALSE, ERROR_SHARING_VIOLATION},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FailureOf(CopyFile(c.source, c.target, c.failIfExists)), c.error)
            << c.source << " to " << c.target;
    // All cases share the same three files, so one check after the loop shows that no failed copy
    // truncated or changed any of them.
    EXPECT_EQ(Get("C:\\Target.txt"), "old");
    EXPECT_EQ(Get("C:\\Locked.txt"), "old");
    EXPECT_EQ(Get("C:\\Source.txt"), "new");

    EXPECT_TRUE(CopyFile("c:\\source.TXT", "C:\\Target.txt", FALSE));
    EXPECT_EQ(Get("C:\\Target.txt"), "new");
    // With failIfExists set, a target that does not exist yet is still created.
    EXPECT_TRUE(CopyFile("C:\\Source.txt", "C:\\Fresh.txt", TRUE));
    EXPECT_EQ(Get("C:\\fresh.txt"), "new");
}

TEST_F(Files, MoveFileExRenamesInOneStepAndRefusesWithThePlatformsCodes) {
    Put("C:\\Source.txt", "new");
    Put("C:\\Target.txt", "old");
    Put("C:\\Locked.txt", "old");
    MakeReadOnly("C:\\Locked.txt");
    CreateDirectory("C:\\Folder", nullptr);
    struct Case {
        const char* source;
        const char* target;
        DWORD flags;
        DWORD error;
    };
    // An existing target without the replace flag gives ERROR_ALREADY_EXISTS, where CopyFile
    // reports ERROR_FILE_EXISTS. The share lies on another device, and since no flag here permits
    // copying, a rename cannot reach it.
    const Case cases[] = {
        {"C:\\Missing.txt", "C:\\Target.txt", MOVEFILE_REPLACE_EXISTING, ERROR_FILE_NOT_FOUND},
        {"C:\\Source.txt", "C:\\Target.txt", 0, ERROR_ALREADY_EXISTS},
        {"C:\\Source.txt", "C:\\Locked.txt", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},
        {"C:\\Source.txt", "C:\\Folder", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},
        {"C:\\Source.txt", "C:\\No\\Target.txt", MOVEFILE_REPLACE_EXISTING, ERROR_PATH_NOT_FOUND},
        {"C:\\Source.txt", "\\\\EXSRV1\\ADD-INS\\x.txt", MOVEFILE_REPLACE_EXISTING,
         ERROR_NOT_SAME_DEVICE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FailureOf(MoveFileEx(c.source, c.target, c.flags)), c.error)
            << c.source << " to " << c.target;
    EXPECT_EQ(Get("C:\\Target.txt"), "old");
    EXPECT_EQ(Get("C:\\Source.txt"), "new");

    // A successful move replaces the target and leaves nothing under the source name, unlike a
    // copy. The move after it needs no replace flag because Fresh.txt does not exist yet.
    EXPECT_TRUE(MoveFileEx("c:\\source.TXT", "C:\\Target.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Get("C:\\Target.txt"), "new");
    EXPECT_FALSE(Exists("C:\\Source.txt"));
    EXPECT_TRUE(MoveFileEx("C:\\Target.txt", "C:\\Fresh.txt", 0));
    EXPECT_EQ(Get("C:\\fresh.txt"), "new");
}

TEST_F(Files, ACopyOfAReadOnlyFileIsReadOnlyUntilClearedAndThenOverwritten) {
    CreateDirectory("C:\\Setup", nullptr);
    CreateDirectory("C:\\Share", nullptr);
    Put("C:\\Setup\\VLUForm.exe", "first");
    MakeReadOnly("C:\\Setup\\VLUForm.exe");
    ASSERT_TRUE(CopyFile("C:\\Setup\\VLUForm.exe", "C:\\Share\\VLUForm.exe", FALSE));
    // The copy takes over the read-only mark along with the contents, so the first copy succeeds
    // and the identical second one is stopped by the mark on its own earlier result.
    EXPECT_EQ(GetFileAttributes("C:\\Share\\VLUForm.exe"), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(FailureOf(CopyFile("C:\\Setup\\VLUForm.exe", "C:\\Share\\VLUForm.exe", FALSE)),
              ERROR_ACCESS_DENIED);

    SetFileAttributes("C:\\Share\\VLUForm.exe", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributes("C:\\Share\\VLUForm.exe"), FILE_ATTRIBUTE_NORMAL);
    // Clearing the copy's mark does not touch the source: each file carries its own attributes.
    EXPECT_EQ(GetFileAttributes("C:\\Setup\\VLUForm.exe"), FILE_ATTRIBUTE_READONLY);
    // The source is cleared too before it gets new contents. A copy from it then no longer meets a
    // mark on the target.
    SetFileAttributes("C:\\Setup\\VLUForm.exe", FILE_ATTRIBUTE_NORMAL);
    Put("C:\\Setup\\VLUForm.exe", "second");
    EXPECT_TRUE(CopyFile("C:\\Setup\\VLUForm.exe", "C:\\Share\\VLUForm.exe", FALSE));
    EXPECT_EQ(Get("C:\\Share\\VLUForm.exe"), "second");
}

TEST_F(Files, AttributesOfFilesFoldersAndMissingPaths) {
    Put("C:\\File.txt", "x");
    CreateDirectory("C:\\Folder", nullptr);
    // NORMAL is reported only when no other flag applies, so it is compared as the whole value and
    // not as a bit.
    EXPECT_EQ(GetFileAttributes("C:\\file.txt"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributes("C:\\FOLDER"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributes("C:\\"), FILE_ATTRIBUTE_DIRECTORY);
    // Reset first, so that a code left over from an earlier call cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(GetFileAttributes("C:\\Missing"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributes("C:\\Missing\\x"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(FailureOf(SetFileAttributes("C:\\Missing", FILE_ATTRIBUTE_NORMAL)),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(Files, TheReadOnlyMarkIsSeenByEveryProcess) {
    Put("C:\\Shared.txt", "x");
    InstallHelper("WKS1", "C:\\TOOLS\\HELPER.EXE");
    auto request = Request("WKS1", "C:\\TOOLS\\HELPER.EXE", {"attributes", "C:\\shared.TXT"});
    // The helper prints the attributes in hexadecimal: 80 is FILE_ATTRIBUTE_NORMAL and 1 is
    // FILE_ATTRIBUTE_READONLY. The second run sees the mark this process set between the two.
    EXPECT_EQ(Run(request), "80\n");
    MakeReadOnly("C:\\Shared.txt");
    EXPECT_EQ(Run(request), "1\n");
}

TEST_F(Files, ACopiedProgramKeepsWhatItNeedsToRun) {
    InstallHelper("WKS1", "C:\\Setup\\Helper.exe");
    CreateDirectory("C:\\Installed", nullptr);
    // The copied file is started on the host, so CopyFile has to carry over its permission to
    // execute and not just its bytes.
    ASSERT_TRUE(CopyFile("C:\\Setup\\Helper.exe", "C:\\Installed\\Copy.exe", FALSE));
    auto request = Request("WKS1", "C:\\Installed\\Copy.exe", {"folder"});
    request.folder = "C:\\Installed";
    EXPECT_EQ(Run(request), "C:\\Installed\n");
}

TEST_F(Files, TheFileOfARunningProgramCannotBeDeletedOrReplacedButCanBeRead) {
    // The same file as the remote path below: C:\exchsrvr\ADD-INS on the server is what its
    // ADD-INS share shows.
    const char* local = "C:\\exchsrvr\\ADD-INS\\VLADMIN\\i386\\VELLORA.EXE";
    InstallHelper("EXSRV1", local);
    Put("C:\\New.exe", "new version");
    int pid = StartHolding("EXSRV1", local);

    // Named another way, from another machine, through the share.
    const char* remote = "\\\\exsrv1\\add-ins\\vladmin\\I386\\Vellora.exe";
    // While the program runs, deleting or moving its file is denied access, whereas overwriting it
    // or opening it for writing is a sharing violation. Callers can tell the two kinds of refusal
    // apart.
    EXPECT_EQ(FailureOf(DeleteFile(remote)), ERROR_ACCESS_DENIED);
    EXPECT_EQ(FailureOf(CopyFile("C:\\New.exe", remote, FALSE)), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(FailureOf(MoveFileEx(remote, "\\\\exsrv1\\add-ins\\moved.exe", 0)),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(CreateFile(remote, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // Only read access is asked for, yet the call is refused, because CREATE_ALWAYS would discard
    // the contents of the running program.
    EXPECT_EQ(CreateFile(remote, GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // Opening for reading works when the caller also lets others read.
    HANDLE reader =
        CreateFile(remote, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);

    // With the program gone the same replacement and deletion succeed, so the refusals above came
    // from the running process and not from the path or the account.
    Stop(pid);
    EXPECT_TRUE(CopyFile("C:\\New.exe", remote, FALSE));
    EXPECT_EQ(Get(remote), "new version");
    EXPECT_TRUE(DeleteFile(remote));
}

TEST_F(Files, FilesAnotherProcessCreatesAndDeletesAreSeenAtOnceWithoutRegardToCase) {
    CreateDirectory("C:\\Share", nullptr);
    InstallHelper("WKS1", "C:\\TOOLS\\HELPER.EXE");
    Put("C:\\Share\\Mine.txt", "mine");  // this process has looked into the folder
    // The helper's exit code: 0 when its call succeeded.
    auto helper = [&](std::vector<std::string> arguments) {
        // A child that was killed, or a failed wait, gives -1, which cannot be mistaken for the
        // helper's own 0 or 1.
        int status = -1;
        waitpid(
            vl::world::SpawnProgram(Request("WKS1", "C:\\TOOLS\\HELPER.EXE", std::move(arguments)))
                .pid,
            &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto createNew = [](const char* path) {
        HANDLE file = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        // The error is saved before CloseHandle runs, since that call may set a last error of its
        // own.
        DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        CloseHandle(file);
        return error;
    };
    auto namesOnDisk = [&] {
        std::vector<std::string> names;
        // Lists the host folder directly, so the names appear as they are really stored. The
        // iterator has no fixed order, hence the sort, which is by byte value and puts Mine.txt
        // ahead of both Theirs.TXT and theirs.Txt.
        for (const auto& entry : std::filesystem::directory_iterator(Host("WKS1", "C:\\Share")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    ASSERT_EQ(helper({"create", "C:\\SHARE\\Theirs.TXT", "theirs"}), 0);
    // CREATE_NEW has to notice the other process's file although its name is spelled differently.
    // Otherwise two files differing only in case would lie side by side on the host.
    EXPECT_EQ(createNew("C:\\share\\THEIRS.txt"), ERROR_FILE_EXISTS);
    EXPECT_EQ(Get("c:\\share\\theirs.txt"), "theirs");
    Put("C:\\Share\\THEIRS.TXT", "replaced");  // the one file, under the name it has
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"Mine.txt", "Theirs.TXT"}));

    ASSERT_EQ(helper({"delete", "c:\\share\\THEIRS.txt"}), 0);
    EXPECT_FALSE(Exists("C:\\Share\\Theirs.TXT"));
    // Once the old file is deleted its spelling is forgotten, and the new file is stored as
    // theirs.Txt, the way this call wrote it.
    EXPECT_EQ(createNew("C:\\Share\\theirs.Txt"), 0u);
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"Mine.txt", "theirs.Txt"}));

    // And the other way round: the helper sees at once what this process made.
    EXPECT_EQ(helper({"create", "C:\\share\\THEIRS.TXT", "x"}), 1);
    // The create just above ended with 1 because the name was taken, whatever its case. This
    // deletion removes the one file there is, leaving only Mine.txt.
    EXPECT_EQ(helper({"delete", "C:\\share\\THEIRS.TXT"}), 0);
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"Mine.txt"}));
}

TEST_F(Files, FindMatchesWildcardsWithoutRegardToCaseAndGivesTheNamesAsOnDisk) {
    CreateDirectory("C:\\Share", nullptr);
    CreateDirectory("C:\\Share\\Doc", nullptr);
    Put("C:\\Share\\Vellora.DAT", "/o=Acme/ou=East");
    Put("C:\\Share\\ENGLISH.INI", "");
    Put("C:\\Share\\German.ini", "");
    Put("C:\\Share\\readme", "");
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    };
    // The order of the names is part of the expectation: the dot entries first, then the rest
    // alphabetically without regard to case. By byte value Vellora.DAT would come before readme.
    // Both *.* and README.* also match readme, which has no dot at all.
    const Case cases[] = {
        {"C:\\share\\*.ini", {"ENGLISH.INI", "German.ini"}},
        {"C:\\Share\\*", {".", "..", "Doc", "ENGLISH.INI", "German.ini", "readme", "Vellora.DAT"}},
        {"C:\\Share\\*.*",
         {".", "..", "Doc", "ENGLISH.INI", "German.ini", "readme", "Vellora.DAT"}},
        {"C:\\SHARE\\vellora.dat", {"Vellora.DAT"}},
        {"C:\\Share\\g?rman.*", {"German.ini"}},
        {"C:\\Share\\README.*", {"readme"}},
        {"C:\\Share\\doc", {"Doc"}},
        {"c:\\share\\doc\\*", {".", ".."}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        WIN32_FIND_DATA data;
        HANDLE search = FindFirstFile(c.pattern, &data);
        ASSERT_NE(search, INVALID_HANDLE_VALUE) << c.pattern;
        // FindFirstFile has already filled in the first match, so it is taken before the first
        // FindNextFile.
        do
            names.push_back(data.cFileName);
        while (FindNextFile(search, &data));
        // Checked before FindClose, so that the code is the one with which FindNextFile ended the
        // listing.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(search));
        EXPECT_EQ(names, c.names) << c.pattern;
    }
}

TEST_F(Files, FindReportsAttributesSizesAndTimes) {
    CreateDirectory("C:\\Share", nullptr);
    CreateDirectory("C:\\Share\\Doc", nullptr);
    // 70000 bytes do not fit into 16 bits but do fit into 32, so the low half holds the whole size
    // and the high half stays 0.
    Put("C:\\Share\\Vellora.dat", std::string(70000, 'x'));
    MakeReadOnly("C:\\Share\\Vellora.dat");
    WIN32_FIND_DATA data;
    HANDLE search = FindFirstFile("C:\\Share\\vellora.DAT", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(data.nFileSizeLow, 70000u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // Written after 2020: the 1601-based count is past 0x01D5C000 in its high half.
    EXPECT_GT(data.ftLastWriteTime.dwHighDateTime, 0x01D5C000u);
    FindClose(search);
    search = FindFirstFile("C:\\Share\\Doc", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    FindClose(search);
}

TEST_F(Files, FindFailsWithNotFoundOrPathNotFound) {
    CreateDirectory("C:\\Share", nullptr);
    struct Case {
        const char* pattern;
        DWORD error;
    };
    // A path ending in a backslash gives no name to look for, so it counts as not found even
    // though the folder exists. Only a missing folder before the last part gives path not found,
    // and an unknown server has a code of its own.
    const Case cases[] = {
        {"C:\\Share\\*.ini", ERROR_FILE_NOT_FOUND},
        {"C:\\Share\\Missing.txt", ERROR_FILE_NOT_FOUND},
        {"C:\\Share\\", ERROR_FILE_NOT_FOUND},
        {"C:\\", ERROR_FILE_NOT_FOUND},
        {"C:\\Missing\\*", ERROR_PATH_NOT_FOUND},
        {"\\\\NOSUCH\\ADD-INS\\*", ERROR_BAD_NETPATH},
    };
    for (const Case& c : cases) {
        WIN32_FIND_DATA data;
        EXPECT_EQ(FindFirstFile(c.pattern, &data), INVALID_HANDLE_VALUE) << c.pattern;
        EXPECT_EQ(GetLastError(), c.error) << c.pattern;
    }
    // The value a failed search returns is not a search that can be closed.
    EXPECT_EQ(FailureOf(FindClose(INVALID_HANDLE_VALUE)), ERROR_INVALID_HANDLE);
}

TEST_F(Files, ADriveRootListsNoDotEntries) {
    WIN32_FIND_DATA data;
    HANDLE search = FindFirstFile("C:\\*", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // A root has no parent, so neither dot entry belongs there, unlike in the listings of
    // subfolders. The check looks at the first character and so covers both.
    do
        EXPECT_NE(data.cFileName[0], '.') << data.cFileName;
    while (FindNextFile(search, &data));
    FindClose(search);
}

TEST_F(Files, UncPathsReachAServersShareFromAnotherMachine) {
    EXPECT_TRUE(CreateDirectory("\\\\EXSRV1\\ADD-INS\\VLADMIN", nullptr));
    Put("\\\\exsrv1\\add-ins\\VLADMIN\\Vellora.dat", "/o=Acme/ou=East");
    // From here to the end of the test this process acts as the server, and C: means the server's
    // drive. The file written through the share is read back by its local path, in yet another
    // case.
    vl::world::ScopedIdentity server("EXSRV1", "ACME\\ExchSvc");
    EXPECT_EQ(Get("C:\\EXCHSRVR\\ADD-INS\\vladmin\\VELLORA.DAT"), "/o=Acme/ou=East");
}

TEST_F(Files, AnUnknownServerOrShareOrAnUnreachableServerFailWithNetworkCodes) {
    Put("C:\\Source.txt", "x");
    struct Case {
        const char* path;
        DWORD error;
    };
    // A machine that does not exist gives a bad network path. One that exists without such a share
    // gives a bad network name, as WKS1 does for ADD-INS.
    const Case cases[] = {
        {"\\\\NOSUCH\\ADD-INS\\x.txt", ERROR_BAD_NETPATH},
        {"\\\\WKS1\\ADD-INS\\x.txt", ERROR_BAD_NET_NAME},
        {"\\\\EXSRV1\\NOSHARE\\x.txt", ERROR_BAD_NET_NAME},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FailureOf(CopyFile("C:\\Source.txt", c.path, FALSE)), c.error) << c.path;
        EXPECT_EQ(FailureOf(CreateDirectory(c.path, nullptr)), c.error) << c.path;
        EXPECT_EQ(FailureOf(DeleteFile(c.path)), c.error) << c.path;
    }
    // The copy works before the rule is added, so the failures after it come from the server being
    // made unreachable and not from the path.
    EXPECT_TRUE(CopyFile("C:\\Source.txt", "\\\\EXSRV1\\ADD-INS\\x.txt", FALSE));
    AddFault("Reach", ERROR_BAD_NETPATH, vl::world::FaultWhen::Always, 1, "EXSRV1");
    EXPECT_EQ(GetFileAttributes("\\\\EXSRV1\\ADD-INS\\x.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
    EXPECT_EQ(FailureOf(CopyFile("C:\\Source.txt", "\\\\EXSRV1\\ADD-INS\\x.txt", FALSE)),
              ERROR_BAD_NETPATH);
}

TEST_F(Files, AFaultRuleMakesCopyFileFailTwiceOnOneServer) {
    Put("C:\\Source.txt", "x");
    AddFault("CopyFile", ERROR_BAD_NETPATH, vl::world::FaultWhen::Count, 2, "EXSRV1");
    const char* target = "\\\\EXSRV1\\ADD-INS\\Target.txt";
    // The rule names EXSRV1, so a copy to the local drive passes and uses up neither of the two
    // failures.
    EXPECT_TRUE(CopyFile("C:\\Source.txt", "C:\\Local.txt", FALSE));
    EXPECT_EQ(FailureOf(CopyFile("C:\\Source.txt", target, FALSE)), ERROR_BAD_NETPATH);
    EXPECT_EQ(FailureOf(CopyFile("C:\\Source.txt", target, FALSE)), ERROR_BAD_NETPATH);
    // The failed copies left no partial target behind. This lookup is not a CopyFile call, so the
    // rule does not affect it, and the third copy goes through.
    EXPECT_FALSE(Exists(target));
    EXPECT_TRUE(CopyFile("C:\\Source.txt", target, FALSE));
    EXPECT_EQ(Get(target), "x");
}

TEST_F(Files, FaultRulesReachTheOtherCallsWithFailurePaths) {
    CreateDirectory("C:\\Folder", nullptr);
    Put("C:\\File.txt", "x");
    // Added after the folder and file exist, because each rule hits the first call of its
    // operation and the preparation would otherwise use it up.
    for (const char* operation :
         {"CreateDirectory", "RemoveDirectory", "DeleteFile", "CreateFile", "GetSystemDirectory"})
        AddFault(operation, ERROR_ACCESS_DENIED, vl::world::FaultWhen::Nth, 1, std::nullopt);
    EXPECT_EQ(FailureOf(CreateDirectory("C:\\New", nullptr)), ERROR_ACCESS_DENIED);
    EXPECT_EQ(FailureOf(RemoveDirectory("C:\\Folder")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(FailureOf(DeleteFile("C:\\File.txt")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(CreateFile("C:\\File.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    char folder[MAX_PATH];
    // This call reports failure by a length of 0 rather than by FALSE.
    EXPECT_EQ(GetSystemDirectory(folder, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Each rule failed its first call only.
    EXPECT_TRUE(CreateDirectory("C:\\New", nullptr));
    // The folder and the file are still there to be removed, so the injected failures stopped the
    // calls before they changed anything.
    EXPECT_TRUE(RemoveDirectory("C:\\Folder"));
    EXPECT_TRUE(DeleteFile("C:\\File.txt"));
    EXPECT_GT(GetSystemDirectory(folder, MAX_PATH), 0u);
}

TEST_F(Files, RelativePathsAreTakenAgainstTheCurrentFolder) {
    char folder[MAX_PATH];
    EXPECT_EQ(GetCurrentDirectory(MAX_PATH, folder), 3u);
    EXPECT_STREQ(folder, "C:\\");
    EXPECT_TRUE(CreateDirectory("Work", nullptr));
    ASSERT_TRUE(SetCurrentDirectory("work\\"));
    EXPECT_EQ(GetCurrentDirectory(MAX_PATH, folder), 7u);
    // The folder is reported in the spelling passed to SetCurrentDirectory, not the one it was
    // created with, and without the trailing backslash.
    EXPECT_STREQ(folder, "C:\\work");
    // C:\work has 7 characters and needs 8 with the closing null, so a buffer of 7 is one short.
    EXPECT_EQ(GetCurrentDirectory(7, folder), 8u);  // too small: the size needed

    Put("notes.txt", "here");
    Put("..\\up.txt", "up");
    // A leading backslash means the root of the current drive, not the current folder. The part
    // \top\.. cancels out in the path itself, since no folder of that name is ever created.
    Put("\\top\\..\\root.txt", "root");
    EXPECT_EQ(Get("C:\\Work\\Notes.txt"), "here");
    EXPECT_EQ(Get("C:\\up.txt"), "up");
    EXPECT_EQ(Get("C:\\root.txt"), "root");

    EXPECT_EQ(FailureOf(SetCurrentDirectory("C:\\Missing")), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FailureOf(SetCurrentDirectory("C:\\Missing\\Deeper")), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(FailureOf(SetCurrentDirectory("notes.txt")), ERROR_DIRECTORY);

    // A share can be the current folder too. A relative name is then written to the server, which
    // the server's own view of the file confirms.
    ASSERT_TRUE(SetCurrentDirectory("\\\\EXSRV1\\ADD-INS"));
    Put("onshare.txt", "s");
    vl::world::ScopedIdentity server("EXSRV1", "ACME\\ExchSvc");
    EXPECT_EQ(Get("C:\\exchsrvr\\ADD-INS\\onshare.txt"), "s");
}

TEST_F(Files, AProgramStartsInTheFolderTheWorldGivesIt) {
    InstallHelper("WKS1", "C:\\TOOLS\\HELPER.EXE");
    auto request = Request("WKS1", "C:\\TOOLS\\HELPER.EXE", {"folder"});
    request.folder = "C:\\TOOLS";
    EXPECT_EQ(Run(request), "C:\\TOOLS\n");
    // With no folder given, the program starts in the root of the drive.
    request.folder.clear();
    EXPECT_EQ(Run(request), "C:\\\n");
}

TEST_F(Files, SystemAndWindowsFoldersComeFromTheMachine) {
    struct Case {
        const char* machine;
        const char* system;
        const char* windows;
    };
    const Case cases[] = {
        {"WKS1", "C:\\WINNT\\system32", "C:\\WINNT"},
        {"WKS95", "C:\\WINDOWS\\SYSTEM", "C:\\WINDOWS"},
    };
    for (const Case& c : cases) {
        // The identity ends with each round of the loop, so the machines do not mix and the check
        // after the loop is made as WKS1 again.
        vl::world::ScopedIdentity identity(c.machine, "ACME\\jdoe");
        char folder[MAX_PATH];
        EXPECT_EQ(GetSystemDirectory(folder, MAX_PATH), std::strlen(c.system));
        EXPECT_STREQ(folder, c.system);
        EXPECT_EQ(GetWindowsDirectory(folder, MAX_PATH), std::strlen(c.windows));
        EXPECT_STREQ(folder, c.windows);
        // With too small a buffer the result is the size needed including the closing null: 8 + 1
        // = 9 for C:\WINNT and 10 + 1 = 11 for C:\WINDOWS.
        EXPECT_EQ(GetWindowsDirectory(folder, 3), std::strlen(c.windows) + 1);
    }
    EXPECT_TRUE(Exists("C:\\WINNT\\SYSTEM32\\kernel32.dll"));
}

TEST_F(Files, TemporaryFilesGetUniqueNamesInTheTemporaryFolder) {
    char folder[MAX_PATH];
    // The result ends in a backslash, which is counted in the length of 14.
    ASSERT_EQ(GetTempPath(MAX_PATH, folder), std::strlen("C:\\WINNT\\TEMP\\"));
    EXPECT_STREQ(folder, "C:\\WINNT\\TEMP\\");
    EXPECT_EQ(GetFileAttributes(folder), FILE_ATTRIBUTE_DIRECTORY);

    char first[MAX_PATH], second[MAX_PATH];
    // The number 0 asks for a free name and also creates the file, which is why the second call
    // has to arrive at another name.
    UINT number = GetTempFileName(folder, "EXCH", 0, first);
    ASSERT_NE(number, 0u);
    ASSERT_NE(GetTempFileName(folder, "EXCH", 0, second), 0u);
    EXPECT_STRNE(first, second);
    std::string name = first;
    // Only the first three letters of the prefix are used, so EXCH becomes EXC. Searching
    // backwards from position 0 can match only at the start of the name.
    EXPECT_EQ(name.rfind("C:\\WINNT\\TEMP\\EXC", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".TMP");
    EXPECT_EQ(Get(first), "");  // made, empty

    char given[MAX_PATH];
    // The folder comes without a trailing backslash here and one is inserted. The given number
    // appears in the name as four hexadecimal digits.
    EXPECT_EQ(GetTempFileName("C:\\WINNT\\TEMP", "ab", 0x1A2B, given), 0x1A2Bu);
    EXPECT_STREQ(given, "C:\\WINNT\\TEMP\\ab1A2B.TMP");
    EXPECT_FALSE(Exists(given));  // a given number makes no file
    EXPECT_EQ(GetTempFileName("C:\\Missing", "EXCH", 0, given), 0u);
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

// Adds a short way to open files with no sharing and no special attributes, leaving the access and
// the disposition as what the handle tests vary.
class FileHandles : public Files {
protected:
    static HANDLE Open(const char* path, DWORD access, DWORD disposition) {
        return CreateFile(path, access, 0, nullptr, disposition, 0, nullptr);
    }
};

TEST_F(FileHandles, DispositionsDecideBetweenCreatingOpeningAndFailing) {
    struct Case {
        DWORD disposition;
        bool exists;
        DWORD error;  // the last error afterwards, also on success
        const char* contents;
    };
    const Case cases[] = {
        {CREATE_NEW, false, ERROR_SUCCESS, ""},
        {CREATE_NEW, true, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
        {OPEN_ALWAYS, false, ERROR_SUCCESS, ""},
        {OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
    };
    for (const Case& c : cases) {
        // The result is ignored, since the file may not exist. The last error this can leave
        // behind makes the check below stricter: a successful open has to reset it to
        // ERROR_SUCCESS.
        DeleteFile("C:\\File.txt");
        if (c.exists)
            Put("C:\\File.txt", "old");
        HANDLE file = Open("C:\\file.TXT", GENERIC_READ | GENERIC_WRITE, c.disposition);
        EXPECT_EQ(GetLastError(), c.error) << c.disposition << " " << c.exists;
        // ERROR_ALREADY_EXISTS goes with a valid handle and merely says that the file was there
        // before. ERROR_FILE_EXISTS, from CREATE_NEW, is a real failure.
        bool opened = c.error == ERROR_SUCCESS || c.error == ERROR_ALREADY_EXISTS;
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, opened) << c.disposition << " " << c.exists;
        // Closed before the contents are read, because the handle was opened without sharing.
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        // An empty string means the file must exist and be empty; a null pointer means that it
        // must not exist.
        if (c.contents)
            EXPECT_EQ(Get("C:\\File.txt"), c.contents) << c.disposition << " " << c.exists;
        else
            EXPECT_FALSE(Exists("C:\\File.txt"));
    }
}

TEST_F(FileHandles, ReadWriteSeekAndTruncate) {
    HANDLE file = Open("C:\\Data.bin", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(file, "hello world", 11, &done, nullptr));
    EXPECT_EQ(done, 11u);
    EXPECT_EQ(GetFileSize(file, nullptr), 11u);
    // Five back from the end of 11 bytes is position 6, where "world" begins.
    EXPECT_EQ(SetFilePointer(file, -5, nullptr, FILE_END), 6u);
    char buffer[32] = {};
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "world");
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(done, 0u);  // the end of the file is no error

    EXPECT_EQ(SetFilePointer(file, 5, nullptr, FILE_BEGIN), 5u);
    // Cuts the file at the current position, leaving the 5 bytes of "hello".
    EXPECT_TRUE(SetEndOfFile(file));
    // Moving past the end is allowed and does not lengthen the file: 5 + 2 = 7. The write that
    // follows puts its byte at position 7, which makes the size 8 and fills positions 5 and 6 with
    // zeros.
    EXPECT_EQ(SetFilePointer(file, 2, nullptr, FILE_CURRENT), 7u);
    EXPECT_TRUE(WriteFile(file, "!", 1, &done, nullptr));
    // Starts at 1 so that the 0 expected afterwards proves that the call wrote it.
    DWORD high = 1;
    EXPECT_EQ(GetFileSize(file, &high), 8u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_TRUE(FlushFileBuffers(file));
    EXPECT_TRUE(CloseHandle(file));
    // The length is given because the text contains zero bytes, at which a plain literal would
    // end.
    EXPECT_EQ(Get("C:\\Data.bin"), std::string("hello\0\0!", 8));

    // The buffer and count are valid, so the closed handle is what these two calls fail on.
    EXPECT_EQ(FailureOf(ReadFile(file, buffer, 1, &done, nullptr)), ERROR_INVALID_HANDLE);
    EXPECT_EQ(FailureOf(WriteFile(file, "x", 1, &done, nullptr)), ERROR_INVALID_HANDLE);
}

TEST_F(FileHandles, AccessIsCheckedAgainstTheHandleTheMarkAndTheFolder) {
    Put("C:\\File.txt", "x");
    HANDLE reader = Open("C:\\File.txt", GENERIC_READ, OPEN_EXISTING);
    DWORD done = 0;
    // The file itself may be written at this point; the refusal comes from the access the handle
    // was opened with. Cutting the file counts as writing too.
    EXPECT_EQ(FailureOf(WriteFile(reader, "y", 1, &done, nullptr)), ERROR_ACCESS_DENIED);
    EXPECT_EQ(FailureOf(SetEndOfFile(reader)), ERROR_ACCESS_DENIED);
    CloseHandle(reader);
    HANDLE writer = Open("C:\\File.txt", GENERIC_WRITE, OPEN_EXISTING);
    char buffer[4];
    EXPECT_EQ(FailureOf(ReadFile(writer, buffer, 1, &done, nullptr)), ERROR_ACCESS_DENIED);
    CloseHandle(writer);

    MakeReadOnly("C:\\File.txt");
    struct Case {
        const char* path;
        DWORD access;
        DWORD disposition;
        DWORD error;
    };
    CreateDirectory("C:\\Folder", nullptr);
    // CREATE_ALWAYS is refused on the read-only file even with read access, because it would
    // replace the contents. A folder cannot be opened as a file this way, and 0 is not a valid
    // disposition.
    const Case cases[] = {
        {"C:\\File.txt", GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"C:\\File.txt", GENERIC_READ, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {"C:\\Folder", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"C:\\Missing\\File.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"C:\\File.txt", GENERIC_READ, 0, ERROR_INVALID_PARAMETER},
        {"\\\\NOSUCH\\ADD-INS\\File.txt", GENERIC_READ, OPEN_EXISTING, ERROR_BAD_NETPATH},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Open(c.path, c.access, c.disposition), INVALID_HANDLE_VALUE) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    // The read-only mark still allows opening for reading.
    reader = Open("C:\\File.txt", GENERIC_READ, OPEN_EXISTING);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
}

TEST_F(Files, AFailedWholeFileWriteLeavesTheOldContentsAndNoLeftovers) {
    CreateDirectory("C:\\Share", nullptr);
    Put("C:\\Share\\Vellora.dat", "old");
    // Added after the old contents are written, so the rule strikes the replacement and not the
    // preparation.
    AddFault("WriteFile", ERROR_DISK_FULL, vl::world::FaultWhen::Nth, 1, std::nullopt);
    EXPECT_EQ(vl::win32::WriteWorldFile("C:\\Share\\Vellora.dat", "new"), ERROR_DISK_FULL);
    EXPECT_EQ(Get("C:\\Share\\Vellora.dat"), "old");
    std::vector<std::string> names;
    // Looks into the host folder itself, so a temporary file left by the failed write would show
    // up beside the original.
    for (const auto& entry : std::filesystem::directory_iterator(Host("WKS1", "C:\\Share")))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Vellora.dat"});
    // The rule failed one write and is spent, so the same call now replaces the contents.
    EXPECT_EQ(vl::win32::WriteWorldFile("C:\\Share\\Vellora.dat", "new"), 0u);
    EXPECT_EQ(Get("C:\\Share\\Vellora.dat"), "new");
}

TEST(TextMode, WritesCrLfAndReadsItBackAsNewlines) {
    EXPECT_EQ(vl::win32::ToTextMode("one\ntwo\n"), "one\r\ntwo\r\n");
    // Only a carriage return directly followed by a newline is reduced to a newline. The lone
    // newline after "two" and the lone carriage return after "three" stay as they are.
    EXPECT_EQ(vl::win32::FromTextMode("one\r\ntwo\nthree\rfour\r\n"), "one\ntwo\nthree\rfour\n");
    EXPECT_EQ(vl::win32::FromTextMode(vl::win32::ToTextMode("a\n\nb")), "a\n\nb");
}

}  // namespace
