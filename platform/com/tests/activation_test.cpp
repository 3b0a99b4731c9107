// Local servers started through the registry as real processes: activation, calls both ways,
// references and identity across the boundary, and the ends of processes.
#include "test_service.h"

#include "com/ptr.h"
#include "com/ref_counted.h"
#include "win32/errors.h"
#include "win32/registry.h"
#include "world/builder.h"
#include "world/paths.h"
#include "world/programs.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vl::com::Ptr;
using Clock = std::chrono::steady_clock;

// The path as programs inside the world see it. SetUp links the real binary at the matching host
// path, and RegisterServer writes this string as the command to start.
constexpr const char* kProgram = "C:\\TOOLS\\COMSRV.EXE";

// Looks beside the running test binary by following /proc/self/exe, so the result does not depend
// on the current directory.
fs::path TestServerBinary() {
    return fs::read_symlink("/proc/self/exe").parent_path() / "com_test_server";
}

// An object of the test's own process for the server to call. Without a service it echoes the
// value; with one it calls the server again from inside the server's own call.
class Callback : public vl::com::RefCounted<ITestCallback> {
public:
    // Answers with the server's double of the value, asked while the server waits for us.
    explicit Callback(ITestService* service = nullptr) : m_service(service) {}
    HRESULT Notify(LONG value, LONG* answer) override {
        // Kept so that a test can compare the thread that served the call with the one that made
        // the outer call.
        thread = std::this_thread::get_id();
        if (!m_service) {
            *answer = value;
            return S_OK;
        }
        return m_service->Twice(value, answer);
    }
    // Reads the count by taking a reference and giving it back: with one holder it goes 1, 2, 1
    // and Release returns 1. The temporary reference is therefore not in the result.
    ULONG References() {
        AddRef();
        return Release();
    }
    std::thread::id thread;

private:
    // Not counted: the test must hold the service for as long as the server may call Notify.
    ITestService* m_service;
};

// Gives each test a temporary world of its own with one machine, one account and a registered
// server. The server is only registered here; a process starts when a test activates the class.
class LocalServer : public ::testing::Test {
protected:
    void SetUp() override {
        // Registers the proxies for this process only; the server processes make the same call for
        // themselves.
        vl::com::testing::RegisterTestInterfaces();
        m_world.emplace();
        m_world->Builder()
            .Workstation("WKS1")
            .Account({"jdoe", "secret", "John Doe"})
            .DefaultMachine("WKS1")
            .DefaultAccount("WKS1", "ACME\\jdoe");
        // Translates the path for WKS1, the default machine, into the place on the host where the
        // link has to lie.
        fs::path host = vl::world::World::Current().Read(
            [&](vl::world::Db& db) { return *vl::world::HostPathOnMachine(db, "WKS1", kProgram); });
        // create_symlink does not make missing directories. The window server test also relies on
        // this one when it adds its link.
        fs::create_directories(host.parent_path());
        fs::create_symlink(TestServerBinary(), host);
        RegisterServer("");
    }
    void TearDown() override { m_world.reset(); }

    // Writes the command line as the default value of the class's LocalServer32 key, replacing an
    // earlier one. An ASSERT that fails here leaves this helper but does not stop the test that
    // called it.
    void RegisterServer(const std::string& arguments) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT,
                                 "CLSID\\{5E0B7D19-94B0-4D2F-A816-3C7A52E1C201}\\LocalServer32", 0,
                                 nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The space is added only with arguments, as in "C:\TOOLS\COMSRV.EXE never-register"; an
        // empty string gives the bare path, which makes the server serve.
        std::string command = std::string(kProgram) + (arguments.empty() ? "" : " " + arguments);
        // A REG_SZ value is stored with its terminating null, hence the + 1: the bare path of 19
        // characters is written as 20 bytes.
        ASSERT_EQ(
            RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                          static_cast<DWORD>(command.size() + 1)),
            ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // Gets the class object first and then one object from it. The class object is released on
    // return, so service is the caller's only hold on the server, which ends once that is given
    // back.
    HRESULT Activate(Ptr<ITestService>& service) {
        Ptr<IClassFactory> factory;
        HRESULT hr = CoGetClassObject(CLSID_TestServer, CLSCTX_LOCAL_SERVER, nullptr,
                                      IID_IClassFactory, reinterpret_cast<void**>(factory.Out()));
        // service is left untouched when no class object could be had.
        if (FAILED(hr))
            return hr;
        return factory->CreateInstance(nullptr, IID_ITestService,
                                       reinterpret_cast<void**>(service.Out()));
    }

