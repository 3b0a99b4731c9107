// Threads: each runs its procedure once; the handle is signalled when it has returned.
#include "win32/thread.h"

#include "sync_mutex.h"
#include "system_world.h"
#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/last_error.h"

#include <future>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// A waitable that starts out unsignaled and is signaled once, for good, when the thread's
// procedure has returned.
class Thread : public vl::win32::Waitable {
public:
    bool IsSignaled() const override { return m_ended; }
    void End() {
        {
            // The flag is set under the mutex that guards it; the block then ends, so the lock is
            // released before the waiters are notified.
            std::lock_guard lock(vl::win32::WaitMutex());
            m_ended = true;
        }
        vl::win32::NotifyWaiters();
    }

private:
    bool m_ended = false;  // guarded by WaitMutex()
};

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
    // Creation flags are refused rather than ignored, so a request for a suspended thread fails
    // instead of running at once.
    if (!lpStartAddress || dwCreationFlags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD code = vl::win32::WorldCall("CreateThread", [] {
        return vl::win32::WorldFault("CreateThread").value_or(ERROR_SUCCESS);
    });
    if (code != ERROR_SUCCESS) {
        SetLastError(code);
        return nullptr;
    }
    // The new thread and the handle share this object, so the thread can still signal its end
    // after the handle has been closed.
    auto thread = std::make_shared<Thread>();
    std::promise<DWORD> started;
    std::future<DWORD> id = started.get_future();
    try {
        std::thread([thread, started = std::move(started), lpStartAddress, lpParameter]() mutable {
            started.set_value(GetCurrentThreadId());
            lpStartAddress(lpParameter);
            // Mutexes are given up before the thread is signaled, so whoever wakes on its end
            // finds them already abandoned.
            vl::win32::AbandonOwnedMutexes();
            thread->End();
        }).detach();
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Blocks until the new thread has told its id, which only that thread can ask for.
    DWORD threadId = id.get();
    if (lpThreadId)
        *lpThreadId = threadId;
    HANDLE handle = vl::win32::AddHandle(thread);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

DWORD GetCurrentThreadId() {
    return static_cast<DWORD>(gettid());
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}
