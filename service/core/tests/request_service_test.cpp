/*
 * Runs the Vellora request service in a simulated server world and checks which forms it
 * publishes, which events it logs and how it ends. The first two tests drive the installed service
 * through the service manager; the others hold the service object in the test process, where they
 * can swap its worker thread, shorten its polls and inject faults. There the test plays the frame:
 * Initialize first, then Run, which blocks until a stop is asked for, then Cleanup. Service,
 * worker and test share three global events for start, stop and done. Publication happens on the
 * worker, so tests wait for a visible result after Initialize instead of expecting it at once.
 */
#include "service/request_service.h"

#include "service_world.h"
#include "settings_record.h"

#include <directory/attribute_schema.h>
#include <directory/attribute_value.h>
#include <directory/directory_store.h>
#include <frame/service_process.h>
#include <library/binary_value.h>
#include <library/error_text.h>
#include <library/property_set.h>
#include <library/service_settings.h>
#include <mapi/form_library.h>
#include <mapi/mailboxes.h>
#include <win32/errors.h>
#include <win32/eventlog.h>
#include <win32/files.h>
#include <win32/handles.h>
#include <win32/service.h>
#include <win32/sync.h>
#include <win32/thread.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vl;
using namespace vl::service::testing;

// Ends with a separator, so tests append a bare file name to get a full path.
constexpr const char* kShareFolder = "\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\";
// The plain class IPM.VLUForm with the site name East appended; the removal test works with the
// plain classes as well.
constexpr const char* kUserForm = "IPM.VLUFormEast";
constexpr const char* kAuthorizationForm = "IPM.VLAFormEast";
// A bound for what is due at once; reached only when it never comes.
constexpr auto kWait = std::chrono::seconds(30);

// unique_ptr does not call its deleter for a null pointer, so a failed open needs no special
// handling.
struct ScCloser {
    void operator()(SC_HANDLE__* handle) const { CloseServiceHandle(handle); }
};
using ScHandle = std::unique_ptr<SC_HANDLE__, ScCloser>;

// The record as setup writes it: everybody may change everything, no authorization.
library::ServiceSettings SetupSettings() {
    library::ServiceSettings settings;
    // The service accepts 30 characters here; the tests with 29 and 31 show that one too few or
    // too many makes the whole record invalid.
    settings.changePermissions.assign(library::kChangePermissionCount, '1');
    settings.changeMarker = true;
    return settings;
}

// The service installed on EXSRV1 by setup from the build's distribution; its
// settings record is rewritten as a test asks.
class RequestServiceWorld : public ServiceWorld {
protected:
    void SetUp() override {
        ServiceWorld::SetUp();
        // An ASSERT that fails inside a called function only returns from that function, so each
        // level has to check before it goes on.
        if (HasFatalFailure())
            return;
        InstallWithSetup();
        if (HasFatalFailure())
            return;
    }

    void TearDown() override {
        // Ends service processes that a test left running before the world they work in is taken
        // down. The pid check matters: kill with pid 0 would signal the test's own process group.
        for (const auto& service : win32::ListServices(kServer))
            if (service.pid > 0)
                kill(service.pid, SIGKILL);
        ServiceWorld::TearDown();
    }

    static std::string ReadFile(const std::filesystem::path& path) {
        std::string text;
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
                text.append(buffer, n);
            std::fclose(file);
        }
        return text;
    }

    // The service's events, oldest first.
    static std::vector<win32::EventLogEntry> Events() {
        std::vector<win32::EventLogEntry> events;
        // The log belongs to the server, so entries from other sources are dropped; counts and
        // "last event" checks then speak of this service alone.
        for (auto& entry : win32::ReadEventLog(kServer))
            if (entry.source == vl::service::kServiceName)
                events.push_back(std::move(entry));
        return events;
    }
    static std::vector<DWORD> EventIds() {
        std::vector<DWORD> ids;
        for (const auto& entry : Events())
            ids.push_back(entry.eventId);
        return ids;
    }
    // Looks through the whole log. In a test that runs several cases, an event from an earlier
    // case counts too; use IdsSince or a count where that matters.
    static bool Logged(DWORD id) {
        for (DWORD logged : EventIds())
            if (logged == id)
                return true;
        return false;
    }

    // Polls every 20 ms on the calling thread. The last call after the deadline catches a
    // condition that came true during the final sleep.
    static bool WaitFor(const std::function<bool()>& done) {
        for (auto start = std::chrono::steady_clock::now();
             std::chrono::steady_clock::now() - start < kWait;) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    }

    static bool HasForm(const char* messageClass) {
        return mapi::FindForm(messageClass).has_value();
    }
    // A registration value of the installed form, as the workstations get it.
    static std::string Registration(const char* messageClass, const std::string& name) {
        // Missing forms and missing values come back as marker texts, so a failed comparison tells
        // which of the two was absent. The first value of that name in any platform wins.
        auto form = mapi::FindForm(messageClass);
        if (!form)
            return "(no form)";
        for (const auto& platform : form->configuration.platforms)
            for (const auto& value : platform.registrations)
                if (value.name == name)
                    return value.value;
        return "(no value)";
    }

    static ScHandle OpenKsVellora() {
        // ASSERT needs a function that returns void, so failures here are only recorded with
        // EXPECT and an empty handle is returned; the caller asserts on it before use.
        ScHandle manager(OpenSCManager(kServer, SERVICES_ACTIVE_DATABASE, SC_MANAGER_ALL_ACCESS));
        EXPECT_TRUE(manager);
        ScHandle service(
            manager ? OpenService(manager.get(), vl::service::kServiceName, SERVICE_ALL_ACCESS)
                    : nullptr);
        EXPECT_TRUE(service);
        return service;
    }
    static DWORD State(SC_HANDLE service) {
        // Zeroed first, so a failed query yields 0, which is no valid service state and ends no
        // wait for RUNNING or STOPPED.
        SERVICE_STATUS status{};
        EXPECT_TRUE(QueryServiceStatus(service, &status));
        return status.dwCurrentState;
    }
};