    std::optional<vl::world::TemporaryWorld> m_world;
};

TEST_F(LocalServer, ActivationStartsTheProgramAndCallsReachIt) {
    Ptr<ITestService> service;
    ASSERT_EQ(Activate(service), S_OK);
    LONG result = 0;
    EXPECT_EQ(service->Twice(21, &result), S_OK);
    EXPECT_EQ(result, 42);
    ULONG pid = 0;
    ASSERT_EQ(service->ProcessId(&pid), S_OK);
    // A pid other than our own shows that the object lives in another process and was not made in
    // this one.
    EXPECT_NE(pid, static_cast<ULONG>(::getpid()));
    // The program runs on the caller's machine as the caller's account.
    auto program = vl::world::World::Current().Read([&](vl::world::Db& db) {
        // Finds the server's record by the pid it reported itself. Without a match the optional is
        // empty and the ASSERT below stops the test before it is dereferenced.
        for (const auto& record : vl::world::RunningPrograms(db))
            if (record.pid == static_cast<int>(pid))
                return std::optional(record);
        return std::optional<vl::world::ProgramRecord>();
    });
    ASSERT_TRUE(program);
    EXPECT_EQ(program->machine, "WKS1");
    EXPECT_EQ(program->account, "ACME\\jdoe");
}

// The server registers with REGCLS_SINGLEUSE, so one registration satisfies one activation and the
// second has to start the program again. Both services are held to the end, so the first process
// cannot have ended and left its pid to the second.
TEST_F(LocalServer, EachActivationOfASingleUseClassStartsItsOwnProcess) {
    Ptr<ITestService> first, second;
    ASSERT_EQ(Activate(first), S_OK);
    ASSERT_EQ(Activate(second), S_OK);
    ULONG firstPid = 0, secondPid = 0;
    ASSERT_EQ(first->ProcessId(&firstPid), S_OK);
    ASSERT_EQ(second->ProcessId(&secondPid), S_OK);
    EXPECT_NE(firstPid, secondPid);
}

TEST_F(LocalServer, InterfacesKeepTheirIdentityAcrossTheBoundary) {
    Ptr<ITestService> service;
    ASSERT_EQ(Activate(service), S_OK);
    Ptr<ITestService> self;
    ASSERT_EQ(service->Self(self.Out()), S_OK);
    // The server hands out one more reference to the same object, and it has to arrive as the
    // proxy already held, not as a second one.
    EXPECT_EQ(self.Get(), service.Get());
    // COM compares objects by their IUnknown pointers: two interfaces belong to one object exactly
    // when these are equal.
    Ptr<IUnknown> identity, selfIdentity;
    ASSERT_EQ(service->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.Out())),
              S_OK);
    ASSERT_EQ(self->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(selfIdentity.Out())),
              S_OK);
    EXPECT_EQ(identity.Get(), selfIdentity.Get());
    Ptr<IClassFactory> notThere;
    // The service has no IClassFactory, so the refusal has to come through the proxy and leave the
    // pointer null.
    EXPECT_EQ(service->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(notThere.Out())),
              E_NOINTERFACE);
    EXPECT_FALSE(notThere);

    // An object of ours handed over and back is our object itself.
    Ptr<Callback> callback(new Callback);
    Ptr<ITestCallback> back;
    ASSERT_EQ(service->Return(callback.Get(), back.Out()), S_OK);
    EXPECT_EQ(back.Get(), static_cast<ITestCallback*>(callback.Get()));
}

