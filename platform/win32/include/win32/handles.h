// Kernel object handles of this process, and the one mechanism that every wait goes through.
#pragma once

#include "win32/types.h"

#include <condition_variable>
#include <memory>
#include <mutex>

BOOL CloseHandle(HANDLE handle);

namespace vl::win32 {

class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// An object a thread can wait for. Its state is read and changed only under WaitMutex();
// whoever changes it so that a wait may end calls NotifyWaiters().
class Waitable : public KernelObject {
public:
    // Whether a wait by the calling thread would be satisfied now.
    virtual bool IsSignaled() const = 0;
    // Called when a wait is satisfied by this object: auto-reset events reset, a mutex is
    // taken by the calling thread.
    virtual void Acquire() {}
    // A mutex whose owner thread ended while holding it: the wait that takes it reports so.
    virtual bool IsAbandoned() const { return false; }
    // The state changes without a notification (another process ends): waiters poll.
    virtual bool IsPolled() const { return false; }
};

std::mutex& WaitMutex();
void NotifyWaiters();
std::condition_variable& WaitCondition();

// Handles never repeat within a process, so a stale handle cannot reach a new object.
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
template <typename T>
std::shared_ptr<T> FindHandleOf(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(FindHandle(handle));
}
// Removes the handle; false if it was not open.
bool RemoveHandle(HANDLE handle);

}  // namespace vl::win32
