/*
 * Runs real child programs through the Win32 process calls and checks what they report, return and
 * leave behind. A fixture builds a temporary world with one server and two workstations, copies a
 * small test program onto their disks, and names a report file in an environment variable that the
 * started programs inherit. A test typically starts the program, waits on its handle, then
 * compares the exit code and the report lines with the expected ones. Where there is no handle to
 * wait on, the test polls the world's list of running programs before it reads the report. Each
 * started pid is remembered so that teardown can end what still runs.
 */
#include "win32/process.h"

#include "win32/errors.h"
#include "win32/files.h"
#include "win32/handles.h"
#include "win32/last_error.h"
#include "win32/sync.h"

#include <world/builder.h>
#include <world/faults.h>
#include <world/identity.h>
#include <world/paths.h>
#include <world/programs.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/wait.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using vl::world::Db;

// Holds the world, the report path and the started programs for one test. Code acts as ACME\jdoe
// on WKS1 unless a ScopedIdentity changes that.
class Processes : public ::testing::Test {
protected:
    // The world must exist before the report path and the installed program, since both lie inside
    // it.
    void SetUp() override {
        m_world.emplace();
        m_world->Builder()
            .Site("East")
            .Server("EXSRV1", "East")
            .Workstation("WKS1")
            .Workstation("WKS95", vl::world::Platform::Win95)
            .Account({"jdoe", "secret", "John Doe"})
            .DefaultMachine("WKS1")
            .DefaultAccount("WKS1", "ACME\\jdoe")
            .DefaultAccount("WKS95", "ACME\\jdoe");
        m_report = m_world->Folder() / "report.txt";
        // The environment is the only link to the report: it has to be set before a program
        // starts, because a child gets its environment at that moment.
        setenv("VL_TEST_REPORT", m_report.c_str(), 1);
        Install("WKS1", "C:\\TOOLS\\CHILD.EXE");
    }
    // Programs are killed before the world goes, so that none is left running without the folder
    // it reports into.
    void TearDown() override {
        // A pid can be reused after its process ends. Comparing the start ticks as well keeps an
        // unrelated process with the same number from being killed.
        for (auto [pid, ticks] : m_running)
            if (vl::world::IsProcessAlive(pid, ticks))
                kill(pid, SIGKILL);
        unsetenv("VL_TEST_REPORT");
        m_world.reset();
    }

    // Puts the test program into a machine's disk under a Windows path.
    fs::path Install(const char* machine, const char* localPath) {
        // The Windows path is translated to the host file that stands for it on that machine, so
        // the same local path gives different files for WKS1 and WKS95.
        auto host = vl::world::World::Current().Read(
            [&](Db& db) { return vl::world::HostPathOnMachine(db, machine, localPath); });
        EXPECT_TRUE(host);
        fs::create_directories(host->parent_path());
        // The child binary is taken from the folder of the running test executable, found through
        // /proc/self/exe, so the current directory does not matter. An existing copy is
        // overwritten, and the Windows name may differ from process_child.
        fs::copy_file(fs::read_symlink("/proc/self/exe").parent_path() / "process_child", *host,
                      fs::copy_options::overwrite_existing);
        return *host;
    }
    // Dereferences the result without a check, so the machine and drive must be ones the world
    // knows.
    fs::path HostPath(const char* machine, const char* localPath) {
        return *vl::world::World::Current().Read(
            [&](Db& db) { return vl::world::HostPathOnMachine(db, machine, localPath); });
    }

