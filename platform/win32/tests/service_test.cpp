/*
 * Runs the service calls against a temporary world in which each started service is a real process
 * on the host. A test opens a manager, creates a service from the program copied in SetUp and
 * starts it with words that choose its behaviour. It then looks at the outcome from three sides:
 * the status read through the handle, the record that FindService returns, and a report file that
 * the service process writes into the world's folder. The processes run at their own pace, so
 * states and report lines are polled for with a limit. Processes still listed at the end are
 * killed before the world goes.
 */
#include "win32/service.h"

#include "win32/errors.h"
#include "win32/eventlog.h"
#include "win32/last_error.h"
#include "world/builder.h"
#include "world/faults.h"
#include "world/machines.h"
#include "world/paths.h"
#include "world/programs.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using vl::world::Db;
using vl::world::World;

// Two spellings of one file on EXSRV1: by share and by local path. Only the local one is copied
// to, yet services created with the share path start. On another server the share path would still
// lead to EXSRV1, so services started there use the local path.
constexpr const char* kServicePath = "\\\\EXSRV1\\ADD-INS\\TEST\\SVCTEST.EXE";
constexpr const char* kLocalServicePath = "C:\\exchsrvr\\ADD-INS\\TEST\\SVCTEST.EXE";

// Not called for a null handle, so a failed open or create gives an empty ScHandle and leaves the
// last error for the caller to read. Closing also has an effect on the services themselves: one
// marked for deletion stays until its last handle is closed.
struct ScCloser {
    void operator()(SC_HANDLE__* handle) const { CloseServiceHandle(handle); }
};
using ScHandle = std::unique_ptr<SC_HANDLE__, ScCloser>;

// A world with two servers holding the test service and an administration machine on which
// this process runs.
class Services : public ::testing::Test {
protected:
    void SetUp() override {
        m_world.emplace();
        m_world->Builder()
            .Site("East")
            .Server("EXSRV1", "East")
            .Server("EXSRV2", "East")
            .Workstation("ADMIN1")
            .Account({"ExchSvc", "service", "Exchange Service Account"})
            .Account({"Administrator", "admin", "Administrator"})
            .DefaultMachine("ADMIN1")
            .DefaultAccount("ADMIN1", "ACME\\Administrator");
        // The service program is expected beside the test program. Going through /proc/self/exe
        // finds it whatever the working directory is.
        auto program =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "service_test_service";
        for (const char* machine : {"EXSRV1", "EXSRV2"}) {
            auto host = World::Current().Read([&](Db& db) {
                return vl::world::HostPathOnMachine(db, machine, kLocalServicePath);
            });
            ASSERT_TRUE(host);
            // copy_file doesn't create folders, so the parent must exist first.
            std::filesystem::create_directories(host->parent_path());
            std::filesystem::copy_file(program, *host);
        }
    }

    // Service processes outlive this process unless they are ended here.
    void TearDown() override {
        // Empty when SetUp failed early or when a test has removed the world itself; then there is
        // no list of services to read.
        if (!m_world)
            return;
        // The pids are read from the world, so this must come before the reset. A stopped service
        // has pid 0, and the check for it matters: kill with pid 0 would signal this test's own
        // process group.
        for (const char* machine : {"EXSRV1", "EXSRV2", "ADMIN1"})
            for (const auto& service : vl::win32::ListServices(machine))
                if (service.pid > 0)
                    kill(service.pid, SIGKILL);
        m_world.reset();
    }

    static ScHandle Manager(const char* machine = "\\\\EXSRV1") {
        return ScHandle(OpenSCManager(machine, SERVICES_ACTIVE_DATABASE, SC_MANAGER_ALL_ACCESS));
    }

    // The name also serves as the display name. Dependencies are a run of zero-terminated names
    // closed by an empty one. The account must exist when the service is created, but the password
    // is tried only at the start, so a wrong one doesn't make this fail.
    static ScHandle Create(SC_HANDLE manager, const char* name, const char* dependencies = nullptr,
                           const char* account = "ACME\\ExchSvc", const char* password = "service",
                           const char* path = kServicePath,
                           DWORD startType = SERVICE_DEMAND_START) {
        return ScHandle(CreateService(manager, name, name, SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, startType, SERVICE_ERROR_NORMAL,
                                      path, nullptr, nullptr, dependencies, account, password));
    }

    // The arguments go to the service's main function, after the service name, and not to the
    // process's command line. Without any, a count of 0 and a null pointer are passed.
    static bool Start(SC_HANDLE service, std::vector<const char*> arguments = {}) {
        return StartService(service, static_cast<DWORD>(arguments.size()),
                            arguments.empty() ? nullptr : arguments.data());
    }