using ServiceUnderTheManager = RequestServiceWorld;

TEST_F(ServiceUnderTheManager, StartPublishesBothFormsAndStopRemovesThem) {
    ScHandle service = OpenKsVellora();
    ASSERT_TRUE(service);
    ASSERT_TRUE(StartService(service.get(), 0, nullptr));
    // StartService returns before the service has published anything, so the forms are waited for;
    // if they never come, the logged event ids show how far it got.
    ASSERT_TRUE(WaitFor([] { return HasForm(kUserForm) && HasForm(kAuthorizationForm); }))
        << ::testing::PrintToString(EventIds());
    EXPECT_TRUE(WaitFor([&] { return State(service.get()) == SERVICE_RUNNING; }));
    EXPECT_TRUE(Logged(100));
    EXPECT_FALSE(Logged(101));
    // The permission string reaches the form unchanged: the 30 ones that setup wrote.
    EXPECT_EQ(Registration(kUserForm, "Change"), std::string(30, '1'));
    EXPECT_EQ(Registration(kUserForm, "Site"), "East");
    EXPECT_EQ(Registration(kAuthorizationForm, "Address"), kAgentDn);

    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status));
    // ControlService only delivers the request. The forms and the final event can be checked once
    // the state is STOPPED, not before.
    ASSERT_TRUE(WaitFor([&] { return State(service.get()) == SERVICE_STOPPED; }));
    // 104 reports a stop that removed its forms, 105 one where a removal failed; a stop logs one
    // or the other.
    EXPECT_TRUE(Logged(104)) << ::testing::PrintToString(EventIds());
    EXPECT_FALSE(Logged(105));
    EXPECT_FALSE(HasForm(kUserForm));
    EXPECT_FALSE(HasForm(kAuthorizationForm));
}

TEST_F(ServiceUnderTheManager, AnInvalidSettingsRecordAtStartStopsTheServiceUnpublished) {
    library::ServiceSettings settings = SetupSettings();
    // One character short of the 30 the service requires.
    settings.changePermissions.assign(29, '1');
    WriteSettings(settings);
    ScHandle service = OpenKsVellora();
    ASSERT_TRUE(service);
    ASSERT_TRUE(StartService(service.get(), 0, nullptr));
    ASSERT_TRUE(WaitFor([&] { return State(service.get()) == SERVICE_STOPPED; }));

    auto events = Events();
    std::vector<DWORD> ids;
    for (const auto& entry : events)
        ids.push_back(entry.eventId);
    // Exactly one event: the start is not reported as a success with 100, and the early end adds
    // no 104.
    EXPECT_EQ(ids, std::vector<DWORD>{103});
    // Guards the access to events[0] below, since the comparison above does not end the test.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].type, EVENTLOG_ERROR_TYPE);
    EXPECT_EQ(events[0].strings,
              std::vector<std::string>{
                  "Invalid extension data was retrieved from the Vellora Mailbox Agent.  Please "
                  "reinstall the software.  The Vellora service will now shutdown."});
    EXPECT_FALSE(HasForm(kUserForm));
    EXPECT_FALSE(HasForm(kAuthorizationForm));
}

// The service object in this process, with the events and the worker thread that main gives
// it, so that a test can shorten the settings poll.
class ServiceInProcess : public RequestServiceWorld {
protected:
    void SetUp() override {
        RequestServiceWorld::SetUp();
        if (HasFatalFailure())
            return;
        // Manual-reset events, initially not set. They must exist before the worker is created,
        // because it waits on these globals; once set, they stay set until a ResetEvent.
        for (HANDLE* event : {&vl::service::WorkStartEvent, &vl::service::WorkStopEvent,
                              &vl::service::WorkDoneEvent})
            *event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        m_service = std::make_unique<vl::service::CRequestService>();
        // The first interval paces the inbox poll and stays long, except in the test that lowers
        // it to 200. The second paces the settings poll, so that a rewritten record is noticed
        // quickly.
        m_service->SetPollIntervals(900000, 50);
        DWORD id = 0;
        m_worker = CreateThread(nullptr, 0, &vl::service::CRequestService::WorkerThread,
                                m_service.get(), 0, &id);
        ASSERT_NE(m_worker, nullptr);
        // The test created the thread in main's place, so it has to tell the service that a worker
        // exists.
        m_service->m_threadStarted = true;
    }

    void TearDown() override {
        // The worker holds a raw pointer to the service and waits on the global events, so it must
        // end before either goes. The handle is null when SetUp gave up early.
        if (m_worker) {
            SetEvent(vl::service::WorkStopEvent);
            WaitForSingleObject(m_worker, 10000);
            CloseHandle(m_worker);
        }
        m_service.reset();
        for (HANDLE* event : {&vl::service::WorkStartEvent, &vl::service::WorkStopEvent,
                              &vl::service::WorkDoneEvent}) {
            if (*event)
                CloseHandle(*event);
            *event = nullptr;
        }
        RequestServiceWorld::TearDown();
    }

