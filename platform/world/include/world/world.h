// The world: one folder holding the database of every stand-in's state and each machine's disks.
#pragma once

#include "world/database.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

namespace vl::world {

class World {
public:
    // The world named by VL_WORLD, or the per-user default; opened on first use.
    static World& Current();
    // Points this process at another world folder (tests, vlworld); later calls use it.
    static void SetCurrent(const std::filesystem::path& folder);
    // Creates an empty world (database and machines folder); fails if one exists.
    static void Create(const std::filesystem::path& folder);
    static bool Exists(const std::filesystem::path& folder);
    static std::filesystem::path DefaultFolder();

    explicit World(std::filesystem::path folder);

    const std::filesystem::path& Folder() const { return m_folder; }
    std::filesystem::path MachinesFolder() const { return m_folder / "machines"; }
    // Changes every time a world is opened in this process: caches key on it.
    std::uint64_t Generation() const { return m_generation; }

    // One short transaction; a process killed inside leaves the world as it was.
    template <typename F>
    auto Write(F&& body) -> std::invoke_result_t<F, Db&> {
        Db& db = Connection();
        return Transact(db, true, std::forward<F>(body));
    }
    template <typename F>
    auto Read(F&& body) -> std::invoke_result_t<F, Db&> {
        Db& db = Connection();
        return Transact(db, false, std::forward<F>(body));
    }

    // This thread's connection to the world database.
    Db& Connection();

private:
    template <typename F>
    auto Transact(Db& db, bool write, F&& body) -> std::invoke_result_t<F, Db&> {
        using Result = std::invoke_result_t<F, Db&>;
        Begin(db, write);
        if constexpr (std::is_void_v<Result>) {
            try {
                body(db);
            } catch (...) {
                End(db, false);
                throw;
            }
            End(db, true);
        } else {
            std::optional<Result> result;
            try {
                result.emplace(body(db));
            } catch (...) {
                End(db, false);
                throw;
            }
            End(db, true);
            return std::move(*result);
        }
    }
    void Begin(Db& db, bool write);
    void End(Db& db, bool commit);
    void RecountFaultCalls(Db& db, const std::vector<std::pair<int, std::int64_t>>& calls);

    std::filesystem::path m_folder;
    std::uint64_t m_generation;
};

// The time the world waits for a lock held by another process before it reports a failure.
inline constexpr int kBusyTimeoutMs = 10000;

}  // namespace vl::world