    // Waits (bounded) until the service reports the state; the last status read.
    static SERVICE_STATUS WaitForState(SC_HANDLE service, DWORD state) {
        SERVICE_STATUS status{};
        // 2000 rounds of 10 ms give about 20 seconds. Running out of them is recorded as a failure
        // below, but the last status is still returned, so a caller that depends on the state must
        // check it. The handle needs the right to query the status.
        for (int i = 0; i < 2000; ++i) {
            EXPECT_TRUE(QueryServiceStatus(service, &status)) << GetLastError();
            if (status.dwCurrentState == state)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(status.dwCurrentState, state);
        return status;
    }

    static bool StartAndWait(SC_HANDLE service, std::vector<const char*> arguments = {}) {
        // A refused start returns at once, before any other call can replace the last error that
        // callers print.
        if (!Start(service, std::move(arguments)))
            return false;
        return WaitForState(service, SERVICE_RUNNING).dwCurrentState == SERVICE_RUNNING;
    }

    // Gives the error when the control is refused, or 0 once it was taken and the wait is over. A
    // service that takes the control but doesn't stop in time also gives 0, with the failure
    // recorded by WaitForState.
    static DWORD Stop(SC_HANDLE service) {
        SERVICE_STATUS status{};
        if (!ControlService(service, SERVICE_CONTROL_STOP, &status))
            return GetLastError();
        WaitForState(service, SERVICE_STOPPED);
        return 0;
    }

    // The folder is shared with the service processes. They write "report-" files that the tests
    // read, and a test writes a "release-" file to let a waiting service go on, such as
    // release-Slow.txt.
    std::filesystem::path WorldFile(const std::string& prefix, const std::string& name) const {
        return World::Current().Folder() / (prefix + name + ".txt");
    }
    // A file that doesn't exist yet reads as empty text, so this can be polled from the moment of
    // the start.
    std::string Report(const std::string& name) const {
        std::ifstream file(WorldFile("report-", name));
        return std::string((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    }
    // Waits (bounded) until the service's report holds the line.
    bool Reported(const std::string& name, const std::string& line) const {
        // The line must be followed by its newline. That skips a line still being written and
        // keeps "control 1" from matching "control 130".
        for (int i = 0; i < 2000; ++i) {
            if (Report(name).find(line + "\n") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::optional<vl::world::TemporaryWorld> m_world;
};

TEST_F(Services, AStartedServiceIsAProcessOnItsMachineAsItsAccountThatOutlivesTheHandles) {
    {
        // Both handles close at the end of this block, so everything checked after it shows that
        // the service runs on without them.
        auto manager = Manager();
        ASSERT_TRUE(manager);
        auto service = Create(manager.get(), "TestSvc");
        ASSERT_TRUE(service) << GetLastError();
        ASSERT_TRUE(StartAndWait(service.get(), {"alpha", "beta gamma"})) << GetLastError();
    }
    auto info = vl::win32::FindService("EXSRV1", "TestSvc");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status.dwCurrentState, SERVICE_RUNNING);
    EXPECT_GT(info->pid, 0);
    EXPECT_NE(info->pid, getpid());
    // Signal 0 sends nothing; it only tests that the process exists.
    EXPECT_EQ(kill(info->pid, 0), 0);
    EXPECT_TRUE(Reported("TestSvc", "main TestSvc|alpha|beta gamma"));
    EXPECT_TRUE(Reported("TestSvc", "machine EXSRV1"));
    EXPECT_TRUE(Reported("TestSvc", "user ACME\\ExchSvc"));

    auto manager = Manager();
    // Opened in lower case: service names are matched regardless of case.
    ScHandle service(OpenService(manager.get(), "testsvc", SERVICE_ALL_ACCESS));
    ASSERT_TRUE(service) << GetLastError();
    EXPECT_EQ(Stop(service.get()), 0u);
    SERVICE_STATUS status{};
    ASSERT_TRUE(QueryServiceStatus(service.get(), &status));
    EXPECT_EQ(status.dwWin32ExitCode, 0u);
    // 1 is the value of SERVICE_CONTROL_STOP.
    EXPECT_TRUE(Reported("TestSvc", "control 1"));
}

TEST_F(Services, AServiceReportsEventsOnItsMachineAsItsAccount) {
    auto manager = Manager();
    auto service = Create(manager.get(), "Talker");
    ASSERT_TRUE(StartAndWait(service.get(), {"event"})) << GetLastError();
    // The log is read once, without polling, so this relies on the service writing its event
    // before it reports that it is running.
    auto entries = vl::win32::ReadEventLog("EXSRV1");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].source, "Talker");
    EXPECT_EQ(entries[0].eventId, 1u);
    EXPECT_EQ(entries[0].account, "ACME\\ExchSvc");
    EXPECT_EQ(entries[0].strings, std::vector<std::string>{"ACME\\ExchSvc"});
    // The machine this test runs on stays without entries: the event belongs to the machine of the
    // service process.
    EXPECT_TRUE(vl::win32::ReadEventLog("ADMIN1").empty());
    EXPECT_EQ(Stop(service.get()), 0u);
}

TEST_F(Services, CheckpointsShowWhileStartPendingAndNoControlIsAccepted) {
    auto manager = Manager();
    auto service = Create(manager.get(), "Slow");
    // "hold" keeps the service in its pending start until the release file appears, so the checks
    // below don't race with it. Plain Start is used because waiting for the running state would
    // use up its whole limit.
    ASSERT_TRUE(Start(service.get(), {"hold"})) << GetLastError();
    SERVICE_STATUS status = WaitForState(service.get(), SERVICE_START_PENDING);
    // The service is start pending before it has reported its first checkpoint, so reaching the
    // state isn't enough and the count is polled for as well.
    for (int i = 0; i < 2000 && status.dwCheckPoint == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QueryServiceStatus(service.get(), &status);
    }
    EXPECT_EQ(status.dwCurrentState, SERVICE_START_PENDING);
    EXPECT_EQ(status.dwCheckPoint, 1u);
    EXPECT_EQ(status.dwWaitHint, 3000u);
    // Even the interrogate control, which a running service takes without declaring it, is refused
    // during the start.
    for (DWORD control : {SERVICE_CONTROL_STOP, SERVICE_CONTROL_INTERROGATE}) {
        EXPECT_FALSE(ControlService(service.get(), control, &status));
        EXPECT_EQ(GetLastError(), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    }
    // A pending start already counts as running for a second start.
    EXPECT_FALSE(Start(service.get()));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);

    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the wait begins.
    std::ofstream(WorldFile("release-", "Slow")) << "go";
    status = WaitForState(service.get(), SERVICE_RUNNING);
    EXPECT_EQ(status.dwCheckPoint, 0u);
    EXPECT_EQ(status.dwControlsAccepted, SERVICE_ACCEPT_STOP);
    EXPECT_EQ(Stop(service.get()), 0u);
}

TEST_F(Services, OnlyControlsTheServiceAcceptsAreDelivered) {
    auto manager = Manager();
    auto plain = Create(manager.get(), "Plain");
    auto pausable = Create(manager.get(), "Pausable");
    ASSERT_TRUE(Start(plain.get()));
    ASSERT_TRUE(Start(pausable.get(), {"pause"}));
    WaitForState(plain.get(), SERVICE_RUNNING);
    WaitForState(pausable.get(), SERVICE_RUNNING);

    // The order of the rows matters: the pausable service is paused, asked for its state while
    // paused, then continued. The status is checked in refused cases too, because a refusal still
    // fills in the current state. Control 130 lies in the range from 128 to 255 that is left to
    // services, and needs no accept flag.
    struct Case {
        SC_HANDLE service;
        const char* name;
        DWORD control;
        DWORD error;       // 0: delivered
        DWORD stateAfter;  // as the answer reports it
    } cases[] = {
        {plain.get(), "Plain", SERVICE_CONTROL_INTERROGATE, 0, SERVICE_RUNNING},
        {plain.get(), "Plain", SERVICE_CONTROL_PAUSE, ERROR_INVALID_SERVICE_CONTROL,
         SERVICE_RUNNING},
        {plain.get(), "Plain", SERVICE_CONTROL_CONTINUE, ERROR_INVALID_SERVICE_CONTROL,
         SERVICE_RUNNING},
        {plain.get(), "Plain", 130, 0, SERVICE_RUNNING},
        {pausable.get(), "Pausable", SERVICE_CONTROL_PAUSE, 0, SERVICE_PAUSED},
        {pausable.get(), "Pausable", SERVICE_CONTROL_INTERROGATE, 0, SERVICE_PAUSED},
        {pausable.get(), "Pausable", SERVICE_CONTROL_CONTINUE, 0, SERVICE_RUNNING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " control " + std::to_string(c.control));
        SERVICE_STATUS status{};
        SetLastError(0);
        EXPECT_EQ(ControlService(c.service, c.control, &status), c.error == 0 ? TRUE : FALSE);
        if (c.error != 0) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        EXPECT_EQ(status.dwCurrentState, c.stateAfter);
    }
    // Control 4 is interrogate and 2 is pause. The refused pause is looked for only after the
    // later 130 has been reported, so it can't just be late.
    EXPECT_TRUE(Reported("Plain", "control 4"));
    EXPECT_TRUE(Reported("Plain", "control 130"));
    EXPECT_EQ(Report("Plain").find("control 2"), std::string::npos);

    // Only the system sends the shutdown control, and only to a service that accepts it.
    SERVICE_STATUS status{};
    // ControlService refuses this control whatever the service accepts. SendServiceControl, which
    // acts for the system, gets further and fails because this service doesn't accept it.
    EXPECT_FALSE(ControlService(plain.get(), SERVICE_CONTROL_SHUTDOWN, &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(vl::win32::SendServiceControl("EXSRV1", "Plain", SERVICE_CONTROL_SHUTDOWN),
              ERROR_INVALID_SERVICE_CONTROL);

    EXPECT_EQ(Stop(plain.get()), 0u);
    // With the process gone nothing can be delivered, but the answer still carries the stopped
    // state.
    EXPECT_FALSE(ControlService(plain.get(), SERVICE_CONTROL_INTERROGATE, &status));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
}

TEST_F(Services, TheSystemShutdownReachesAServiceThatAcceptsIt) {
    auto manager = Manager();
    auto service = Create(manager.get(), "Careful");
    ASSERT_TRUE(StartAndWait(service.get(), {"shutdown"})) << GetLastError();
    // The "shutdown" argument makes the service accept this control, and it then stops without a
    // separate stop control. The control is reported as 5.
    EXPECT_EQ(vl::win32::SendServiceControl("EXSRV1", "Careful", SERVICE_CONTROL_SHUTDOWN), 0u);
    WaitForState(service.get(), SERVICE_STOPPED);
    EXPECT_TRUE(Reported("Careful", "control 5"));
}

TEST_F(Services, ADeletedServiceStaysUntilStoppedAndItsLastHandleIsClosed) {
    auto manager = Manager();
    auto service = Create(manager.get(), "Doomed");
    ASSERT_TRUE(StartAndWait(service.get())) << GetLastError();

    // Deleting a running service only marks it. While marked it can be found and opened and it
    // goes on running, but it can't be deleted again, and its name can't be reused.
    ASSERT_TRUE(DeleteService(service.get())) << GetLastError();
    EXPECT_FALSE(DeleteService(service.get()));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_FALSE(Create(manager.get(), "Doomed"));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    auto info = vl::win32::FindService("EXSRV1", "Doomed");
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->deletePending);
    EXPECT_EQ(info->status.dwCurrentState, SERVICE_RUNNING);

    // The right to query the status is enough: any open handle to the service holds the record,
    // whatever access it has.
    ScHandle second(OpenService(manager.get(), "Doomed", SERVICE_QUERY_STATUS));
    ASSERT_TRUE(second);
    // Stopped with one of two handles open, then that handle closed, then the other. Only after
    // the last step is the record gone and the name free. The manager's handle stays open
    // throughout and doesn't count.
    EXPECT_EQ(Stop(service.get()), 0u);
    service.reset();
    EXPECT_TRUE(vl::win32::FindService("EXSRV1", "Doomed"));  // still held by the second handle
    second.reset();

    EXPECT_FALSE(OpenService(manager.get(), "Doomed", SERVICE_ALL_ACCESS));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_TRUE(Create(manager.get(), "Doomed"));
}

TEST_F(Services, DeletingAStoppedServiceRemovesItWhenItsHandleCloses) {
    auto manager = Manager();
    auto service = Create(manager.get(), "Brief");
    ASSERT_TRUE(DeleteService(service.get()));
    // The service never ran, so closing its one handle is all the deletion waits for.
    service.reset();
    EXPECT_FALSE(vl::win32::FindService("EXSRV1", "Brief"));
}

TEST_F(Services, CreatingAServiceWithAnExistingNameFails) {
    auto manager = Manager();
    // The returned handle is a temporary and closes at once; the record stays, since only a
    // deletion removes it. The second attempt differs in case and still collides.
    ASSERT_TRUE(Create(manager.get(), "Twice"));
    EXPECT_FALSE(Create(manager.get(), "TWICE"));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_EXISTS);
    // Another machine has services of its own.
    auto other = Manager("EXSRV2");
    EXPECT_TRUE(
        Create(other.get(), "Twice", nullptr, "ACME\\ExchSvc", "service", kLocalServicePath));
}

TEST_F(Services, TheServiceProgramStartedDirectlyCannotConnect) {
    // Starts the program as an ordinary process, with no start request for it to answer. Its
    // attempt to connect to the service manager fails with 1063, which it prints.
    vl::world::SpawnRequest request;
    request.hostProgram = World::Current().Read(
        [](Db& db) { return *vl::world::HostPathOnMachine(db, "EXSRV1", kLocalServicePath); });
    request.program = kLocalServicePath;
    request.machine = "EXSRV1";
    request.account = "ACME\\ExchSvc";
    request.outputFile = m_world->Folder() / "direct.out";
    auto spawned = vl::world::SpawnProgram(request);
    int status = 0;
    // The output is read only after the process has ended, so the text is complete.
    waitpid(spawned.pid, &status, 0);
    std::ifstream output(*request.outputFile);
    std::string text((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "dispatcher failed 1063\n");
}

TEST_F(Services, DependenciesMustRunFirstAndKeepRunningWhileTheirDependentsRun) {
    auto manager = Manager();
    auto base = Create(manager.get(), "Base");
    // The literal spells out two zeros, the end of the name and the end of the list. The name is
    // stored as written, in lower case, but still leads to "Base".
    auto dependent = Create(manager.get(), "Dependent", "base\0\0");
    ASSERT_TRUE(base && dependent);
    auto info = vl::win32::FindService("EXSRV1", "Dependent");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->dependencies, std::vector<std::string>{"base"});

    // Starting the dependent doesn't start what it needs; it is refused until the base service
    // runs.
    EXPECT_FALSE(Start(dependent.get()));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DEPENDENCY_FAIL);
    ASSERT_TRUE(StartAndWait(base.get())) << GetLastError();
    ASSERT_TRUE(StartAndWait(dependent.get())) << GetLastError();

    SERVICE_STATUS status{};
    EXPECT_FALSE(ControlService(base.get(), SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_DEPENDENT_SERVICES_RUNNING);
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
    // The reverse order of the starts: the base service can't be stopped before its dependent.
    EXPECT_EQ(Stop(dependent.get()), 0u);
    EXPECT_EQ(Stop(base.get()), 0u);
}

TEST_F(Services, AServiceCanDependOnAServiceOfTheSystem) {
    ASSERT_EQ(vl::win32::AddSystemService("EXSRV1", "MSExchangeIS", "Information Store",
                                          "ACME\\ExchSvc", true),
              0u);
    auto manager = Manager();
    auto service = Create(manager.get(), "Agent", "MSExchangeIS\0\0");
    // The system service needs no start of its own here: as added, it already satisfies the
    // dependency.
    ASSERT_TRUE(StartAndWait(service.get())) << GetLastError();
    // The dependency rules hold on this route as well, which gives its error as the return value
    // and not as the last error. Once the agent has stopped, the same call succeeds, and the agent
    // then can't start until the system service runs again.
    EXPECT_EQ(vl::win32::StopServiceOn("EXSRV1", "MSExchangeIS", 1000),
              ERROR_DEPENDENT_SERVICES_RUNNING);
    EXPECT_EQ(Stop(service.get()), 0u);
    EXPECT_EQ(vl::win32::StopServiceOn("EXSRV1", "MSExchangeIS", 1000), 0u);
    EXPECT_FALSE(Start(service.get()));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DEPENDENCY_FAIL);
    EXPECT_EQ(vl::win32::StartServiceOn("EXSRV1", "MSExchangeIS"), 0u);
    EXPECT_EQ(vl::win32::FindService("EXSRV1", "MSExchangeIS")->status.dwCurrentState,
              SERVICE_RUNNING);
}

TEST_F(Services, TheServiceAccountMustLogOnWhenTheServiceStarts) {
    // Creation checks that the account exists and is written in full, so a bare "ExchSvc" is
    // refused there while ".\\ExchSvc" is accepted. The password is checked at the start and its
    // case counts: "Service" fails where "service" works. Whatever the spelling of the account,
    // the process sees it in its stored form.
    struct Case {
        const char* account;
        const char* password;
        DWORD createError;
        DWORD startError;
        const char* user;  // the process's account when it starts
    } cases[] = {
        {"ACME\\ExchSvc", "service", 0, 0, "ACME\\ExchSvc"},
        {".\\ExchSvc", "service", 0, 0, "ACME\\ExchSvc"},
        {"acme\\exchsvc", "service", 0, 0, "ACME\\ExchSvc"},
        {"LocalSystem", nullptr, 0, 0, "NT AUTHORITY\\SYSTEM"},
        {"ACME\\ExchSvc", "Service", 0, ERROR_SERVICE_LOGON_FAILED, nullptr},
        {"ACME\\ExchSvc", nullptr, 0, ERROR_SERVICE_LOGON_FAILED, nullptr},
        {"ACME\\Nobody", "service", ERROR_INVALID_SERVICE_ACCOUNT, 0, nullptr},
        {"ExchSvc", "service", ERROR_INVALID_SERVICE_ACCOUNT, 0, nullptr},
    };
    auto manager = Manager();
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.account) + " / " + (c.password ? c.password : "(none)"));
        // Records stay in the world from one case to the next, so each case needs a name of its
        // own, Logon0, Logon1 and so on.
        std::string name = "Logon" + std::to_string(index++);
        auto service = Create(manager.get(), name.c_str(), nullptr, c.account, c.password);
        if (c.createError != 0) {
            EXPECT_FALSE(service);
            EXPECT_EQ(GetLastError(), c.createError);
            continue;
        }
        ASSERT_TRUE(service);
        if (c.startError != 0) {
            EXPECT_FALSE(Start(service.get()));
            EXPECT_EQ(GetLastError(), c.startError);
            SERVICE_STATUS status{};
            QueryServiceStatus(service.get(), &status);
            // A refused logon leaves the service stopped, not in a pending start.
            EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
            continue;
        }
        ASSERT_TRUE(StartAndWait(service.get())) << GetLastError();
        EXPECT_TRUE(Reported(name, std::string("user ") + c.user));
        EXPECT_EQ(Stop(service.get()), 0u);
    }
}

