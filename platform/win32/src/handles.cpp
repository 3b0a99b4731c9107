// The process's handle table and the last error.
#include "win32/handles.h"

#include "win32/errors.h"
#include "win32/last_error.h"

#include <unordered_map>

namespace {

thread_local DWORD t_lastError = 0;

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<vl::win32::KernelObject>> objects;
    std::uintptr_t next = 0x1000;
};

// The handle table and the wait core are never destroyed: threads that end children, calls
// and notifications may still use them while the process ends.
HandleTable& Table() {
    static HandleTable& table = *new HandleTable;
    return table;
}

}  // namespace

DWORD GetLastError() {
    return t_lastError;
}

void SetLastError(DWORD code) {
    t_lastError = code;
}

BOOL CloseHandle(HANDLE handle) {
    if (!vl::win32::RemoveHandle(handle))
        return vl::win32::Fail(ERROR_INVALID_HANDLE);
    return TRUE;
}

namespace vl::win32 {

std::mutex& WaitMutex() {
    static std::mutex& mutex = *new std::mutex;
    return mutex;
}

std::condition_variable& WaitCondition() {
    static std::condition_variable& condition = *new std::condition_variable;
    return condition;
}

void NotifyWaiters() {
    WaitCondition().notify_all();
}

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    std::uintptr_t value = table.next;
    table.next += 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == table.objects.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> released;
    HandleTable& table = Table();
    {
        std::lock_guard lock(table.mutex);
        auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == table.objects.end())
            return false;
        released = std::move(it->second);
        table.objects.erase(it);
    }
    // The object dies outside the table lock: its destructor may close other handles.
    return true;
}

}  // namespace vl::win32