    // Stop, run loop and clean-up as the frame calls them.
    void Stop() {
        // OnStop has to come first: Run blocks this thread until a stop is asked for, so the other
        // order would never return.
        m_service->OnStop();
        m_service->Run();
        m_service->Cleanup();
    }

    // Ends the worker that runs (a stop or a failed start may have ended it already) and
    // starts the one given in its place.
    void ReplaceWorker(LPTHREAD_START_ROUTINE worker, LPVOID parameter) {
        // The event stays set, so this works both for a worker that is still waiting and for one
        // that has already ended.
        SetEvent(vl::service::WorkStopEvent);
        ASSERT_EQ(WaitForSingleObject(m_worker, 10000), WAIT_OBJECT_0);
        CloseHandle(m_worker);
        // Left set, the stop event would end the new worker at once, and a stale done event would
        // let the next stop go on without waiting for it.
        ResetEvent(vl::service::WorkStopEvent);
        ResetEvent(vl::service::WorkDoneEvent);
        DWORD id = 0;
        m_worker = CreateThread(nullptr, 0, worker, parameter, 0, &id);
        ASSERT_NE(m_worker, nullptr);
    }
    // A fresh worker for the service, as main starts it.
    void RestartWorker(vl::service::CRequestService& service) {
        ReplaceWorker(&vl::service::CRequestService::WorkerThread, &service);
    }
    // Puts the service in place of the one SetUp made, with its own worker.
    void UseService(std::unique_ptr<vl::service::CRequestService> service) {
        service->SetPollIntervals(900000, 50);
        service->m_threadStarted = true;
        // Ends the old worker before the assignment below destroys the service it points to.
        RestartWorker(*service);
        m_service = std::move(service);
    }

    // Whether the run loop ends without a stop control, because the service stopped itself;
    // a loop that does not is stopped, so that the test ends.
    static bool RunEndsByItself(vl::service::CRequestService& service) {
        // Written by the loop thread and read by this one, hence atomic.
        std::atomic<bool> ended{false};
        std::thread loop([&] {
            service.Run();
            ended = true;
        });
        // The result is fixed before OnStop is called, so a loop that ends only because of that
        // call still counts as not ending by itself.
        bool byItself = WaitFor([&] { return ended.load(); });
        if (!byItself)
            service.OnStop();
        // The thread refers to locals of this function and must be joined before they go out of
        // scope.
        loop.join();
        return byItself;
    }

    // The ids of the events after the first count ones.
    static std::vector<DWORD> IdsSince(std::size_t count) {
        // count must be an earlier size of the same log, never more than its present length. With
        // ids 100, 104, 100, 101 and a count of 2, the result is 100, 101.
        std::vector<DWORD> ids = EventIds();
        ids.erase(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(count));
        return ids;
    }
    // The event's strings, for the last event of that id.
    static std::vector<std::string> StringsOf(DWORD id) {
        // Each match overwrites the one before, so the last event wins. The marker sets "never
        // logged" apart from an event without strings.
        std::vector<std::string> strings = {"(no event)"};
        for (const auto& entry : Events())
            if (entry.eventId == id)
                strings = entry.strings;
        return strings;
    }

    // The worker started for this service keeps a plain pointer to it; replace the object only
    // after that worker has ended, as UseService does.
    std::unique_ptr<vl::service::CRequestService> m_service;
    // The current worker's handle, owned by the fixture. It may belong to a thread that has
    // already ended, and waiting on that returns at once.
    HANDLE m_worker = nullptr;
};

// One line as the event log shows a text.
std::string OneLine(const std::string& text) {
    // Each line feed becomes two spaces, so "Could not start.\nNo access" is compared as "Could
    // not start.  No access".
    return library::ReplaceLineFeeds(text, "  ");
}

