/*
 * Exercises events, mutexes, waits and thread creation through their handles, checking return
 * values and, for most refusals, the last error as well. Objects are normally made through a local
 * Handles, which closes them at scope end, and their state is mostly read by waits with a zero
 * timeout, which answer at once. Such a wait still takes what it finds, so the order of waits
 * within a test matters. Where ownership counts, a second thread does the wait or release and is
 * joined before its result is read. The last error is zeroed before a checked refusal, so a stale
 * code cannot pass for the expected one.
 */
#include "win32/sync.h"

#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/last_error.h"
#include "win32/thread.h"

#include <world/builder.h>
#include <world/faults.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// Closes the handles of a test whatever its outcome.
class Handles {
public:
    // A failed ASSERT returns from the test body, so closing has to happen in a destructor. A
    // handle added here must not also be closed by the test.
    ~Handles() {
        for (HANDLE handle : m_handles)
            CloseHandle(handle);
    }
    // Uses EXPECT because ASSERT needs a function returning void. A null handle is therefore
    // recorded as a failure, but still stored and returned, and the test goes on.
    HANDLE Add(HANDLE handle) {
        EXPECT_NE(handle, nullptr);
        m_handles.push_back(handle);
        return handle;
    }
    HANDLE Event(bool manualReset, bool signaled = false) {
        return Add(CreateEvent(nullptr, manualReset, signaled, nullptr));
    }

private:
    std::vector<HANDLE> m_handles;
};

// What a wait of another thread gives (a mutex is owned per thread).
DWORD WaitOnOtherThread(HANDLE handle, DWORD timeout = 0) {
    DWORD result = 0;
    // The join makes reading the result sound. It also means the waiting thread has ended on
    // return, so a mutex it took is left abandoned rather than released.
    std::thread([&] { result = WaitForSingleObject(handle, timeout); }).join();
    return result;
}

DWORD WINAPI SetEventProc(LPVOID event) {
    SetEvent(static_cast<HANDLE>(event));
    return 0;
}

TEST(Events, ManualResetStaysSignalledAutoResetReleasesOneWait) {
    struct Case {
        bool manualReset;
        DWORD secondWait;
    } cases[] = {{true, WAIT_OBJECT_0}, {false, WAIT_TIMEOUT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manualReset ? "manual reset" : "auto reset");
        Handles handles;
        HANDLE event = handles.Event(c.manualReset);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        ASSERT_TRUE(SetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
        // The first wait leaves a manual reset event set, so this one succeeds too. With auto
        // reset the first wait cleared it, so this one times out.
        EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait);
        // Setting it again first makes the reset observable for auto reset, whose event was
        // already clear at this point.
        ASSERT_TRUE(SetEvent(event));
        ASSERT_TRUE(ResetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    }
}

TEST(Events, AnInitiallySignalledEventSatisfiesTheFirstWait) {
    Handles handles;
    HANDLE event = handles.Event(false, true);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST(Events, NamedEventsAreRefused) {
    SetLastError(0);
    EXPECT_EQ(CreateEvent(nullptr, TRUE, FALSE, "WorkStart"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    Handles handles;
    handles.Add(CreateEvent(nullptr, TRUE, FALSE, ""));  // an empty name is no name
}

TEST(Waits, WaitAnyReportsTheLowestSignalledIndexAndTakesOnlyThatObject) {
    Handles handles;
    HANDLE events[] = {handles.Event(false), handles.Event(false), handles.Event(false)};
    // Set in the order 2, then 1, so that the results 1, then 2, prove that the index decides and
    // not the order of signalling. Auto reset makes each take visible: the third wait finds
    // nothing left.
    SetEvent(events[2]);
    SetEvent(events[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
}

TEST(Waits, WaitAllTakesNothingUntilEveryObjectIsSignalled) {
    Handles handles;
    HANDLE events[] = {handles.Event(false), handles.Event(false)};
    SetEvent(events[0]);
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0);  // still set, then taken
    SetEvent(events[0]);
    SetEvent(events[1]);
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_OBJECT_0);
    // Waiting for any of the two shows that the successful wait above cleared both events.
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT);
}

TEST(Waits, WaitAllEndsWhenTheLastObjectIsSignalledByAnotherThread) {
    Handles handles;
    HANDLE events[] = {handles.Event(true, true), handles.Event(true)};
    HANDLE thread = handles.Add(CreateThread(nullptr, 0, SetEventProc, events[1], 0, nullptr));
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, INFINITE), WAIT_OBJECT_0);
    // The thread must be finished with the event before Handles closes it.
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
}

TEST(Waits, WaitAllRefusesTheSameObjectTwice) {
    Handles handles;
    HANDLE event = handles.Event(true, true);
    HANDLE twice[] = {event, event};
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The same array is accepted when any object will do, and the lowest index is reported.
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
}

TEST(Waits, AFiniteTimeoutEndsTheWait) {
    Handles handles;
    HANDLE events[] = {handles.Event(true), handles.Event(false)};
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 30), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 30), WAIT_TIMEOUT);
}

