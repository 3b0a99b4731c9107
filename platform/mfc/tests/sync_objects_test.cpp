/*
 * Checks the mutex, the event and CSingleLock by letting real threads compete for them. The tests
 * use a zero timeout to ask whether an object is free at this moment, and INFINITE to wait for it.
 * Where the order of two threads matters, an atomic counter or a join fixes it, not a delay.
 */
#include "mfc/sync_objects.h"

#include "mfc/exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(SyncObjects, MutexKeepsOutASecondThreadUntilReleased) {
    CMutex mutex;
    CSingleLock lock(&mutex);
    ASSERT_TRUE(lock.Lock());
    EXPECT_TRUE(lock.IsLocked());

    // 1 means that the second thread was refused, 2 that it got the mutex.
    std::atomic<int> stage{0};
    std::thread other([&] {
        // Each thread uses its own CSingleLock, because that object remembers whether its holder
        // has the lock. Only the mutex is shared.
        CSingleLock otherLock(&mutex);
        EXPECT_FALSE(otherLock.Lock(0));
        EXPECT_FALSE(otherLock.IsLocked());
        stage = 1;
        EXPECT_TRUE(otherLock.Lock(INFINITE));
        EXPECT_TRUE(otherLock.IsLocked());
        stage = 2;
        // Released by the lock's destructor.
    });
    // Unlocking before stage 1 could let the other thread's zero-timeout attempt succeed.
    while (stage.load() < 1)
        std::this_thread::yield();
    EXPECT_EQ(stage.load(), 1);
    EXPECT_TRUE(lock.Unlock());
    EXPECT_FALSE(lock.IsLocked());
    other.join();
    EXPECT_EQ(stage.load(), 2);
    EXPECT_TRUE(lock.Lock(0));
}

TEST(SyncObjects, MutexSerialisesWorkOfTwoThreads) {
    CMutex mutex;
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 2000; ++i) {
            CSingleLock lock(&mutex, TRUE);
            int seen = counter;
            // Yielding between the read and the write invites the other thread in. Without the
            // mutex, updates would be lost and the sum would fall below 2 * 2000 = 4000.
            std::this_thread::yield();
            counter = seen + 1;
        }
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    EXPECT_EQ(counter, 4000);
}

TEST(SyncObjects, MutexMayBeTakenAgainByItsOwner) {
    // TRUE makes this thread the owner from the start, so the lock below is a second acquisition
    // and two releases are needed.
    CMutex mutex(TRUE);
    CSingleLock lock(&mutex, TRUE);
    EXPECT_TRUE(lock.IsLocked());
    lock.Unlock();
    EXPECT_TRUE(mutex.Unlock());
    std::thread other([&] {
        CSingleLock otherLock(&mutex);
        EXPECT_TRUE(otherLock.Lock(0));
    });
    other.join();
}

TEST(SyncObjects, AutoResetEventLetsOneWaitThroughPerSignal) {
    CEvent event;
    EXPECT_FALSE(event.Lock(0));
    EXPECT_TRUE(event.SetEvent());
    EXPECT_TRUE(event.Lock(0));
    EXPECT_FALSE(event.Lock(0));
}

TEST(SyncObjects, ManualResetEventStaysSignalledUntilReset) {
    CEvent ready(FALSE, TRUE);
    // The worker may begin to wait before or after SetEvent; a manual-reset event lets it through
    // in both cases.
    std::thread worker([&] { EXPECT_TRUE(ready.Lock(INFINITE)); });
    ready.SetEvent();
    worker.join();
    EXPECT_TRUE(ready.Lock(0));
    EXPECT_TRUE(ready.Lock(0));
    ready.ResetEvent();
    EXPECT_FALSE(ready.Lock(0));
    CEvent initially(TRUE, TRUE);
    EXPECT_TRUE(initially.Lock(0));
}

TEST(SyncObjects, ObjectThatCannotBeCreatedThrowsResourceException) {
    bool thrown = false;
    try {
        CMutex named(FALSE, "Global\\VelloraMutex");
    } catch (CResourceException* e) {
        thrown = true;
        // The exception is thrown as a pointer, and the handler has to delete it.
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}

}  // namespace
