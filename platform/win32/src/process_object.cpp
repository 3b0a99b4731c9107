// Process handles. Each child gets a thread that waits for its end, so that its waiters wake at
// once, its exit code is kept and no finished child is left behind unreaped.
#include "process_object.h"

#include <world/programs.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <sys/wait.h>
#include <system_error>
#include <thread>

namespace vl::win32 {

namespace {

struct Children {
    std::mutex mutex;
    std::map<int, std::weak_ptr<ProcessState>> byPid;
};

// Never destroyed: a child's watching thread may still reap it while the process ends.
Children& RunningChildren() {
    static Children& children = *new Children;
    return children;
}

DWORD ExitCodeOf(int status) {
    if (WIFEXITED(status))
        return static_cast<DWORD>(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return static_cast<DWORD>(128 + WTERMSIG(status));
    return 1;
}

void Reap(const std::shared_ptr<ProcessState>& state) {
    int status = 0;
    pid_t got;
    do {
        got = waitpid(state->pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    {
        Children& children = RunningChildren();
        std::lock_guard lock(children.mutex);
        children.byPid.erase(state->pid);
    }
    {
        std::lock_guard lock(WaitMutex());
        state->ended = true;
        // Someone else reaped it (ECHILD): it has ended, its code went to them.
        state->exitCode = got == state->pid ? ExitCodeOf(status) : 0;
    }
    NotifyWaiters();
}

}  // namespace

bool ProcessObject::IsSignaled() const {
    if (!m_state->ended && !m_state->child &&
        !vl::world::IsProcessAlive(m_state->pid, m_state->startTicks)) {
        m_state->ended = true;
        m_state->exitCode = 0;  // known only to its starter
    }
    return m_state->ended;
}

std::shared_ptr<ProcessState> WatchChild(int pid, std::int64_t startTicks, std::string program) {
    auto state = std::make_shared<ProcessState>();
    state->pid = pid;
    state->startTicks = startTicks;
    state->program = std::move(program);
    state->child = true;
    {
        Children& children = RunningChildren();
        std::lock_guard lock(children.mutex);
        children.byPid[pid] = state;
    }
    try {
        std::thread([state] { Reap(state); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: waiters then poll for its end like for any other process.
        state->child = false;
    }
    return state;
}

std::shared_ptr<ProcessState> FindChild(int pid) {
    Children& children = RunningChildren();
    std::lock_guard lock(children.mutex);
    auto it = children.byPid.find(pid);
    return it == children.byPid.end() ? nullptr : it->second.lock();
}

}  // namespace vl::win32
