// Handles to processes: the process itself and its primary thread, both signalled at its end.
#pragma once

#include "win32/handles.h"
#include "win32/process.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vl::win32 {

// What every handle to one process shares.
struct ProcessState {
    int pid = 0;
    std::int64_t startTicks = 0;
    std::string program;  // its path as its machine sees it
    // Started by this process: its end is noticed at once and its exit code is known.
    bool child = false;
    // Guarded by WaitMutex().
    bool ended = false;
    DWORD exitCode = STILL_ACTIVE;
};

class ProcessObject : public Waitable {
public:
    enum class Kind { Process, PrimaryThread };

    ProcessObject(std::shared_ptr<ProcessState> state, Kind kind, DWORD access = kAllAccess)
        : m_state(std::move(state)), m_kind(kind), m_access(access) {}

    bool IsSignaled() const override;
    bool IsPolled() const override { return !m_state->child; }

    ProcessState& State() const { return *m_state; }
    Kind GetKind() const { return m_kind; }
    // Whether the handle was opened with all of these rights.
    bool Allows(DWORD access) const { return (m_access & access) == access; }

    static constexpr DWORD kAllAccess = 0x001FFFFF;

private:
    std::shared_ptr<ProcessState> m_state;
    Kind m_kind;
    DWORD m_access;
};

// The handle value a process's program module has in the module calls.
inline HMODULE ProgramModule() {
    return reinterpret_cast<HMODULE>(0x00400000);
}

// Watches a process this one started until it ends; its end signals every handle to it.
std::shared_ptr<ProcessState> WatchChild(int pid, std::int64_t startTicks, std::string program);
// A child of this process that has not ended yet, or null.
std::shared_ptr<ProcessState> FindChild(int pid);

}  // namespace vl::win32