TEST(Waits, AHandleThatIsNotAnOpenWaitableObjectFailsWithInvalidHandle) {
    struct NotWaitable : vl::win32::KernelObject {};
    // Created signalled, so a wait that still reached the closed object would succeed and be
    // noticed. It stays out of Handles because it is closed here, and the test relies on its value
    // not being given to the handles made next.
    HANDLE closed = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    CloseHandle(closed);
    Handles handles;
    HANDLE other = handles.Add(vl::win32::AddHandle(std::make_shared<NotWaitable>()));
    HANDLE signaled = handles.Event(true, true);
    for (HANDLE bad : {closed, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, other}) {
        SetLastError(0);
        // The infinite timeout shows that a bad handle is refused before any blocking; otherwise
        // the test would hang.
        EXPECT_EQ(WaitForSingleObject(bad, INFINITE), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        // A signalled object beside it does not hide the bad handle.
        HANDLE both[] = {signaled, bad};
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(0);
        EXPECT_FALSE(SetEvent(bad));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(ResetEvent(bad));
        EXPECT_FALSE(ReleaseMutex(bad));
    }
}

TEST(Waits, TooFewOrTooManyHandlesFailWithInvalidParameter) {
    Handles handles;
    // One more than the 64 handles a single wait accepts. The array is valid for both counts
    // below, so only the count can cause the refusal.
    std::vector<HANDLE> events(65);
    for (HANDLE& event : events)
        event = handles.Event(true, true);
    for (DWORD count : {0u, 65u}) {
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(count, events.data(), FALSE, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(WaitForMultipleObjects(64, events.data(), TRUE, 0), WAIT_OBJECT_0);
}

TEST(Mutexes, TheOwnerTakesItAgainAndOthersWaitUntilEveryTakeIsReleased) {
    Handles handles;
    // Created owned, which counts as the first take, and the wait below is the second. After one
    // release a take remains and the other thread still times out; after two the mutex is free,
    // and a third release fails.
    HANDLE mutex = handles.Add(CreateMutex(nullptr, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitOnOtherThread(mutex), WAIT_TIMEOUT);
    ASSERT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitOnOtherThread(mutex), WAIT_TIMEOUT);
    ASSERT_TRUE(ReleaseMutex(mutex));
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    EXPECT_EQ(WaitOnOtherThread(mutex), WAIT_OBJECT_0);
}

TEST(Mutexes, OnlyTheOwnerMayReleaseIt) {
    Handles handles;
    HANDLE mutex = handles.Add(CreateMutex(nullptr, FALSE, nullptr));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    BOOL released = TRUE;
    DWORD error = 0;
    std::thread([&] {
        released = ReleaseMutex(mutex);
        // The last error is kept per thread, so it has to be read on the thread whose release
        // failed.
        error = GetLastError();
    }).join();
    EXPECT_FALSE(released);
    EXPECT_EQ(error, ERROR_NOT_OWNER);
    // The refused release left the ownership untouched.
    EXPECT_TRUE(ReleaseMutex(mutex));
}

TEST(Mutexes, AMutexWhoseOwnerEndedIsReportedAbandonedOnceToItsNextOwner) {
    Handles handles;
    HANDLE mutex = handles.Add(CreateMutex(nullptr, FALSE, nullptr));
    HANDLE thread = handles.Add(CreateThread(
        nullptr, 0,
        [](LPVOID mutex) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(mutex), 0); },
        mutex, 0, nullptr));
    // The thread returns still owning the mutex, and only after its end is the mutex certain to be
    // abandoned.
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // The unset event comes first, so the result must carry the mutex's index, 1, on top of
    // WAIT_ABANDONED_0.
    HANDLE waited[] = {handles.Event(true), mutex};
    EXPECT_EQ(WaitForMultipleObjects(2, waited, FALSE, 0), WAIT_ABANDONED_0 + 1);
    EXPECT_EQ(WaitOnOtherThread(mutex), WAIT_TIMEOUT);  // this thread owns it now
    ASSERT_TRUE(ReleaseMutex(mutex));
    // Being taken once cleared the abandoned state, so this is an ordinary success.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
}

TEST(Mutexes, WaitAllWithAnAbandonedMutexTakesEverythingAndNamesTheMutex) {
    Handles handles;
    HANDLE mutex = handles.Add(CreateMutex(nullptr, FALSE, nullptr));
    EXPECT_EQ(WaitOnOtherThread(mutex), WAIT_OBJECT_0);
    HANDLE waited[] = {handles.Event(false, true), mutex};
    EXPECT_EQ(WaitForMultipleObjects(2, waited, TRUE, 0), WAIT_ABANDONED_0 + 1);
    // The auto reset event was taken along with the mutex, although the result named only the
    // mutex.
    EXPECT_EQ(WaitForSingleObject(waited[0], 0), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
}

TEST(Threads, AThreadHandleIsSignalledWhenItsProcedureHasReturned) {
    struct Shared {
        HANDLE go;
        std::atomic<DWORD> id{0};
    };
    Handles handles;
    Shared shared{handles.Event(true)};
    DWORD id = 0;
    HANDLE thread = handles.Add(CreateThread(
        nullptr, 0,
        [](LPVOID data) -> DWORD {
            auto* shared = static_cast<Shared*>(data);
            shared->id = GetCurrentThreadId();
            WaitForSingleObject(shared->go, INFINITE);
            return 0;
        },
        &shared, 0, &id));
    // The procedure cannot return before the event is set, so this timeout does not depend on
    // scheduling.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    SetEvent(shared.go);
    // Also keeps the local Shared alive until the thread has finished with it, and guarantees that
    // its id is stored before the comparison below.
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_EQ(id, shared.id.load());
    EXPECT_NE(id, GetCurrentThreadId());
}

TEST(Threads, OnlyThreadsThatRunAtOnceAreCreated) {
    SetLastError(0);
    EXPECT_EQ(CreateThread(nullptr, 0, SetEventProc, nullptr, 4 /* suspended */, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Faults, AFaultRuleMakesEventAndThreadCreationFail) {
    vl::world::TemporaryWorld world;
    world.Builder().Workstation("WKS1");
    struct Case {
        const char* operation;
        std::function<HANDLE()> create;
    } cases[] = {
        {"CreateEvent", [] { return CreateEvent(nullptr, TRUE, TRUE, nullptr); }},
        {"CreateThread",
         [] { return CreateThread(nullptr, 0, SetEventProc, nullptr, 0, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        vl::world::World::Current().Write([&](vl::world::Db& db) {
            // Removes the previous case's rule, so each case runs with its own rule alone.
            vl::world::ClearFaultRules(db);
            vl::world::FaultRule rule;
            rule.operation = c.operation;
            rule.when = vl::world::FaultWhen::Count;
            rule.code = ERROR_NOT_ENOUGH_MEMORY;
            vl::world::AddFaultRule(db, rule);
        });
        SetLastError(0);
        EXPECT_EQ(c.create(), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
        HANDLE second = c.create();  // the rule counted only one call
        EXPECT_NE(second, nullptr);
        if (second)
            WaitForSingleObject(second, INFINITE);  // a set event, or a thread that ends at once
        CloseHandle(second);
    }
}

}  // namespace
