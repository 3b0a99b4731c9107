// Wake-ups across processes: every committed change rings the bells of the tables it wrote, and
// a process that waits for changes to some tables sleeps on their bells instead of polling.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vl::world {

class World;

// A bell is a file under the world's "bells" folder, named after its table, that a committing
// process touches and a waiter watches with inotify. The database stays the truth: a waiter
// reads it again after every wake, and waits with a timeout, so that a ring it missed (the
// kernel refused a watch, the file went away) costs it only the time to its next look.
class Doorbell {
public:
    Doorbell();
    ~Doorbell();
    Doorbell(const Doorbell&) = delete;
    Doorbell& operator=(const Doorbell&) = delete;

    // Watches commits to the table in that world from now on: a change committed after this
    // returns ends a later Wait. False when it cannot be watched (Wait then looks often).
    bool Watch(const World& world, std::string_view table);
    bool Watch(const std::filesystem::path& worldFolder, std::string_view table);

    // Sleeps until a watched bell rings, Interrupt is called or the timeout passes; false on
    // the timeout. Rings that came while nobody waited end the next Wait at once.
    bool Wait(std::chrono::milliseconds timeout);
    // Ends the Wait that runs now or, failing that, the next one; any thread may call it.
    void Interrupt();

private:
    struct Watched {
        std::filesystem::path bell;
        int descriptor = -1;
    };
    bool Arm(Watched& watched);
    // True when something rang; re-arms watches whose bell file went away.
    bool Drain();

    int m_inotify = -1;
    int m_interrupt = -1;
    std::vector<Watched> m_watched;
    bool m_unwatched = false;  // some bell is not watched: Wait cannot sleep long
};

// Rings the bells of those tables in the world at folder. World::Write does it after each
// commit; a table nobody has watched has no bell, so its ring costs one failed lookup.
void RingBells(const std::filesystem::path& worldFolder, const std::vector<std::string>& tables);

// How long a Wait sleeps at most while some bell cannot be watched.
inline constexpr auto kUnwatchedWait = std::chrono::milliseconds(50);

}  // namespace vl::world