    // Starts a program; the result is the last error (0 when it started).
    DWORD Start(std::string commandLine, PROCESS_INFORMATION& started, LPCSTR folder = nullptr,
                LPCSTR application = nullptr) {
        // The command line arrives by value because CreateProcessA takes a writable buffer, and
        // data() hands it this private copy.
        STARTUPINFO startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOW;
        // Clearing the structure and the last error first means that a failed start leaves null
        // handles and that the code returned comes from this call.
        started = {};
        SetLastError(0);
        if (!CreateProcessA(application, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                            folder, &startup, &started))
            return GetLastError();
        // Registered only on success, so each entry belongs to a program that did start.
        Started(static_cast<int>(started.dwProcessId));
        return 0;
    }
    // Runs a program to its end and gives its exit code.
    DWORD Run(const std::string& commandLine, LPCSTR folder = nullptr,
              LPCSTR application = nullptr) {
        PROCESS_INFORMATION started;
        EXPECT_EQ(Start(commandLine, started, folder, application), 0u) << commandLine;
        // A failed start has no handle to wait on. The value returned is far from the small exit
        // codes used here, so it does not pass for one.
        if (!started.hProcess)
            return 0xFFFFFFFF;
        // The wait comes before the exit code is read, as a process that still runs would give
        // STILL_ACTIVE instead.
        EXPECT_EQ(WaitForSingleObject(started.hProcess, INFINITE), WAIT_OBJECT_0);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeProcess(started.hProcess, &code));
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
        return code;
    }

    // Programs still running at the end of a test are ended.
    void Started(int pid) { m_running.emplace_back(pid, vl::world::ProcessStartTicks(pid)); }

    // Reads the report and deletes it, so lines of one run never mix with those of the next. A
    // report that was never written reads as an empty list, and removing a missing file is no
    // error.
    std::vector<std::string> TakeReport() {
        std::vector<std::string> lines;
        std::ifstream file(m_report);
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        fs::remove(m_report);
        return lines;
    }
    // The report of programs this test has no handle to, once every program has ended.
    std::vector<std::string> AwaitReport() {
        // Polls up to 1000 times with 10 ms between, about ten seconds. If programs still run
        // after that, the loop simply ends and the comparison of the report shows the failure.
        for (int i = 0; i < 1000; ++i) {
            if (vl::world::World::Current()
                    .Read([](Db& db) { return vl::world::RunningPrograms(db); })
                    .empty())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return TakeReport();
    }

    // Optional, so that the world is built in SetUp and destroyed at a chosen point in TearDown
    // rather than with the fixture object.
    std::optional<vl::world::TemporaryWorld> m_world;
    fs::path m_report;
    // Pid and start ticks together identify a process; the pid alone does not.
    std::vector<std::pair<int, std::int64_t>> m_running;
};

TEST_F(Processes, TheProgramGetsTheCommandLineSplitByTheQuotingRules) {
    struct Case {
        const char* arguments;
        std::vector<std::string> expected;
    } cases[] = {
        {"a b\tc", {"[a]", "[b]", "[c]"}},
        {"\"a b\" c", {"[a b]", "[c]"}},
        {"/language=GERMAN /servers=EXSRV1", {"[/language=GERMAN]", "[/servers=EXSRV1]"}},
        {"C:\\dir\\ \\\\srv\\share", {"[C:\\dir\\]", "[\\\\srv\\share]"}},
        {"\"a\\\"b\"", {"[a\"b]"}},
        {"a\\\\\\\\\"b c\"", {"[a\\\\b c]"}},
        {"\"\" x", {"[]", "[x]"}},
        {"\"a\"\"b\"", {"[a\"b]"}},
        {"  ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(Run(std::string("C:\\TOOLS\\CHILD.EXE args ") + c.arguments), 0u);
        // The blank row expects an empty list: blanks alone make no argument.
        std::vector<std::string> expected = c.expected;
        EXPECT_EQ(TakeReport(), expected);
    }
}

TEST_F(Processes, TheProgramTokenMayBeQuotedAndWithoutExtension) {
    // Both the case and the missing .EXE differ from the installed CHILD.EXE, so the lookup has to
    // ignore case and add the extension.
    EXPECT_EQ(Run("\"c:\\tools\\child\" args x"), 0u);
    EXPECT_EQ(TakeReport(), std::vector<std::string>{"[x]"});
    // With an application name the command line's first token is only the program's name.
    EXPECT_EQ(Run("anything args y", nullptr, "C:\\Tools\\Child.exe"), 0u);
    // The report holds only y: the word "anything" was not looked up as a program and was not
    // passed on as an argument.
    EXPECT_EQ(TakeReport(), std::vector<std::string>{"[y]"});
}

TEST_F(Processes, ABareNameIsFoundInTheSystemFolder) {
    // VLTOOL.EXE exists in the system folder only, so exit code 3 proves that a name without a
    // path was searched for there.
    Install("WKS1", "C:\\WINNT\\system32\\VLTOOL.EXE");
    EXPECT_EQ(Run("vltool exit 3"), 3u);
}

TEST_F(Processes, RelativeNamesAreTakenFromTheCurrentFolderWhichAStartedProgramInherits) {
    fs::create_directories(HostPath("WKS1", "C:\\TOOLS\\Docs"));
    std::ofstream(HostPath("WKS1", "C:\\TOOLS\\Docs") / "Readme.txt") << "read me\n";
    // Set with the spelling C:\Tools, yet the child reports C:\TOOLS below: the folder takes the
    // case it has on disk.
    ASSERT_TRUE(SetCurrentDirectory("C:\\Tools"));
    EXPECT_EQ(Run("child.exe exit 4"), 4u);
    EXPECT_EQ(Run("child env"), 0u);
    auto report = TakeReport();
    // The env report has five lines in fixed order: program, command line, folder, machine and
    // host directory. Indexes 2 and 4 are the Windows folder and the real directory, which must
    // name the same place.
    ASSERT_EQ(report.size(), 5u);
    EXPECT_EQ(report[2], "VL_FOLDER=C:\\TOOLS");
    EXPECT_EQ(report[4], "cwd=" + fs::canonical(HostPath("WKS1", "C:\\TOOLS")).string());
    // No folder is passed, so the relative document name is also resolved against the current
    // folder.
    HINSTANCE result = ShellExecute(nullptr, "open", "docs\\readme.txt", nullptr, nullptr, SW_SHOW);
    // ShellExecute returns a number in the guise of a handle, and values above 32 mean success.
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(result), 32u);
    auto opens = vl::win32::ShellOpens();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].file, "C:\\TOOLS\\Docs\\Readme.txt");
}