TEST_F(Services, APasswordChangedAfterInstallationFailsTheLogon) {
    auto manager = Manager();
    auto service = Create(manager.get(), "Stale");
    // The service keeps what it was given at creation, so a later change of the account's password
    // makes the next start fail.
    World::Current().Write(
        [](Db& db) { vl::world::SetAccountPassword(db, "ACME", "ExchSvc", "changed"); });
    EXPECT_FALSE(Start(service.get()));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_LOGON_FAILED);
    // The password itself is not kept anywhere in the record.
    auto stored = World::Current().Read([](Db& db) {
        auto row = db.Query("SELECT * FROM services");
        std::string all;
        while (row.Step())
            for (int i = 0; i < 27; ++i)
                if (!row.IsNull(i)) {
                    auto bytes = row.Bytes(i);
                    all.append(bytes.begin(), bytes.end());
                }
        return all;
    });
    // "service" is the password that Create passes by default. The search minds case, and the
    // name, account and path used here don't contain the word; one that did would fail this check
    // without any password being stored.
    EXPECT_EQ(stored.find("service"), std::string::npos);
}

TEST_F(Services, AKilledServiceProcessReadsAsStoppedAndCanStartAgain) {
    auto manager = Manager();
    auto service = Create(manager.get(), "Fragile");
    ASSERT_TRUE(StartAndWait(service.get())) << GetLastError();
    auto info = vl::win32::FindService("EXSRV1", "Fragile");
    ASSERT_TRUE(info && info->pid > 0);
    // The start time goes with the pid, so that another process given the same pid later isn't
    // taken for this one.
    std::int64_t ticks = vl::world::ProcessStartTicks(info->pid);
    // SIGKILL can't be handled, so the service has no chance to report that it stopped. The state
    // found below must come from noticing that the process is gone.
    kill(info->pid, SIGKILL);
    // Only the host is waited for: the first look after the process has ended sees it stopped.
    for (int i = 0; i < 2000 && vl::world::IsProcessAlive(info->pid, ticks); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(vl::world::IsProcessAlive(info->pid, ticks));
    auto listed = vl::win32::FindService("EXSRV1", "Fragile");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(listed->pid, 0);
    SERVICE_STATUS status{};
    ASSERT_TRUE(QueryServiceStatus(service.get(), &status)) << GetLastError();
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    // The service left no exit code of its own, so this one stands for a process that ended
    // without reporting.
    EXPECT_EQ(status.dwWin32ExitCode, ERROR_PROCESS_ABORTED);
    EXPECT_FALSE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
    // The handle opened before the kill still works for a new start.
    ASSERT_TRUE(StartAndWait(service.get())) << GetLastError();
    EXPECT_EQ(Stop(service.get()), 0u);
}

TEST_F(Services, AServiceProcessEndsWhenItsWorldIsRemoved) {
    auto manager = Manager();
    auto service = Create(manager.get(), "Orphan");
    ASSERT_TRUE(StartAndWait(service.get()));
    auto info = vl::win32::FindService("EXSRV1", "Orphan");
    ASSERT_TRUE(info && info->pid > 0);
    std::int64_t ticks = vl::world::ProcessStartTicks(info->pid);
    // The handles are closed while their world still exists, and before its removal, which is the
    // only thing here that makes the process end.
    service.reset();
    manager.reset();
    m_world.reset();
    bool alive = true;
    for (int i = 0; i < 1000 && alive; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        alive = vl::world::IsProcessAlive(info->pid, ticks);
    }
    EXPECT_FALSE(alive);
    // TearDown returns early once the world is gone, so a process that has survived the wait of
    // about 10 seconds must be ended here.
    if (alive)
        kill(info->pid, SIGKILL);
}

TEST_F(Services, ExitCodesReportedAtTheEndShowInTheStatus) {
    auto manager = Manager();
    auto failing = Create(manager.get(), "Failing");
    auto specific = Create(manager.get(), "Specific");
    // Waits for the stopped state and not for running, because this service ends with its error
    // during or soon after its start.
    ASSERT_TRUE(Start(failing.get(), {"fail=1064"}));
    SERVICE_STATUS status = WaitForState(failing.get(), SERVICE_STOPPED);
    EXPECT_EQ(status.dwWin32ExitCode, 1064u);

    ASSERT_TRUE(StartAndWait(specific.get(), {"specific=42"})) << GetLastError();
    EXPECT_EQ(Stop(specific.get()), 0u);
    QueryServiceStatus(specific.get(), &status);
    // This code only says that the service has a code of its own; the 42 it was told to give is in
    // the second field, and the description shows that one.
    EXPECT_EQ(status.dwWin32ExitCode, ERROR_SERVICE_SPECIFIC_ERROR);
    EXPECT_EQ(status.dwServiceSpecificExitCode, 42u);
    auto text = vl::win32::DescribeService(*vl::win32::FindService("EXSRV1", "Specific"));
    EXPECT_NE(text.find("STOPPED"), std::string::npos) << text;
    EXPECT_NE(text.find("service code 42"), std::string::npos) << text;
}

TEST_F(Services, StartRefusals) {
    // All three are created without complaint: neither the start type nor the path is checked
    // until the start. The last two differ in what is missing, the file on a share that exists or
    // the share itself.
    auto manager = Manager();
    auto disabled = Create(manager.get(), "Off", nullptr, "ACME\\ExchSvc", "service", kServicePath,
                           SERVICE_DISABLED);
    auto missing = Create(manager.get(), "Missing", nullptr, "ACME\\ExchSvc", "service",
                          "\\\\EXSRV1\\ADD-INS\\TEST\\NOSUCH.EXE");
    auto noShare = Create(manager.get(), "NoShare", nullptr, "ACME\\ExchSvc", "service",
                          "\\\\EXSRV1\\NOSHARE\\SVCTEST.EXE");
    struct Case {
        SC_HANDLE service;
        DWORD error;
    } cases[] = {
        {disabled.get(), ERROR_SERVICE_DISABLED},
        {missing.get(), ERROR_FILE_NOT_FOUND},
        {noShare.get(), ERROR_BAD_NET_NAME},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Start(c.service));
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(Services, TheImagePathCanCarryArgumentsForTheProcess) {
    auto manager = Manager();
    // The quotes mark where the program's path ends and hold "second arg" together; neither pair
    // reaches the process. These words belong to the process's command line, apart from those
    // given to StartService.
    std::string path = std::string("\"") + kServicePath + "\" -first \"second arg\"";
    auto service = Create(manager.get(), "Args", nullptr, "ACME\\ExchSvc", "service", path.c_str());
    ASSERT_TRUE(StartAndWait(service.get())) << GetLastError();
    EXPECT_TRUE(Reported("Args", "process -first second arg"));
    EXPECT_EQ(Stop(service.get()), 0u);
}

TEST_F(Services, ManagersOfOtherMachinesAndUnreachableOnes) {
    // A server is found with or without the leading backslashes and in either case.
    for (const char* name : {"EXSRV2", "\\\\exsrv2"}) {
        auto manager = Manager(name);
        ASSERT_TRUE(manager) << name;
    }
    auto manager = Manager("EXSRV2");
    auto service =
        Create(manager.get(), "Remote", nullptr, "ACME\\ExchSvc", "service", kLocalServicePath);
    ASSERT_TRUE(StartAndWait(service.get())) << GetLastError();
    EXPECT_TRUE(Reported("Remote", "machine EXSRV2"));
    EXPECT_TRUE(vl::win32::FindService("EXSRV2", "Remote"));
    EXPECT_FALSE(vl::win32::FindService("EXSRV1", "Remote"));
    // The local machine's manager, by a null name.
    ScHandle local(OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    ASSERT_TRUE(local);
    EXPECT_FALSE(OpenService(local.get(), "Remote", SERVICE_ALL_ACCESS));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_EQ(Stop(service.get()), 0u);

    // Added only after the remote service has been stopped, since from here on EXSRV2 can't be
    // reached. The rule for EXSRV1 fails just the opening of its manager. NOSUCH needs no rule: an
    // unknown machine gives the same code as an unreachable one.
    World::Current().Write([](Db& db) {
        vl::world::AddFaultRule(db, {0, "EXSRV2", "Reach", std::nullopt,
                                     vl::world::FaultWhen::Always, 1, ERROR_BAD_NETPATH});
        vl::world::AddFaultRule(db, {0, "EXSRV1", "OpenSCManager", std::nullopt,
                                     vl::world::FaultWhen::Always, 1, ERROR_ACCESS_DENIED});
    });
    struct Case {
        const char* machine;
        DWORD error;
    } cases[] = {
        {"\\\\EXSRV2", ERROR_BAD_NETPATH},
        {"\\\\NOSUCH", ERROR_BAD_NETPATH},
        {"EXSRV1", ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Manager(c.machine)) << c.machine;
        EXPECT_EQ(GetLastError(), c.error) << c.machine;
    }
}

TEST_F(Services, HandlesAllowOnlyTheAccessTheyWereOpenedWith) {
    // Generic read lets the manager open services but not create them; adding generic write allows
    // that.
    ScHandle reader(OpenSCManager("EXSRV1", nullptr, GENERIC_READ));
    ASSERT_TRUE(reader);
    EXPECT_FALSE(Create(reader.get(), "Denied"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ScHandle writer(OpenSCManager("EXSRV1", nullptr, GENERIC_READ | GENERIC_WRITE));
    ASSERT_TRUE(Create(writer.get(), "Allowed"));

    // The rights of a service handle are those asked for here, not those of the manager it came
    // from. This one can read the status, and each call that needs another right is refused.
    ScHandle query(OpenService(reader.get(), "Allowed", SERVICE_QUERY_STATUS));
    ASSERT_TRUE(query);
    SERVICE_STATUS status{};
    EXPECT_TRUE(QueryServiceStatus(query.get(), &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(status.dwServiceType, SERVICE_WIN32_OWN_PROCESS);
    EXPECT_FALSE(Start(query.get()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(ControlService(query.get(), SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteService(query.get()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // The rights don't include one another: a handle that may start the service can't read its
    // status.
    ScHandle starter(OpenService(reader.get(), "Allowed", SERVICE_START));
    EXPECT_FALSE(QueryServiceStatus(starter.get(), &status));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The delete right alone is enough to delete.
    ScHandle deleter(OpenService(reader.get(), "Allowed", DELETE));
    EXPECT_TRUE(DeleteService(deleter.get()));
}

TEST_F(Services, TheConfigurationIsReadIntoABufferOfTheSizeItAsksFor) {
    auto manager = Manager("EXSRV2");
    ASSERT_TRUE(Create(manager.get(), "Base"));
    ASSERT_TRUE(Create(manager.get(), "Other"));
    // The literal's own terminator supplies the empty name that closes the list.
    ASSERT_TRUE(Create(manager.get(), "Configured", "Base\0Other\0", "ACME\\ExchSvc", "service",
                       kLocalServicePath, SERVICE_AUTO_START));

    ScHandle reader(OpenSCManager("\\\\EXSRV2", nullptr, SC_MANAGER_CONNECT));
    ASSERT_TRUE(reader) << GetLastError();
    ScHandle service(OpenService(reader.get(), "Configured", SERVICE_QUERY_CONFIG));
    ASSERT_TRUE(service) << GetLastError();
    DWORD needed = 0;
    // The first call passes no buffer and is meant to fail; it returns the size needed for the
    // structure and its strings together.
    EXPECT_FALSE(QueryServiceConfig(service.get(), nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_GT(needed, sizeof(QUERY_SERVICE_CONFIG));
    // Eight-byte elements align the buffer for the pointers in the structure. The division rounds
    // down, so one more is added: 150 bytes would give 18 + 1 elements, or 152 bytes.
    std::vector<std::uint64_t> storage(needed / sizeof(std::uint64_t) + 1);
    auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIG>(storage.data());
    DWORD again = 0;
    // One byte short is refused and the same size is reported again, so the size given is exact
    // and not an estimate.
    EXPECT_FALSE(QueryServiceConfig(service.get(), config, needed - 1, &again));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(again, needed);
    ASSERT_TRUE(QueryServiceConfig(service.get(), config, needed, &again)) << GetLastError();
    EXPECT_STREQ(config->lpServiceStartName, "ACME\\ExchSvc");
    EXPECT_STREQ(config->lpDisplayName, "Configured");
    EXPECT_STREQ(config->lpBinaryPathName, kLocalServicePath);
    EXPECT_STREQ(config->lpLoadOrderGroup, "");
    // The list holds zeros, so both strings are built with a length: 5 bytes for "Base", 6 for
    // "Other" and 1 for the end of the list make 12.
    EXPECT_EQ(std::string(config->lpDependencies, 12), std::string("Base\0Other\0\0", 12));
    EXPECT_EQ(config->dwStartType, SERVICE_AUTO_START);
    EXPECT_EQ(config->dwServiceType, SERVICE_WIN32_OWN_PROCESS);
    // The display name is the last string in the buffer, so its terminator must be the last byte
    // of the size asked for. A change in the order of the strings would break this check.
    auto* end = reinterpret_cast<const char*>(config) + needed;
    EXPECT_EQ(config->lpDisplayName + std::strlen(config->lpDisplayName) + 1, end)
        << "the strings fill the size asked for exactly";

    ScHandle statusOnly(OpenService(reader.get(), "Configured", SERVICE_QUERY_STATUS));
    // Reading the status and reading the configuration are separate rights.
    EXPECT_FALSE(QueryServiceConfig(statusOnly.get(), config, needed, &again));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The pointer for the size is required even when the buffer is large enough.
    EXPECT_FALSE(QueryServiceConfig(service.get(), config, needed, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The rule names this one call and this one service. The call repeated below is the one that
    // worked before, so only the rule can make it fail.
    World::Current().Write([](Db& db) {
        vl::world::AddFaultRule(db, {0, "EXSRV2", "QueryServiceConfig", "Configured",
                                     vl::world::FaultWhen::Always, 1, ERROR_ACCESS_DENIED});
    });
    EXPECT_FALSE(QueryServiceConfig(service.get(), config, needed, &again));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(Services, HandlesOfTheWrongKindOrClosedAreInvalid) {
    auto manager = Manager();
    auto service = Create(manager.get(), "Kinds");
    SERVICE_STATUS status{};
    // Manager and service handles share one type, so the compiler can't tell them apart; the kind
    // is checked when the call is made.
    EXPECT_FALSE(QueryServiceStatus(reinterpret_cast<SC_HANDLE>(manager.get()), &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(OpenService(service.get(), "Kinds", SERVICE_ALL_ACCESS));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Released from its owner so that the test alone decides when it is closed. Otherwise the
    // owner would close it once more at the end of the scope.
    SC_HANDLE raw = service.release();
    EXPECT_TRUE(CloseServiceHandle(raw));
    EXPECT_FALSE(CloseServiceHandle(raw));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Services, TheWorldToolStartsStopsAndDescribesServices) {
    auto manager = Manager();
    ASSERT_TRUE(Create(manager.get(), "Tool"));
    EXPECT_EQ(vl::win32::StartServiceOn("EXSRV1", "Tool", {"x"}), 0u);
    // A start is refused as soon as the first one has been accepted, whether or not the service
    // has reached its running state.
    EXPECT_EQ(vl::win32::StartServiceOn("EXSRV1", "Tool"), ERROR_SERVICE_ALREADY_RUNNING);
    EXPECT_TRUE(Reported("Tool", "main Tool|x"));
    auto list = vl::win32::ListServices("EXSRV1");
    // Each test has a world of its own, so services of other tests can't appear in this list.
    ASSERT_EQ(list.size(), 1u);
    auto text = vl::win32::DescribeService(list.front());
    EXPECT_NE(text.find("Tool"), std::string::npos) << text;
    // StartServiceOn was not followed by a wait for the running state, and the report line only
    // shows that the service's main function was entered, so both states are possible here.
    EXPECT_TRUE(text.find("RUNNING") != std::string::npos ||
                text.find("START_PENDING") != std::string::npos)
        << text;
    // The state is read just once on the next line, so this call may return 0 only after the
    // service has stopped, not when the control has merely been sent.
    EXPECT_EQ(vl::win32::StopServiceOn("EXSRV1", "Tool", 20000), 0u);
    EXPECT_EQ(vl::win32::FindService("EXSRV1", "Tool")->status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(vl::win32::StopServiceOn("EXSRV1", "Tool", 20000), ERROR_SERVICE_NOT_ACTIVE);
    EXPECT_EQ(vl::win32::StopServiceOn("EXSRV1", "Nothing", 20000), ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_STREQ(vl::win32::ServiceStateName(SERVICE_STOP_PENDING), "STOP_PENDING");
}

}  // namespace