bool EndsWith(const std::string& text, const std::string& end) {
    // The length test must come first: the sizes are unsigned, and the subtraction would wrap for
    // a text shorter than the ending.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}
bool StartsWith(const std::string& text, const std::string& start) {
    // With position 0, rfind can match only at the very start and does not search the rest of the
    // text.
    return text.rfind(start, 0) == 0;
}

// The service with what a test needs to see or take away: the settings callbacks it has
// finished, and the new-mail notification, which can be lost.
class ObservedService : public vl::service::CRequestService {
public:
    explicit ObservedService(bool hearsNewMail = true) : m_hearsNewMail(hearsNewMail) {}
    // Logs off while the overrides and the counter still exist; by the time the base destructor
    // runs, this class's members are gone.
    ~ObservedService() override { Logoff(); }

    int SettingsCalls() const { return m_settingsCalls; }

protected:
    void OnNewMail() override {
        // A dropped notification leaves the mail in the inbox, where only a poll can find it.
        if (m_hearsNewMail)
            CRequestService::OnNewMail();
    }
    void OnConfigurationChanged(ULONG valueCount, LPSPropValue values) override {
        // The base runs first and the count rises after it, so a test that sees the new count can
        // read the settings and events of that callback without a further wait.
        CRequestService::OnConfigurationChanged(valueCount, values);
        ++m_settingsCalls;
    }

private:
    const bool m_hearsNewMail;
    std::atomic<int> m_settingsCalls{0};
};

TEST_F(ServiceInProcess, ASiteFileThatCannotBeUsedFailsTheStartWithEvent101) {
    struct Case {
        const char* description;
        std::optional<std::string> siteFile;  // nullopt: no site file
        // Written with line feeds; OneLine turns it into the form the log holds before the
        // comparison.
        std::string text;
    } cases[] = {
        {"no site file", std::nullopt,
         std::string("Could not read the file: ") + kShareFolder + "VELLORA.DAT\n" +
             library::Win32ErrorText(ERROR_FILE_NOT_FOUND)},
        {"a site DN without /ou=", "/o=Acme/cn=East",
         "Vellora found incorrect site DN information.\n" + library::SupportContactText()},
        {"an empty site file", "",
         "Vellora found incorrect site DN information.\n" + library::SupportContactText()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        std::string path = std::string(kShareFolder) + "Vellora.dat";
        if (c.siteFile)
            ASSERT_EQ(win32::WriteWorldFile(path, *c.siteFile), ERROR_SUCCESS);
        else
            ASSERT_TRUE(DeleteFile(path.c_str()));
        // A second service beside m_service. Its failed start still ends the fixture's worker,
        // because the work events are global and not tied to one object.
        vl::service::CRequestService service;
        service.m_threadStarted = true;
        // The worker that ended in the round before may have left it set.
        ResetEvent(vl::service::WorkDoneEvent);
        auto before = Events().size();
        EXPECT_FALSE(service.Initialize());
        service.Cleanup();
        EXPECT_EQ(StringsOf(101), std::vector<std::string>{OneLine(c.text)});
        // One event in all: neither the failed Initialize nor the Cleanup after it logs anything
        // besides the 101.
        EXPECT_EQ(Events().size(), before + 1);
        EXPECT_FALSE(Logged(100));
        // The failed start ended the worker.
        EXPECT_EQ(WaitForSingleObject(m_worker, 10000), WAIT_OBJECT_0);
        CloseHandle(m_worker);
        // Without the reset, the new worker would see the stop of this round and end at once.
        ResetEvent(vl::service::WorkStopEvent);
        DWORD id = 0;
        m_worker = CreateThread(nullptr, 0, &vl::service::CRequestService::WorkerThread,
                                m_service.get(), 0, &id);
    }
}

TEST_F(ServiceInProcess, WithoutAnyLanguageFileTheServiceRunsOnTheEnglishDefaults) {
    ASSERT_TRUE(DeleteFile((std::string(kShareFolder) + "English.ini").c_str()));
    ASSERT_TRUE(m_service->Initialize());
    // Read without a wait, since the missing file is noticed and logged within Initialize.
    EXPECT_EQ(StringsOf(106),
              std::vector<std::string>{
                  "The file ENGLISH.INI was not found.  Default values will be used."});
    ASSERT_TRUE(WaitFor([] { return HasForm(kUserForm) && HasForm(kAuthorizationForm); }));
    auto form = mapi::FindForm(kUserForm);
    ASSERT_TRUE(form);
    // The built-in display name, with the site added in parentheses.
    EXPECT_EQ(form->configuration.description.displayName, "Request For Property Changes (East)");
    Stop();
}

// A worker that is still publishing when the stop comes: it notes what the stop had done by
// the time it finishes.
struct SlowWorker {
    // Not owned. The results below start as false and 0, so a worker that never ran makes the test
    // fail.
    const vl::service::CRequestService* service = nullptr;
    std::atomic<bool> formsStayed{false};
    std::atomic<bool> noStopEvent{false};
    // The status when the worker was told to end: the run loop reported it before.
    std::atomic<DWORD> stateAtStop{0};

    static DWORD Run(LPVOID parameter) {
        auto* self = static_cast<SlowWorker*>(parameter);
        WaitForSingleObject(vl::service::WorkStopEvent, INFINITE);
        // Read as soon as the stop event releases the worker, to show that the pending stop was
        // reported before the worker was told to end.
        self->stateAtStop = self->service->GetStatus().dwCurrentState;
        // Longer than the service's progress interval, so it reports checkpoints meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        self->formsStayed = HasFormNow(kUserForm);
        // Neither outcome of a stop may be in the log yet, because the service still waits for
        // this worker.
        self->noStopEvent = !HasEvent(104) && !HasEvent(105);
        // Must stay the last step. It lets the service go on, and the test may then read the
        // results and destroy this object, so self is not touched afterwards.
        SetEvent(vl::service::WorkDoneEvent);
        return 0;
    }
    // Repeats the fixture's helper, which is protected and out of reach for a plain struct.
    static bool HasFormNow(const char* messageClass) {
        return mapi::FindForm(messageClass).has_value();
    }
    static bool HasEvent(DWORD id) {
        for (const auto& entry : win32::ReadEventLog(kServer))
            if (entry.eventId == id)
                return true;
        return false;
    }
};

TEST_F(ServiceInProcess, TheStopWaitsForTheWorkerBeforeItRemovesFormsOrLogsOff) {
    ASSERT_TRUE(m_service->Initialize());
    ASSERT_TRUE(WaitFor([] { return HasForm(kUserForm) && HasForm(kAuthorizationForm); }));
    SlowWorker worker;
    worker.service = m_service.get();
    // Swapped in only after the forms are published, so the slow worker has forms to find when the
    // stop comes.
    ReplaceWorker(&SlowWorker::Run, &worker);
    Stop();
    EXPECT_TRUE(worker.formsStayed);
    EXPECT_TRUE(worker.noStopEvent);
    EXPECT_TRUE(Logged(104));
    EXPECT_FALSE(HasForm(kUserForm));
    // The manager saw the stop pending while the service waited, not a service that runs, and
    // a checkpoint that rose meanwhile.
    EXPECT_EQ(worker.stateAtStop, SERVICE_STOP_PENDING);
    EXPECT_EQ(m_service->GetStatus().dwCurrentState, SERVICE_STOP_PENDING);
    // The worker holds the stop up for 3 seconds, long enough for at least one progress report.
    EXPECT_GE(m_service->GetStatus().dwCheckPoint, 1u);
    EXPECT_EQ(m_service->GetStatus().dwWaitHint, 5000u);
}

TEST_F(ServiceInProcess, ASettingsChangeRepublishesBothFormsWithEvent107) {
    ASSERT_TRUE(m_service->Initialize()) << ::testing::PrintToString(EventIds());
    ASSERT_TRUE(WaitFor([] { return HasForm(kUserForm) && HasForm(kAuthorizationForm); }));
    EXPECT_FALSE(Logged(107)) << "the first record only stores";

    library::ServiceSettings settings = SetupSettings();
    // Still 30 characters, so the record stays valid and only its content differs.
    settings.changePermissions.assign(30, '2');
    settings.reminderDays = 14;
    WriteSettings(settings);
    // One value from each form: only a republication of both can satisfy the condition.
    ASSERT_TRUE(WaitFor([] {
        return Registration(kUserForm, "Change") == std::string(30, '2') &&
               Registration(kAuthorizationForm, "ReminderInterval") == "14";
    }));
    EXPECT_TRUE(WaitFor([] { return Logged(107); }));
    EXPECT_EQ(m_service->GetSettings(), settings);

    Stop();
    EXPECT_TRUE(Logged(104));
    EXPECT_FALSE(HasForm(kUserForm));
    EXPECT_FALSE(HasForm(kAuthorizationForm));
}

TEST_F(ServiceInProcess, AChangeMarkerAloneCountsAsAChange) {
    ASSERT_TRUE(m_service->Initialize());
    ASSERT_TRUE(WaitFor([] { return HasForm(kAuthorizationForm); }));
    library::ServiceSettings settings = SetupSettings();
    // Every other field keeps the value from setup, so the event below can come only from the
    // marker.
    settings.changeMarker = false;
    WriteSettings(settings);
    EXPECT_TRUE(WaitFor([] { return Logged(107); }));
    EXPECT_EQ(m_service->GetSettings(), settings);
    Stop();
}

TEST_F(ServiceInProcess, AnInvalidRecordWhileRunningKeepsTheSettingsAndStopsTheService) {
    ASSERT_TRUE(m_service->Initialize());
    ASSERT_TRUE(WaitFor([] { return HasForm(kAuthorizationForm); }));
    library::ServiceSettings settings = SetupSettings();
    // One character more than the 30 allowed.
    settings.changePermissions.assign(31, '0');
    WriteSettings(settings);
    ASSERT_TRUE(WaitFor([] { return Logged(103); }));
    // The rejected record must leave no trace: all fields still equal what setup wrote.
    EXPECT_EQ(m_service->GetSettings(), SetupSettings());
    // The stop event is set, so the run loop ends at once.
    m_service->Run();
    m_service->Cleanup();
    EXPECT_TRUE(Logged(104));
    EXPECT_FALSE(Logged(107));
    EXPECT_FALSE(HasForm(kUserForm));
}

TEST_F(ServiceInProcess, AFailedLogonIsRetriedOnceAtOnce) {
    struct Case {
        int failures;
        bool starts;
    } cases[] = {{1, true}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        // Rules outlast a round, so what the previous case left is cleared before a new count
        // begins.
        world::World::Current().Write([](world::Db& db) { world::ClearFaultRules(db); });
        AddFault("MAPILogonEx", static_cast<std::uint32_t>(MAPI_E_NETWORK_ERROR), std::nullopt,
                 world::FaultWhen::Count, c.failures);
        vl::service::CRequestService service;
        service.m_threadStarted = true;
        // Each round needs its own worker, because the service of the round before ended the last
        // one.
        RestartWorker(service);
        auto before = Events().size();
        EXPECT_EQ(service.Initialize(), c.starts);
        auto events = Events();
        // Exactly one event either way: a failure that the retry makes good leaves only the 100,
        // and a double failure gives one 101, not two.
        ASSERT_EQ(events.size(), before + 1);
        if (c.starts) {
            EXPECT_EQ(events.back().eventId, 100u) << "the first failure is not reported";
            service.OnStop();
            service.Run();
        } else {
            EXPECT_EQ(events.back().eventId, 101u);
            EXPECT_EQ(events.back().strings,
                      std::vector<std::string>{
                          OneLine("Could not logon to the temporary profile: KS Vellora (East)\n" +
                                  library::MapiErrorText(MAPI_E_NETWORK_ERROR))});
        }
        service.Cleanup();
        EXPECT_EQ(WaitForSingleObject(m_worker, 10000), WAIT_OBJECT_0) << "the worker ended";
    }
    // The last round's service is destroyed by now; this gives the fixture's own service a worker
    // again, as SetUp left it.
    RestartWorker(*m_service);
}

TEST_F(ServiceInProcess, AStartPendingBesideTheStopIsPublishedBeforeTheWorkerEnds) {
    ASSERT_TRUE(m_service->Initialize());
    ASSERT_TRUE(WaitFor([] { return HasForm(kUserForm) && HasForm(kAuthorizationForm); }));
    // Wait for the first publication to end before the forms go.
    ASSERT_TRUE(WaitFor(
        [] { return WaitForSingleObject(vl::service::WorkStartEvent, 0) == WAIT_TIMEOUT; }));
    // With the first publication gone, forms found later can come only from the second one.
    ASSERT_TRUE(m_service->RemoveForm(kUserForm));
    ASSERT_TRUE(m_service->RemoveForm(kAuthorizationForm));
    // Set before the stop. In the other order, the worker could see the stop alone and end before
    // the start was pending.
    SetEvent(vl::service::WorkStartEvent);
    SetEvent(vl::service::WorkStopEvent);
    ASSERT_EQ(WaitForSingleObject(vl::service::WorkDoneEvent, 10000), WAIT_OBJECT_0);
    // No wait is needed, since the done event comes after the publication.
    EXPECT_TRUE(HasForm(kUserForm));
    EXPECT_TRUE(HasForm(kAuthorizationForm));
    // The worker has already ended, but the done event stays set, so the stop does not hang on it.
    Stop();
}

TEST_F(ServiceInProcess, ServiceEventsThatCannotBeCreatedAreReportedWithTheCodeOfTheFailure) {
    // The stop event is created first, the new-mail event second; whichever fails, its code
    // is the one reported, not that of a creation after it.
    for (int failing : {1, 2}) {
        SCOPED_TRACE(failing);
        vl::service::CRequestService service;
        service.m_threadStarted = true;
        RestartWorker(service);
        world::World::Current().Write([](world::Db& db) { world::ClearFaultRules(db); });
        // Added right before Initialize, so the count begins with the service's own events: 1 hits
        // the stop event, 2 the new-mail event.
        AddFault("CreateEvent", ERROR_NOT_ENOUGH_MEMORY, std::nullopt, world::FaultWhen::Nth,
                 failing);
        EXPECT_FALSE(service.Initialize());
        // The fault is meant for the start alone and must not reach the clean-up.
        world::World::Current().Write([](world::Db& db) { world::ClearFaultRules(db); });
        service.Cleanup();
        EXPECT_EQ(StringsOf(101), std::vector<std::string>{
                                      OneLine("Could not initialize service events.\n" +
                                              library::Win32ErrorText(ERROR_NOT_ENOUGH_MEMORY))});
        EXPECT_FALSE(Logged(100));
        EXPECT_EQ(WaitForSingleObject(m_worker, 10000), WAIT_OBJECT_0) << "the worker ended";
    }
    RestartWorker(*m_service);
}

TEST_F(ServiceInProcess, AFailedPublicationIsReportedWithEvent101AndStopsTheService) {
    // Two leading spaces, because the line feed before this sentence is shown that way in the log.
    const std::string shuttingDown = "  The Vellora service is shutting down.";
    struct Case {
        // The call that is made to fail. A null match fails it whatever it is called with;
        // otherwise only the named form is hit.
        const char* operation;
        const char* match;
        std::string start;  // of the event's text, as the log shows it
        // True only when the authorization form fails: the user form is published first, so by
        // then it is already there.
        bool userFormInstalled;
    } cases[] = {
        {"InstallForm", kUserForm,
         OneLine("Could not install the form: Request For Property Changes (East) in the "
                 "organization forms folder.\n" +
                 library::MapiErrorText(MAPI_E_NO_ACCESS)),
         false},
        {"InstallForm", kAuthorizationForm,
         OneLine("Could not install the form: Vellora Authorization Form (East) in the "
                 "organization forms folder.\n" +
                 library::MapiErrorText(MAPI_E_NO_ACCESS)),
         true},
        {"MAPIOpenFormMgr", nullptr,
         OneLine("Could not open the form manager.\n" + library::MapiErrorText(MAPI_E_NO_ACCESS) +
                 "\nThe Vellora service is shutting down."),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        world::World::Current().Write([](world::Db& db) { world::ClearFaultRules(db); });
        // A new service for each case, as the one before has stopped itself.
        UseService(std::make_unique<ObservedService>());
        AddFault(c.operation, static_cast<std::uint32_t>(MAPI_E_NO_ACCESS),
                 c.match ? std::optional<std::string>(c.match) : std::nullopt);
        // Counts the authorization form's installations without failing them.
        AddFault("InstallForm", 0, std::string(kAuthorizationForm), world::FaultWhen::Nth, 1000);
        auto before = Events().size();
        ASSERT_TRUE(m_service->Initialize()) << ::testing::PrintToString(EventIds());
        ASSERT_TRUE(WaitFor([&] {
            std::vector<DWORD> ids = IdsSince(before);
            return std::find(ids.begin(), ids.end(), 101u) != ids.end();
        })) << ::testing::PrintToString(EventIds());

        std::vector<std::string> strings = StringsOf(101);
        ASSERT_EQ(strings.size(), 1u);
        EXPECT_TRUE(StartsWith(strings[0], c.start)) << strings[0];
        EXPECT_TRUE(EndsWith(strings[0], shuttingDown)) << strings[0];
        std::vector<DWORD> ids = IdsSince(before);
        auto started = std::find(ids.begin(), ids.end(), 100u);
        // find returns the end when the id is absent, so a missing 100 fails this comparison too,
        // not only a wrong order.
        EXPECT_LT(started, std::find(ids.begin(), ids.end(), 101u)) << "the start succeeded";
        EXPECT_EQ(HasForm(kUserForm), c.userFormInstalled);
        EXPECT_FALSE(HasForm(kAuthorizationForm));
        if (!c.userFormInstalled && std::string(c.operation) == "InstallForm") {
            // The count covers both rules: 1 for the failed user form and 0 for the authorization
            // form. An attempt at the second form would make it 2.
            EXPECT_EQ(FaultCalls("InstallForm"), 1) << "the authorization form is not tried";
        }
        // A failed publication leaves no Form.cfg behind in the share.
        EXPECT_EQ(GetFileAttributes((std::string(kShareFolder) + "Form.cfg").c_str()),
                  INVALID_FILE_ATTRIBUTES);

        // The stop it asks for: the run loop ends without a control and the service stops
        // cleanly, with the site's user form gone again.
        world::World::Current().Write([](world::Db& db) { world::ClearFaultRules(db); });
        EXPECT_TRUE(RunEndsByItself(*m_service));
        m_service->Cleanup();
        EXPECT_EQ(EventIds().back(), 104u);
        EXPECT_FALSE(HasForm(kUserForm));
    }
}

TEST_F(ServiceInProcess, AFailedRemovalOfAPlainFormAtStopIsReportedWithEvent105) {
    struct Case {
        const char* messageClass;
        // The user class goes first. If its removal fails, the other is not tried, giving 1; if
        // the authorization class fails, the user class was removed before it, giving 2.
        int removalsTried;  // of the plain classes
    } cases[] = {{"IPM.VLUForm", 1}, {"IPM.VLAForm", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.messageClass);
        world::World::Current().Write([](world::Db& db) { world::ClearFaultRules(db); });
        UseService(std::make_unique<ObservedService>());
        ASSERT_TRUE(m_service->Initialize());
        ASSERT_TRUE(WaitFor([] { return HasForm(kUserForm) && HasForm(kAuthorizationForm); }));
        // Added after the publication, so the faults and their counts concern the stop alone.
        AddFault("RemoveForm", static_cast<std::uint32_t>(MAPI_E_NO_ACCESS),
                 std::string(c.messageClass));
        // Counts the other plain class's removal without failing it.
        AddFault("RemoveForm", 0,
                 std::string(c.messageClass) == "IPM.VLUForm" ? "IPM.VLAForm" : "IPM.VLUForm",
                 world::FaultWhen::Nth, 1000);

        // Not the Stop helper: the removals of the plain classes have to be counted after Run and
        // before Cleanup removes the site's forms.
        m_service->OnStop();
        m_service->Run();
        EXPECT_EQ(FaultCalls("RemoveForm"), c.removalsTried);
        std::vector<std::string> strings = StringsOf(105);
        ASSERT_EQ(strings.size(), 1u);
        EXPECT_TRUE(StartsWith(
            strings[0], OneLine(std::string("Could not remove the form: ") + c.messageClass + "\n" +
                                library::MapiErrorText(MAPI_E_NO_ACCESS))))
            << strings[0];
        EXPECT_EQ(EventIds().back(), 105u);
        EXPECT_FALSE(Logged(104));

        // The site's forms go all the same.
        m_service->Cleanup();
        EXPECT_FALSE(HasForm(kUserForm));
        EXPECT_FALSE(HasForm(kAuthorizationForm));
    }
}

TEST_F(ServiceInProcess, MailThatNoNotificationAnnouncesIsProcessedByTheInboxPoll) {
    // This service ignores new-mail notifications, so the poll is the only way for later mail to
    // be noticed.
    UseService(std::make_unique<ObservedService>(false));
    m_service->SetPollIntervals(200, 50);
    ASSERT_TRUE(m_service->Initialize());
    auto inboxEmpty = [] { return mapi::ListMailboxMessages(kAgentDn, "Inbox").empty(); };
    // Sent after Initialize but before Run, so nothing processes the inbox yet.
    ASSERT_EQ(mapi::SendPlainMail({kJdoeDn, {kAgentDn}, "before the start", "body"}), S_OK);
    // Shows that the mail did arrive; otherwise the empty inbox below would prove nothing.
    ASSERT_FALSE(inboxEmpty());

    // Run blocks, so it gets a thread of its own while the test sends mail.
    std::thread loop([&] { m_service->Run(); });
    // The pass at once after the start, then one that only the poll can bring.
    EXPECT_TRUE(WaitFor(inboxEmpty));
    ASSERT_EQ(mapi::SendPlainMail({kJdoeDn, {kAgentDn}, "while running", "body"}), S_OK);
    EXPECT_TRUE(WaitFor(inboxEmpty));
    m_service->OnStop();
    loop.join();
    m_service->Cleanup();
    EXPECT_FALSE(Logged(102)) << "plain mail is deleted without a word";
}

TEST_F(ServiceInProcess, FlagsReadAsTrueWhateverValueButZeroTheyHoldAndChangeAsTrueOrFalse) {
    auto observed = std::make_unique<ObservedService>();
    // Moving the unique_ptr hands over ownership but leaves the object where it is, so the
    // reference stays valid; m_service has the base type and offers no SettingsCalls.
    ObservedService& service = *observed;
    UseService(std::move(observed));
    ASSERT_TRUE(service.Initialize());
    ASSERT_TRUE(WaitFor([] { return HasForm(kUserForm) && HasForm(kAuthorizationForm); }));
    // The callback for the record read at the start, which stores the settings without counting as
    // a change.
    ASSERT_EQ(service.SettingsCalls(), 1);

    struct Case {
        const char* description;
        StoredFlags flags;
        // Compared by truth, not by number. The marker going from 1 to 0xFFFF is no change, the
        // second case is the first, the third keeps every truth value, and the last turns the
        // marker on again, so the 107 events number 0, 1, 1, 2. The value 0x100 has a zero low
        // byte and would read as false if cut to one byte.
        bool changed;
    } cases[] = {
        // Setup wrote the marker as 1.
        {"the marker set as 0xFFFF", {0, 0, 0, 0xFFFF}, false},
        {"flags set as 2, 0xFFFF and 0x100, the marker cleared", {0x100, 2, 0xFFFF, 0}, true},
        {"the same flags set as other values", {1, 0xFFFF, 2, 0}, false},
        {"the marker set as 2", {1, 0xFFFF, 2, 2}, true},
    };
    // Starts at 1 for the callback the start has already made.
    int calls = 1;
    int changes = 0;
    library::ServiceSettings expected = SetupSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        WriteSettings(SetupSettings(), c.flags);
        ++calls;
        // Waits for this write's own callback before the next write, so two writes cannot merge
        // into one; an extra callback would fail the equality.
        ASSERT_TRUE(WaitFor([&] { return service.SettingsCalls() == calls; }));
        expected.authorizationRequired = c.flags.authorizationRequired != 0;
        expected.hideUserForm = c.flags.hideUserForm != 0;
        expected.managerAuthorizes = c.flags.managerAuthorizes != 0;
        expected.changeMarker = c.flags.changeMarker != 0;
        EXPECT_EQ(service.GetSettings(), expected);
        if (c.changed)
            ++changes;
        // The callback logs before it returns.
        std::vector<DWORD> ids = EventIds();
        // An exact count also proves that the rewrites without a change logged nothing.
        EXPECT_EQ(std::count(ids.begin(), ids.end(), 107u), changes);
    }
    // The hide flag stored as 2 and then 0xFFFF hid the user form in the republication.
    EXPECT_TRUE(WaitFor([] {
        auto form = mapi::FindForm(kUserForm);
        return form && form->configuration.description.hidden;
    }));
    Stop();
}

TEST_F(ServiceInProcess, LanguageFilesThatCameAfterTheStartAreListedOnlyAfterARestart) {
    const std::string english = std::string(kShareFolder) + "ENGLISH.INI";
    const std::string german = std::string(kShareFolder) + "GERMAN.INI";
    ASSERT_TRUE(DeleteFile(english.c_str()));
    auto files = [] {
        std::vector<std::string> names;
        // Without a form the list stays empty, so lists is false and a wait on it simply goes on.
        if (auto form = mapi::FindForm(kUserForm))
            for (const auto& file : form->configuration.platforms[0].files)
                names.push_back(file.name);
        return names;
    };
    auto lists = [&](const char* name) {
        auto names = files();
        return std::find(names.begin(), names.end(), name) != names.end();
    };

    ASSERT_TRUE(m_service->Initialize());
    ASSERT_TRUE(WaitFor([] { return HasForm(kUserForm) && HasForm(kAuthorizationForm); }));
    EXPECT_FALSE(lists("ENGLISH.INI"));
    // Gives the form another name than the built-in one, so the display name tells whether this
    // file was read.
    ASSERT_EQ(win32::WriteWorldFile(english, "[FORM]\r\nUserFormDisplay=Change Request\r\n"),
              ERROR_SUCCESS);
    ASSERT_EQ(win32::WriteWorldFile(german, "[FORM]\r\n"), ERROR_SUCCESS);

    // A republication follows the settings, not the share's new languages: the English
    // defaults that stand in for the missing file bring no ENGLISH.INI either.
    library::ServiceSettings settings = SetupSettings();
    settings.reminderDays = 7;
    WriteSettings(settings);
    // The new reminder value marks the republication as done; before that, the checks below would
    // look at the old form.
    ASSERT_TRUE(WaitFor([] { return Registration(kUserForm, "ReminderInterval") == "7"; }));
    EXPECT_FALSE(lists("ENGLISH.INI"));
    EXPECT_FALSE(lists("GERMAN.INI"));
    EXPECT_EQ(mapi::FindForm(kUserForm)->configuration.description.displayName,
              "Request For Property Changes (East)");
    Stop();

    // A new service object stands for the restart: it looks at the share afresh, while the old one
    // kept the languages it found at its start.
    UseService(std::make_unique<vl::service::CRequestService>());
    ASSERT_TRUE(m_service->Initialize());
    ASSERT_TRUE(WaitFor([&] { return lists("ENGLISH.INI"); }));
    EXPECT_TRUE(lists("GERMAN.INI"));
    // Now taken from the file written above, again with the site added: "Change Request" becomes
    // "Change Request (East)".
    EXPECT_EQ(mapi::FindForm(kUserForm)->configuration.description.displayName,
              "Change Request (East)");
    Stop();
}

}  // namespace