TEST_F(LocalServer, ReferencesHeldAcrossTheBoundaryAreGivenBack) {
    Ptr<ITestService> service;
    ASSERT_EQ(Activate(service), S_OK);
    Ptr<Callback> callback(new Callback);
    ASSERT_EQ(callback->References(), 1u);
    ASSERT_EQ(service->Keep(callback.Get()), S_OK);
    // One reference is the test's own, the other stands for the server's hold on the callback.
    EXPECT_EQ(callback->References(), 2u);
    ASSERT_EQ(service->Drop(), S_OK);
    // Lets calls waiting for this process run before the count is read, so that a release coming
    // from the server has taken effect.
    vl::com::ServePendingCalls();
    EXPECT_EQ(callback->References(), 1u);

    // The server's objects live while a proxy of them does.
    Ptr<IClassFactory> factory;
    // Both objects have to come from one class object: Living counts the objects of a single
    // process, and two calls of Activate would start two processes with one object each.
    ASSERT_EQ(CoGetClassObject(CLSID_TestServer, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(factory.Out())),
              S_OK);
    Ptr<ITestService> first, second;
    ASSERT_EQ(
        factory->CreateInstance(nullptr, IID_ITestService, reinterpret_cast<void**>(first.Out())),
        S_OK);
    ASSERT_EQ(
        factory->CreateInstance(nullptr, IID_ITestService, reinterpret_cast<void**>(second.Out())),
        S_OK);
    ULONG living = 0;
    ASSERT_EQ(first->Living(&living), S_OK);
    EXPECT_EQ(living, 2u);
    // second and extra share the object with two references, so AddRef gives 3 and Release goes
    // back to 2.
    Ptr<ITestService> extra = second;
    EXPECT_EQ(extra->AddRef(), 3u);
    EXPECT_EQ(extra->Release(), 2u);
    extra.Reset();
    second.Reset();
    // Nothing waits between the last Reset and this call, so the release of the second object must
    // reach the server before Living is answered.
    ASSERT_EQ(first->Living(&living), S_OK);
    EXPECT_EQ(living, 1u);
}

TEST_F(LocalServer, ACallThatCallsBackIsServedOnTheWaitingThread) {
    Ptr<ITestService> service;
    ASSERT_EQ(Activate(service), S_OK);
    // The callback calls the server again while the server waits for it.
    Ptr<Callback> callback(new Callback(service.Get()));
    LONG answer = 0;
    // Notify(5) runs here and asks the server for Twice(5), which is 10; the server's CallBack
    // adds 1 and answers 11. Were the server unable to take calls while it waits for Notify, this
    // would never return.
    ASSERT_EQ(service->CallBack(callback.Get(), 5, &answer), S_OK);
    EXPECT_EQ(answer, 11);
    // The callback ran inside this thread's wait for CallBack, not on a thread of the library.
    EXPECT_EQ(callback->thread, std::this_thread::get_id());
}

