// Mutexes: owned by a thread, taken again by their owner without blocking (with a count), and
// abandoned when the owner ends while holding them.
#include "win32/sync.h"

#include "sync_mutex.h"
#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/last_error.h"
#include "win32/thread.h"

#include <algorithm>
#include <vector>

namespace {

class Mutex;

// The mutexes the thread has taken; its destructor runs when the thread ends.
struct OwnedMutexes {
    std::vector<std::weak_ptr<Mutex>> mutexes;  // touched only by its own thread
    ~OwnedMutexes() { vl::win32::AbandonOwnedMutexes(); }
};
thread_local OwnedMutexes t_owned;

class Mutex : public vl::win32::Waitable, public std::enable_shared_from_this<Mutex> {
public:
    bool IsSignaled() const override { return m_owner == 0 || m_owner == GetCurrentThreadId(); }
    bool IsAbandoned() const override { return m_abandoned; }
    void Acquire() override {
        DWORD self = GetCurrentThreadId();
        if (m_owner == self) {
            ++m_count;
            return;
        }
        m_owner = self;
        m_count = 1;
        m_abandoned = false;
        t_owned.mutexes.push_back(weak_from_this());
    }
    // Under WaitMutex(): false if the calling thread does not own the mutex.
    bool Release() {
        if (m_owner != GetCurrentThreadId())
            return false;
        if (--m_count == 0) {
            m_owner = 0;
            std::erase_if(t_owned.mutexes, [this](const std::weak_ptr<Mutex>& weak) {
                auto mutex = weak.lock();
                return !mutex || mutex.get() == this;
            });
        }
        return true;
    }
    // Under WaitMutex(), on the owner's thread as it ends.
    bool AbandonBy(DWORD thread) {
        if (m_owner != thread)
            return false;
        m_owner = 0;
        m_count = 0;
        m_abandoned = true;
        return true;
    }

private:
    // Guarded by WaitMutex().
    DWORD m_owner = 0;
    unsigned m_count = 0;
    bool m_abandoned = false;
};

}  // namespace

namespace vl::win32 {

void AbandonOwnedMutexes() {
    bool any = false;
    {
        std::lock_guard lock(WaitMutex());
        DWORD self = GetCurrentThreadId();
        for (auto& weak : t_owned.mutexes)
            if (auto mutex = weak.lock())
                any = mutex->AbandonBy(self) || any;
        t_owned.mutexes.clear();
    }
    if (any)
        NotifyWaiters();
}

}  // namespace vl::win32

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
    if (lpName && *lpName) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto mutex = std::make_shared<Mutex>();
    if (bInitialOwner) {
        std::lock_guard lock(vl::win32::WaitMutex());
        mutex->Acquire();
    }
    HANDLE handle = vl::win32::AddHandle(mutex);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL ReleaseMutex(HANDLE hMutex) {
    auto mutex = vl::win32::FindHandleOf<Mutex>(hMutex);
    if (!mutex)
        return vl::win32::Fail(ERROR_INVALID_HANDLE);
    {
        std::lock_guard lock(vl::win32::WaitMutex());
        if (!mutex->Release())
            return vl::win32::Fail(ERROR_NOT_OWNER);
    }
    vl::win32::NotifyWaiters();
    return TRUE;
}
