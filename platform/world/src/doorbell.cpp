// Bells as files under the world folder: a ring touches the file (one system call, whatever the
// number of waiters), a waiter's inotify descriptor becomes readable, and the kernel drops the
// watches of a process that dies, so nothing has to be cleaned up after it.
#include "world/doorbell.h"

#include "world/world.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vl::world {

namespace {

constexpr std::uint32_t kRingEvents =
    IN_ATTRIB | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

// Table names become file names: nothing that could leave the bells folder.
bool UsableName(std::string_view table) {
    return !table.empty() && table != "." && table != ".." &&
           table.find('/') == std::string_view::npos && table.find('\0') == std::string_view::npos;
}

std::filesystem::path BellsFolder(const std::filesystem::path& worldFolder) {
    return worldFolder / "bells";
}

}  // namespace

Doorbell::Doorbell() {
    m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_interrupt = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

Doorbell::~Doorbell() {
    if (m_inotify >= 0)
        close(m_inotify);
    if (m_interrupt >= 0)
        close(m_interrupt);
}

bool Doorbell::Watch(const World& world, std::string_view table) {
    return Watch(world.Folder(), table);
}

bool Doorbell::Watch(const std::filesystem::path& worldFolder, std::string_view table) {
    if (!UsableName(table))
        return false;
    std::filesystem::path bell = BellsFolder(worldFolder) / std::string(table);
    for (const Watched& watched : m_watched)
        if (watched.bell == bell)
            return watched.descriptor >= 0;
    Watched& watched = m_watched.emplace_back(Watched{bell, -1});
    if (Arm(watched))
        return true;
    m_unwatched = true;
    return false;
}

// Never creates a world: a bell goes only into a world folder that still exists.
bool Doorbell::Arm(Watched& watched) {
    if (m_inotify < 0)
        return false;
    std::error_code ec;
    std::filesystem::path folder = watched.bell.parent_path();
    if (!std::filesystem::is_directory(folder.parent_path(), ec))
        return false;
    std::filesystem::create_directory(folder, ec);
    int file = open(watched.bell.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (file < 0)
        return false;
    close(file);
    watched.descriptor = inotify_add_watch(m_inotify, watched.bell.c_str(), kRingEvents);
    return watched.descriptor >= 0;
}

bool Doorbell::Drain() {
    bool rang = false;
    if (m_inotify >= 0) {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            ssize_t got = read(m_inotify, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            rang = true;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // The bell file went away (its world was removed or replaced): its watch ended.
                if (event->mask & IN_IGNORED) {
                    for (Watched& watched : m_watched)
                        if (watched.descriptor == event->wd)
                            watched.descriptor = -1;
                    m_unwatched = true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
    if (m_unwatched) {
        m_unwatched = false;
        for (Watched& watched : m_watched)
            if (watched.descriptor < 0 && !Arm(watched))
                m_unwatched = true;
    }
    return rang;
}

bool Doorbell::Wait(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    if (Drain())
        return true;
    // A bell that is not watched may ring unheard: look again soon instead.
    bool capped = (m_unwatched || m_inotify < 0 || m_interrupt < 0) && timeout > kUnwatchedWait;
    if (capped)
        timeout = kUnwatchedWait;
    auto deadline = Clock::now() + timeout;
    pollfd fds[2];
    nfds_t count = 0;
    for (int fd : {m_inotify, m_interrupt})
        if (fd >= 0)
            fds[count++] = {fd, POLLIN, 0};
    bool woken = false;
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        int ms = static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX));
        if (count == 0) {
            std::this_thread::sleep_for(left);
            break;
        }
        int ready = poll(fds, count, ms);
        if (ready < 0 && errno == EINTR)
            continue;
        woken = ready > 0;
        break;
    }
    if (m_interrupt >= 0) {
        std::uint64_t value = 0;
        if (read(m_interrupt, &value, sizeof value) == sizeof value)
            woken = true;
    }
    return Drain() || woken || capped;
}

void Doorbell::Interrupt() {
    if (m_interrupt < 0)
        return;
    std::uint64_t one = 1;
    // The counter only grows until the waiter reads it; a full one has woken it already.
    [[maybe_unused]] ssize_t put = write(m_interrupt, &one, sizeof one);
}

void RingBells(const std::filesystem::path& worldFolder, const std::vector<std::string>& tables) {
    std::filesystem::path folder = BellsFolder(worldFolder);
    for (const std::string& table : tables) {
        if (!UsableName(table))
            continue;
        // Setting the times is a change of attributes that every watch of the file sees; a
        // table without a watcher has no file and fails here, which is fine.
        utimensat(AT_FDCWD, (folder / table).c_str(), nullptr, 0);
    }
}

}  // namespace vl::world
