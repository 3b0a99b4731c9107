// Events: manual-reset ones stay signalled until reset, auto-reset ones release one waiter.
#include "win32/sync.h"

#include "system_world.h"
#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/last_error.h"

namespace {

// An event is a single flag, not a counter: setting it twice before a wait runs still lets only
// one waiter through an auto-reset event.
class Event : public vl::win32::Waitable {
public:
    Event(bool manualReset, bool signaled) : m_manualReset(manualReset), m_signaled(signaled) {}

    bool IsSignaled() const override { return m_signaled; }
    // The wait calls this under WaitMutex() right after IsSignaled() returned true. Clearing the
    // flag within that same hold keeps a second waiter from taking the same signal.
    void Acquire() override {
        if (!m_manualReset)
            m_signaled = false;
    }
    void Set(bool signaled) {
        {
            std::lock_guard lock(vl::win32::WaitMutex());
            m_signaled = signaled;
        }
        // Only a set can satisfy a wait, so a reset wakes nobody. The lock is already released
        // here, so a woken thread can take WaitMutex() at once.
        if (signaled)
            vl::win32::NotifyWaiters();
    }

private:
    const bool m_manualReset;
    bool m_signaled;  // guarded by WaitMutex()
};

BOOL SetState(HANDLE handle, bool signaled) {
    auto event = vl::win32::FindHandleOf<Event>(handle);
    if (!event)
        return vl::win32::Fail(ERROR_INVALID_HANDLE);
    event->Set(signaled);
    return TRUE;
}

}  // namespace

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
    if (lpName && *lpName) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    DWORD code = vl::win32::WorldCall(
        "CreateEvent", [] { return vl::win32::WorldFault("CreateEvent").value_or(ERROR_SUCCESS); });
    if (code != ERROR_SUCCESS) {
        SetLastError(code);
        return nullptr;
    }
    HANDLE handle = vl::win32::AddHandle(std::make_shared<Event>(bManualReset, bInitialState));
    // Success clears the last error too, because callers of CreateEvent test it for
    // ERROR_ALREADY_EXISTS even when they get a handle.
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL SetEvent(HANDLE hEvent) {
    return SetState(hEvent, true);
}

BOOL ResetEvent(HANDLE hEvent) {
    return SetState(hEvent, false);
}
