/*
 * Checks that AfxBeginThread runs a worker function with its parameter, once for a single worker
 * and then for fifty that end at once.
 */
#include "mfc/win_thread.h"

#include "mfc/sync_objects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct Work {
    // Manual reset: the signal stays set even if the worker finishes before the test begins to
    // wait.
    CEvent done{FALSE, TRUE};
    std::atomic<int> runs{0};
    std::atomic<DWORD> threadId{0};
};

UINT CountRun(LPVOID pParam) {
    auto* work = static_cast<Work*>(pParam);
    // Counted before the event is set, so the test sees the run once its wait returns.
    ++work->runs;
    work->done.SetEvent();
    return 0;
}

TEST(WinThread, WorkerRunsItsFunctionWithTheParameter) {
    Work work;
    CWinThread* thread = AfxBeginThread(CountRun, &work);
    ASSERT_NE(thread, nullptr);
    // Ten seconds at most, so a worker that never runs fails the test and does not hang it.
    ASSERT_TRUE(work.done.Lock(10000));
    EXPECT_EQ(work.runs.load(), 1);
}

UINT ReturnAtOnce(LPVOID pParam) {
    ++*static_cast<std::atomic<int>*>(pParam);
    return 7;
}

TEST(WinThread, WorkersThatEndAtOnceDeleteThemselvesSafely) {
    std::atomic<int> runs{0};
    for (int i = 0; i < 50; ++i)
        ASSERT_NE(AfxBeginThread(ReturnAtOnce, &runs), nullptr);
    while (runs.load() < 50)
        std::this_thread::yield();
    EXPECT_EQ(runs.load(), 50);
}

}  // namespace