TEST_F(LocalServer, AServerThatDiesMidCallFailsThatCallAndEveryLaterOneAtOnce) {
    Ptr<ITestService> service;
    ASSERT_EQ(Activate(service), S_OK);
    // Covers the three calls together, so a failure that came only after a long timeout would be
    // noticed too.
    auto start = Clock::now();
    // The server leaves through _exit before it can reply, so the result comes from the broken
    // connection.
    EXPECT_EQ(service->Die(), RPC_E_DISCONNECTED);
    LONG result = 0;
    EXPECT_EQ(service->Twice(1, &result), RPC_E_DISCONNECTED);
    Ptr<ITestService> self;
    EXPECT_EQ(service->Self(self.Out()), RPC_E_DISCONNECTED);
    // A failed call must not leave anything in the out pointer that Ptr would later release.
    EXPECT_FALSE(self);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

// Three processes take part: this test, the client it spawns and the server that client activates.
// The client dies inside Notify while the server waits in ReportCallBack, and the server leaves
// the result in the registry, where the test can read it.
TEST_F(LocalServer, AClientThatDiesWhileTheServerWaitsOnItFailsTheServersCall) {
    vl::world::SpawnRequest request;
    request.hostProgram = TestServerBinary();
    request.program = kProgram;
    request.arguments = {"client"};
    request.machine = "WKS1";
    // The same machine and account as the world's defaults, so the client works in the
    // surroundings the other tests use.
    request.account = "ACME\\jdoe";
    vl::world::Spawned client = vl::world::SpawnProgram(request);
    int status = 0;
    ASSERT_EQ(waitpid(client.pid, &status, 0), client.pid);
    // The callback ends the client with 0, while each way of missing it returns 2, 3 or 4. Status
    // 0 therefore shows that the server's call had reached the client.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The server writes what its call to the dead client gave.
    std::optional<DWORD> reported;
    // Nothing tells the test when the server has noticed the death and written its result, so it
    // looks every 20 ms for up to 10 seconds.
    for (auto deadline = Clock::now() + std::chrono::seconds(10);
         !reported && Clock::now() < deadline;) {
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\ComTest", 0, KEY_READ, &key) ==
            ERROR_SUCCESS) {
            DWORD value = 0, size = sizeof value, type = 0;
            // The server creates the key first and sets the value afterwards, so a key without the
            // value means that the wait goes on.
            if (RegQueryValueEx(key, "CallbackResult", nullptr, &type,
                                reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS)
                reported = value;
            RegCloseKey(key);
        }
        if (!reported)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(reported);
    // The server stored the HRESULT as a DWORD; the cast back restores the negative value of a
    // failure.
    EXPECT_EQ(static_cast<HRESULT>(*reported), RPC_E_DISCONNECTED);
}

// Puts the window program in place of the server registered by SetUp, then checks calls served by
// its main loop and by a loop nested inside a call.
TEST_F(LocalServer, AWindowProgramServesCallsThroughItsModalLoopsNestedOnesIncluded) {
    fs::path host = vl::world::World::Current().Read([&](vl::world::Db& db) {
        return *vl::world::HostPathOnMachine(db, "WKS1", "C:\\TOOLS\\COMWIN.EXE");
    });
    fs::create_symlink(TestServerBinary().parent_path() / "com_window_server", host);
    HKEY key = nullptr;
    // The key already exists from SetUp and is opened again; setting the default value below
    // replaces its command.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT,
                             "CLSID\\{5E0B7D19-94B0-4D2F-A816-3C7A52E1C201}\\LocalServer32", 0,
                             nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::string command = "C:\\TOOLS\\COMWIN.EXE";
    ASSERT_EQ(RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                            static_cast<DWORD>(command.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);

    Ptr<ITestService> service;
    ASSERT_EQ(Activate(service), S_OK);
    Ptr<Callback> callback(new Callback(service.Get()));
    LONG answer = 0;
    ASSERT_EQ(service->CallBack(callback.Get(), 4, &answer), S_OK);
    // Twice(4) gives 8 and the server adds 1.
    EXPECT_EQ(answer, 9);

    // A call runs a modal loop of its own; calls that come meanwhile are served inside it.
    HRESULT nested = E_FAIL;
    // RunNestedLoop returns only after EndNestedLoop, so it needs a thread of its own while this
    // one goes on calling.
    std::thread inLoop([&] { nested = service->RunNestedLoop(); });
    // EndNestedLoop answers E_UNEXPECTED while no nested loop runs. Starting with that code enters
    // the loop, and meeting it again means that the other thread's call has not got that far yet.
    HRESULT ended = E_UNEXPECTED;
    for (auto deadline = Clock::now() + std::chrono::seconds(10);
         ended == E_UNEXPECTED && Clock::now() < deadline;) {
        LONG result = 0;
        // Has to be answered correctly whether it arrives before the nested loop starts, in the
        // main loop, or inside the nested one.
        EXPECT_EQ(service->Twice(3, &result), S_OK);
        EXPECT_EQ(result, 6);
        ended = service->EndNestedLoop();
        if (ended == E_UNEXPECTED)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ended, S_OK);
    // nested is written by the other thread and may be read only after the join.
    inLoop.join();
    EXPECT_EQ(nested, S_OK);
}

// Sends broken input over raw connections of its own, while service keeps the proper connection
// and has to go on working after each of them.
TEST_F(LocalServer, AConnectionThatBreaksTheProtocolIsDroppedAndTheOthersAreServed) {
    Ptr<ITestService> service;
    ASSERT_EQ(Activate(service), S_OK);
    // The server's socket, as its registration names it.
    std::string address = vl::world::World::Current().Read([&](vl::world::Db& db) {
        // Only one server has been started in this world, so the first row is its registration;
        // without a row the empty string fails the check below.
        auto row = db.Query("SELECT address FROM com_class_objects");
        return row.Step() ? row.Text(0) : std::string();
    });
    ASSERT_FALSE(address.empty());
    const std::vector<std::vector<std::uint8_t>> garbage = {
        {0xFF, 0xFF, 0xFF, 0x7F},                    // a frame far too long
        {0x05, 0x00, 0x00, 0x00, 0x09, 1, 2, 3, 4},  // an unknown frame type
        {0x02, 0x00, 0x00, 0x00, 0x02, 0x00},        // a call before the greeting
    };
    for (const auto& bytes : garbage) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        // The first byte of sun_path stays zero, which on Linux makes this an abstract socket name
        // with no file behind it.
        std::memcpy(name.sun_path + 1, address.data(), address.size());
        // An abstract name has no terminator, so the length must be exact: the offset of sun_path,
        // the leading zero and the characters. A name of 10 characters gives 2 + 1 + 10 = 13.
        ASSERT_EQ(
            ::connect(fd, reinterpret_cast<sockaddr*>(&name),
                      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address.size())),
            0);
        // With MSG_NOSIGNAL a connection already closed gives an error here instead of a SIGPIPE
        // that would end the test program.
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
        // The server closes the connection.
        char reply = 0;
        // 0 means that the other side closed in order; a reply would give 1 and an error -1.
        EXPECT_EQ(::recv(fd, &reply, 1, 0), 0);
        ::close(fd);
        LONG result = 0;
        EXPECT_EQ(service->Twice(8, &result), S_OK);
        EXPECT_EQ(result, 16);
    }
}

TEST_F(LocalServer, ActivationFailsWithACodeWhenTheServerCannotServe) {
    struct Case {
        const char* name;
        const char* arguments;  // null: no registration at all
        const char* program;    // null: the test server
        HRESULT expected;
    };
    // The last case runs twice because register-and-exit leaves without revoking its class object:
    // the second activation must not be taken in by what the first program left behind.
    const Case cases[] = {
        {"no registration", nullptr, nullptr, REGDB_E_CLASSNOTREG},
        {"program missing", "", "C:\\TOOLS\\MISSING.EXE", CO_E_SERVER_EXEC_FAILURE},
        {"program ends without registering", "exit-at-once", nullptr, CO_E_SERVER_EXEC_FAILURE},
        {"program never registers", "never-register", nullptr, CO_E_SERVER_START_TIMEOUT},
        {"program registers and ends", "register-and-exit", nullptr, CO_E_SERVER_EXEC_FAILURE},
        {"program registers and ends, again", "register-and-exit", nullptr,
         CO_E_SERVER_EXEC_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the command of SetUp or of the case before. The result is not checked, since the
        // second case finds the key already gone.
        RegDeleteKey(HKEY_CLASSES_ROOT,
                     "CLSID\\{5E0B7D19-94B0-4D2F-A816-3C7A52E1C201}\\LocalServer32");
        if (c.arguments) {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT,
                                     "CLSID\\{5E0B7D19-94B0-4D2F-A816-3C7A52E1C201}\\LocalServer32",
                                     0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            std::string command = c.program ? c.program : kProgram;
            if (*c.arguments)
                command += std::string(" ") + c.arguments;
            ASSERT_EQ(RegSetValueEx(key, nullptr, 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(command.c_str()),
                                    static_cast<DWORD>(command.size() + 1)),
                      ERROR_SUCCESS);
            RegCloseKey(key);
        }
        auto start = Clock::now();
        Ptr<IClassFactory> factory;
        EXPECT_EQ(CoGetClassObject(CLSID_TestServer, CLSCTX_LOCAL_SERVER, nullptr,
                                   IID_IClassFactory, reinterpret_cast<void**>(factory.Out())),
                  c.expected);
        EXPECT_FALSE(factory);
        // Activation has to give up by itself: the never-register program stays for up to 300 x 50
        // ms = 15 seconds.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    }
    // The registrations of the ended programs serve nobody; a new start does.
    RegisterServer("");
    Ptr<ITestService> service;
    ASSERT_EQ(Activate(service), S_OK);
    LONG result = 0;
    EXPECT_EQ(service->Twice(2, &result), S_OK);
}

}  // namespace
