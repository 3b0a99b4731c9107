// The registry's tables in the world: keys by parent and folded name, values by key.
#pragma once

#include "win32/registry.h"
#include "world/database.h"
#include "world/schema.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::win32::registry {

const world::Schema& Schema();

enum class Hive { LocalMachine, ClassesRoot, Users, CurrentUser };

inline constexpr const char* kLocalMachineName = "HKEY_LOCAL_MACHINE";
inline constexpr const char* kUsersName = "HKEY_USERS";

// A key as the store finds it: its row and its full path with the case kept.
struct StoredKey {
    std::int64_t id = 0;
    std::string machine;
    std::string path;
};

// The key of a hive on a machine; with create, made on first use as the system makes its hives
// (that needs a write transaction).
std::optional<StoredKey> FindHiveKey(world::Db& db, std::string_view machine, Hive hive,
                                     std::string_view account, bool create);

// The components of a relative key path; nullopt for one that starts with a backslash.
std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path);

bool KeyExists(world::Db& db, std::int64_t id);
std::optional<StoredKey> FindSubKey(world::Db& db, const StoredKey& parent,
                                    const std::vector<std::string>& components);
// Opens or creates each component; created tells whether the last one is new.
StoredKey CreateSubKey(world::Db& db, const StoredKey& parent,
                       const std::vector<std::string>& components, bool& created);
bool HasSubKeys(world::Db& db, std::int64_t id);
// False for a hive's own key, which cannot be deleted.
bool DeleteKey(world::Db& db, std::int64_t id);
// The name of the sub-key at that position of the enumeration order.
std::optional<std::string> SubKeyAt(world::Db& db, std::int64_t id, std::int64_t index);
std::vector<StoredKey> SubKeys(world::Db& db, const StoredKey& key);

std::optional<RegistryValue> FindValue(world::Db& db, std::int64_t key, std::string_view name);
void SetValue(world::Db& db, std::int64_t key, std::string_view name, DWORD type,
              std::span<const BYTE> data);
// False when there was no such value.
bool DeleteValue(world::Db& db, std::int64_t key, std::string_view name);
std::optional<RegistryValue> ValueAt(world::Db& db, std::int64_t key, std::int64_t index);
std::vector<RegistryValue> Values(world::Db& db, std::int64_t key);

// A full path ("HKLM\\SOFTWARE\\x") as its hive and the components below it; nullopt for a
// path that names no hive.
struct FullPath {
    Hive hive = Hive::LocalMachine;
    std::vector<std::string> components;
};
std::optional<FullPath> ParseFullPath(std::string_view path);

}  // namespace vl::win32::registry