TEST_F(Processes, TheExitCodeComesWhenTheProcessAndItsThreadAreSignalled) {
    PROCESS_INFORMATION started;
    ASSERT_EQ(Start("C:\\TOOLS\\CHILD.EXE exit 7", started), 0u);
    // A started program has a single id, used for both its process and its main thread.
    EXPECT_EQ(started.dwThreadId, started.dwProcessId);
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // The event is never signalled. It sits at index 0, so a result of WAIT_OBJECT_0 + 1 shows
    // that the thread handle ended the wait.
    HANDLE waited[] = {event, started.hThread};
    EXPECT_EQ(WaitForMultipleObjects(2, waited, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    // A timeout of zero only looks at the state: once the thread is signalled the process must be
    // too, with no delay between them.
    EXPECT_EQ(WaitForSingleObject(started.hProcess, 0), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(started.hProcess, &code));
    EXPECT_EQ(code, 7u);
    SetLastError(0);
    // The thread handle can be waited on but does not answer for the exit code, and the call
    // refuses it as the wrong kind of handle.
    EXPECT_FALSE(GetExitCodeProcess(started.hThread, &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    for (HANDLE handle : {event, started.hThread, started.hProcess})
        CloseHandle(handle);
}

TEST_F(Processes, ARunningProcessIsStillActiveUntilItEnds) {
    PROCESS_INFORMATION started;
    ASSERT_EQ(Start("C:\\TOOLS\\CHILD.EXE sleep", started), 0u);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(started.hProcess, &code));
    // The call succeeds while the process runs and gives STILL_ACTIVE as the code, so success
    // alone does not mean that the program ended.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(started.hProcess, 0), WAIT_TIMEOUT);
    kill(static_cast<int>(started.dwProcessId), SIGKILL);
    EXPECT_EQ(WaitForSingleObject(started.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(started.hProcess, &code));
    // A program ended by a signal gets 128 plus the signal number, here 128 + 9 = 137.
    EXPECT_EQ(code, 128u + SIGKILL);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
}

TEST_F(Processes, TheProgramRunsInItsWorkingFolderWithItsWindowsNames) {
    fs::create_directories(HostPath("WKS1", "C:\\Work"));
    EXPECT_EQ(Run("C:\\TOOLS\\CHILD.EXE env", "c:\\work"), 0u);
    // The folder was given as c:\work but is reported as C:\Work, the case on disk, while the
    // command line is passed on exactly as written.
    EXPECT_EQ(TakeReport(), (std::vector<std::string>{
                                "VL_PROGRAM=C:\\TOOLS\\CHILD.EXE",
                                "VL_COMMAND_LINE=C:\\TOOLS\\CHILD.EXE env",
                                "VL_FOLDER=C:\\Work",
                                "VL_MACHINE=WKS1",
                                "cwd=" + fs::canonical(HostPath("WKS1", "C:\\Work")).string(),
                            }));
}

TEST_F(Processes, AProgramOnAShareRunsOnThisMachine) {
    // The file is put on the server's own disk and then started through the ADD-INS share, which
    // leads to that folder.
    Install("EXSRV1", "C:\\exchsrvr\\ADD-INS\\VLADMIN\\I386\\VLTEXTS.EXE");
    EXPECT_EQ(Run("\\\\exsrv1\\add-ins\\vladmin\\i386\\vltexts.exe env",
                  "\\\\EXSRV1\\ADD-INS\\VLADMIN\\I386"),
              0u);
    auto report = TakeReport();
    ASSERT_EQ(report.size(), 5u);
    EXPECT_EQ(report[0], "VL_PROGRAM=\\\\EXSRV1\\ADD-INS\\VLADMIN\\I386\\VLTEXTS.EXE");
    EXPECT_EQ(report[2], "VL_FOLDER=\\\\EXSRV1\\ADD-INS\\VLADMIN\\I386");
    // The program's file lies on EXSRV1, but the program runs on the machine that started it.
    EXPECT_EQ(report[3], "VL_MACHINE=WKS1");
}

TEST_F(Processes, AProgramThatCannotBeStartedFailsWithTheSystemsCode) {
    fs::create_directories(HostPath("WKS1", "C:\\Empty"));
    // The rule makes CreateProcess fail with access denied for a path that ends in \REFUSED.EXE,
    // whatever the folder.
    vl::world::World::Current().Write([](Db& db) {
        vl::world::FaultRule rule;
        rule.operation = "CreateProcess";
        rule.match = "*\\REFUSED.EXE";
        rule.code = ERROR_ACCESS_DENIED;
        vl::world::AddFaultRule(db, rule);
    });
    // The refused program is installed all the same, so that its row cannot fail merely because
    // the file is missing.
    Install("WKS1", "C:\\TOOLS\\REFUSED.EXE");
    // The rows tell apart which part of the name is wrong: a missing file, a missing folder, an
    // unknown server and an unknown share each have their own code. A bad working folder gives
    // ERROR_DIRECTORY even though the program itself exists, and an empty command line is an
    // invalid parameter.
    struct Case {
        const char* commandLine;
        const char* folder;
        DWORD error;
    } cases[] = {
        {"C:\\TOOLS\\MISSING.EXE", nullptr, ERROR_FILE_NOT_FOUND},
        {"missing", nullptr, ERROR_FILE_NOT_FOUND},
        {"C:\\NOFOLDER\\CHILD.EXE", nullptr, ERROR_PATH_NOT_FOUND},
        {"\\\\NOSERVER\\ADD-INS\\CHILD.EXE", nullptr, ERROR_BAD_NETPATH},
        {"\\\\EXSRV1\\NOSHARE\\CHILD.EXE", nullptr, ERROR_BAD_NET_NAME},
        {"C:\\WINNT\\system32\\KERNEL32.DLL", nullptr, ERROR_BAD_EXE_FORMAT},
        {"C:\\TOOLS\\CHILD.EXE exit 0", "C:\\NOFOLDER", ERROR_DIRECTORY},
        {"C:\\TOOLS\\REFUSED.EXE", nullptr, ERROR_ACCESS_DENIED},
        {"", nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        PROCESS_INFORMATION started;
        EXPECT_EQ(Start(c.commandLine, started, c.folder), c.error);
        EXPECT_EQ(started.hProcess, nullptr);
    }
    // No failed start may leave an entry among the running programs.
    EXPECT_TRUE(vl::world::World::Current()
                    .Read([](Db& db) { return vl::world::RunningPrograms(db); })
                    .empty());
}

TEST_F(Processes, OpenProcessGivesTheProgramPathOfARunningProgram) {
    Install("EXSRV1", "C:\\exchsrvr\\ADD-INS\\Client.exe");
    PROCESS_INFORMATION started;
    ASSERT_EQ(Start("\\\\EXSRV1\\ADD-INS\\CLIENT.EXE sleep", started), 0u);
    // Reading the module name needs both rights, query and read; the test of the module calls
    // shows what happens with query alone.
    HANDLE process =
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, started.dwProcessId);
    ASSERT_NE(process, nullptr);
    HMODULE module = nullptr;
    DWORD needed = 0;
    ASSERT_TRUE(EnumProcessModules(process, &module, sizeof module, &needed));
    // A program is shown as having one module, so the size needed is that of a single handle.
    EXPECT_EQ(needed, sizeof module);
    char name[MAX_PATH] = {};
    const char* expected = "\\\\EXSRV1\\ADD-INS\\Client.exe";
    EXPECT_EQ(GetModuleFileNameExA(process, module, name, MAX_PATH), std::strlen(expected));
    EXPECT_STREQ(name, expected);
    // The size counts the closing zero: with 9 there is room for 8 characters, exactly \\EXSRV1,
    // and the return value is the 8 copied.
    EXPECT_EQ(GetModuleFileNameEx(process, nullptr, name, 9), 8u);
    EXPECT_STREQ(name, "\\\\EXSRV1");

    // The opened handle sees the end of the process too, and its exit code as its starter does.
    kill(static_cast<int>(started.dwProcessId), SIGTERM);
    EXPECT_EQ(WaitForSingleObject(process, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 128u + SIGTERM);
    for (HANDLE handle : {process, started.hThread, started.hProcess})
        CloseHandle(handle);
}

TEST_F(Processes, OpenProcessSeesProgramsThisProcessDidNotStart) {
    // Started through the world directly and not by CreateProcess, so no process handle exists
    // here until OpenProcess makes one.
    vl::world::SpawnRequest request;
    request.hostProgram = HostPath("WKS1", "C:\\TOOLS\\CHILD.EXE");
    request.program = "C:\\TOOLS\\CHILD.EXE";
    request.arguments = {"sleep"};
    request.machine = "WKS1";
    request.account = "ACME\\jdoe";
    vl::world::Spawned spawned = vl::world::SpawnProgram(request);
    Started(spawned.pid);
    HANDLE process = OpenProcess(0x410, FALSE, static_cast<DWORD>(spawned.pid));
    ASSERT_NE(process, nullptr);
    char name[MAX_PATH] = {};
    EXPECT_GT(GetModuleFileNameExA(process, nullptr, name, MAX_PATH), 0u);
    EXPECT_STREQ(name, "C:\\TOOLS\\CHILD.EXE");
    EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_TIMEOUT);
    kill(spawned.pid, SIGKILL);
    // The child is reaped here, so the wait below has to notice the end of a process whose exit
    // status has already been collected.
    waitpid(spawned.pid, nullptr, 0);
    EXPECT_EQ(WaitForSingleObject(process, INFINITE), WAIT_OBJECT_0);
    CloseHandle(process);
}

TEST_F(Processes, OpenProcessFailsForProcessesThisMachineDoesNotRun) {
    Install("WKS95", "C:\\TOOLS\\CHILD.EXE");
    PROCESS_INFORMATION elsewhere;
    {
        // The identity lasts only for this block. After it the test is back on WKS1, while the
        // program keeps running on WKS95.
        vl::world::ScopedIdentity onOtherMachine("WKS95", "ACME\\jdoe");
        ASSERT_EQ(Start("C:\\TOOLS\\CHILD.EXE sleep", elsewhere), 0u);
    }
    // Three ids that must be refused alike: a live program of another machine, zero, and this test
    // process, which is alive on the host but was not started as a program of WKS1.
    for (DWORD pid : {elsewhere.dwProcessId, 0u, static_cast<DWORD>(getpid())}) {
        SetLastError(0);
        EXPECT_EQ(OpenProcess(0x410, FALSE, pid), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    CloseHandle(elsewhere.hThread);
    CloseHandle(elsewhere.hProcess);
}

TEST_F(Processes, TheModuleCallsNeedAProcessHandleWithReadRights) {
    PROCESS_INFORMATION started;
    ASSERT_EQ(Start("C:\\TOOLS\\CHILD.EXE sleep", started), 0u);
    HANDLE queryOnly = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, started.dwProcessId);
    ASSERT_NE(queryOnly, nullptr);
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // A process handle that lacks the read right is denied access, whereas handles of another kind
    // are invalid. Both module calls must draw the same distinction.
    struct Case {
        HANDLE handle;
        DWORD error;
    } cases[] = {{queryOnly, ERROR_ACCESS_DENIED},
                 {started.hThread, ERROR_INVALID_HANDLE},
                 {event, ERROR_INVALID_HANDLE}};
    for (const Case& c : cases) {
        HMODULE module = nullptr;
        DWORD needed = 0;
        char name[MAX_PATH];
        SetLastError(0);
        EXPECT_FALSE(EnumProcessModules(c.handle, &module, sizeof module, &needed));
        EXPECT_EQ(GetLastError(), c.error);
        SetLastError(0);
        EXPECT_EQ(GetModuleFileNameExA(c.handle, nullptr, name, MAX_PATH), 0u);
        EXPECT_EQ(GetLastError(), c.error);
    }
    for (HANDLE handle : {queryOnly, event, started.hThread, started.hProcess})
        CloseHandle(handle);
}

TEST_F(Processes, TheProcessSnapshotListsThisMachinesPrograms) {
    Install("WKS95", "C:\\Program Files\\Mail\\MAIL.EXE");
    PROCESS_INFORMATION here, there;
    ASSERT_EQ(Start("C:\\TOOLS\\CHILD.EXE sleep", here), 0u);
    // This identity stays in force to the end of the test, so the snapshot is taken on WKS95 and
    // the program started on WKS1 must not appear in it.
    vl::world::ScopedIdentity onWindows95("WKS95", "ACME\\jdoe");
    ASSERT_EQ(Start("\"C:\\Program Files\\Mail\\mail.exe\" sleep", there), 0u);

    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 entry{};
    // The caller states the size before the first call. The walk must leave it unchanged, which is
    // checked after the loop.
    entry.dwSize = 296;
    std::vector<std::pair<DWORD, std::string>> seen;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        seen.emplace_back(entry.th32ProcessID, entry.szExeFile);
    // The loop also stops on an error, so the last error is what proves that the list was read to
    // its end.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_EQ(seen, (std::vector<std::pair<DWORD, std::string>>{
                        {there.dwProcessId, "C:\\Program Files\\Mail\\MAIL.EXE"}}));
    EXPECT_EQ(entry.dwSize, 296u);

    // A size that is too small is refused before an entry is given.
    entry.dwSize = 100;
    SetLastError(0);
    EXPECT_FALSE(Process32First(snapshot, &entry));
    EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
    CloseHandle(snapshot);
    for (HANDLE handle : {here.hThread, here.hProcess, there.hThread, there.hProcess})
        CloseHandle(handle);
}

TEST_F(Processes, TheShellStartsAProgramWithItsParameters) {
    HINSTANCE result = ShellExecute(nullptr, "open", "C:\\TOOLS\\CHILD.EXE", "args a \"b c\"",
                                    nullptr, SW_SHOWNORMAL);
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(result), 32u);
    // ShellExecute gives no process handle, so the report is read only once no program is running
    // any more.
    EXPECT_EQ(AwaitReport(), (std::vector<std::string>{"[a]", "[b c]"}));
    EXPECT_TRUE(vl::win32::ShellOpens().empty());
}

TEST_F(Processes, TheShellRecordsTheDocumentsItOpens) {
    fs::create_directories(HostPath("WKS1", "C:\\Setup"));
    std::ofstream(HostPath("WKS1", "C:\\Setup") / "Readme.txt") << "read me\n";
    // The verb is null and the file name relative: the verb is recorded as "open", and the name is
    // found in the folder passed along. The file is recorded in its case on disk, the folder as
    // the caller wrote it.
    HINSTANCE result =
        ShellExecute(nullptr, nullptr, "readme.TXT", nullptr, "c:\\setup", SW_SHOWNORMAL);
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(result), 32u);
    auto opens = vl::win32::ShellOpens();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].machine, "WKS1");
    EXPECT_EQ(opens[0].account, "ACME\\jdoe");
    EXPECT_EQ(opens[0].verb, "open");
    EXPECT_EQ(opens[0].file, "C:\\Setup\\Readme.txt");
    EXPECT_EQ(opens[0].folder, "c:\\setup");
    EXPECT_GT(opens[0].openedAt, 0);
}

TEST_F(Processes, TheShellFailsWithItsSmallCodes) {
    fs::create_directories(HostPath("WKS1", "C:\\Setup"));
    std::ofstream(HostPath("WKS1", "C:\\Setup") / "Readme.txt") << "read me\n";
    // Results up to 32 are failures: 2 for a missing file, 3 for a missing path and 31 when
    // nothing handles the request. An unknown server also gives 3, not a network code. The print
    // row names a file that exists, so only its verb can be the cause.
    struct Case {
        const char* verb;
        const char* file;
        std::uintptr_t result;
    } cases[] = {
        {"open", "C:\\Setup\\Missing.txt", 2},
        {"open", "C:\\NoFolder\\Readme.txt", 3},
        {"open", "\\\\NOSERVER\\share\\Readme.txt", 3},
        {"open", "Readme.txt", 2},  // the current folder is the root
        {"print", "C:\\Setup\\Readme.txt", 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        HINSTANCE result = ShellExecute(nullptr, c.verb, c.file, nullptr, nullptr, SW_SHOW);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(result), c.result);
    }
    // Failed requests leave no record of an opened document.
    EXPECT_TRUE(vl::win32::ShellOpens().empty());
}

}  // namespace
