// Registry keys and values in the world database. Names are matched on their folded form so
// that any letter, not only ASCII, compares without regard to case; the name keeps its case.
#include "registry_store.h"

#include "world/text.h"

#include <algorithm>

namespace vl::win32::registry {

using world::Db;

// Built on the first call and shared afterwards. The machine column ignores ASCII case in lookups
// and in the unique constraint, which has to include it because the hive roots of all machines
// share one parent number.
const world::Schema& Schema() {
    // Key ids are never reused, so a handle of a deleted key cannot reach a newer one.
    static const world::Schema schema("registry", {
                                                      R"sql(
            CREATE TABLE registry_keys (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                machine TEXT NOT NULL COLLATE NOCASE,
                parent INTEGER NOT NULL,
                name TEXT NOT NULL,
                folded TEXT NOT NULL,
                UNIQUE (parent, folded, machine));
            CREATE TABLE registry_values (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                key INTEGER NOT NULL REFERENCES registry_keys(id) ON DELETE CASCADE,
                name TEXT NOT NULL,
                folded TEXT NOT NULL,
                type INTEGER NOT NULL,
                data BLOB NOT NULL,
                UNIQUE (key, folded));
            )sql",
                                                  });
    return schema;
}

namespace {

// Marks the row of a hive root. SQLite numbers AUTOINCREMENT rows from 1, so no real key has this
// id.
constexpr std::int64_t kNoParent = 0;

std::string Join(std::string_view path, std::string_view name) {
    return std::string(path) + "\\" + std::string(name);
}

// Compares folded names but builds the path from the stored one: asking for "software" where
// "SOFTWARE" is stored gives a path ending in "SOFTWARE".
std::optional<StoredKey> FindChild(Db& db, const StoredKey& parent, std::string_view name) {
    auto row = db.Query(
        "SELECT id, name FROM registry_keys WHERE machine = ? AND parent = ?"
        " AND folded = ?",
        parent.machine, parent.id, world::FoldCase(name));
    if (!row.Step())
        return std::nullopt;
    return StoredKey{row.Int(0), parent.machine, Join(parent.path, row.Text(1))};
}

// An existing child wins and keeps its spelling; the given name's case is stored only when the row
// is new. The lookup also keeps the insert from breaking the unique constraint.
StoredKey CreateChild(Db& db, const StoredKey& parent, std::string_view name, bool& created) {
    if (auto found = FindChild(db, parent, name)) {
        created = false;
        return *found;
    }
    db.Run("INSERT INTO registry_keys (machine, parent, name, folded) VALUES (?, ?, ?, ?)",
           parent.machine, parent.id, name, world::FoldCase(name));
    created = true;
    return StoredKey{db.LastInsertId(), parent.machine, Join(parent.path, name)};
}

// The constant name is stored as its own folded form and looked up the same way, without FoldCase.
// Both statements have to keep using the identical string, or an existing root would not be found.
std::optional<StoredKey> Root(Db& db, std::string_view machine, const char* name, bool create) {
    auto row =
        db.Query("SELECT id FROM registry_keys WHERE machine = ? AND parent = ? AND folded = ?",
                 machine, kNoParent, name);
    if (row.Step())
        return StoredKey{row.Int(0), std::string(machine), name};
    if (!create)
        return std::nullopt;
    db.Run("INSERT INTO registry_keys (machine, parent, name, folded) VALUES (?, ?, ?, ?)", machine,
           kNoParent, name, name);
    return StoredKey{db.LastInsertId(), std::string(machine), name};
}

// Account names cannot hold a slash, so it stands in for the backslash that a key name cannot.
std::string AccountKeyName(std::string_view account) {
    std::string name(account);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// Follows the components one level at a time from key. Without create, the first missing level
// makes the result nullopt; an empty list returns the starting key as it came, even when that is
// nullopt.
std::optional<StoredKey> Walk(Db& db, std::optional<StoredKey> key,
                              const std::vector<std::string>& components, bool create,
                              bool* created = nullptr) {
    // Overwritten at each level, so in the end it speaks for the last component: creating a\b
    // where a exists reports true, and opening an existing a\b reports false.
    bool isNew = false;
    for (const std::string& component : components) {
        if (!key)
            return std::nullopt;
        key = create ? CreateChild(db, *key, component, isNew) : FindChild(db, *key, component);
    }
    if (created)
        *created = isNew;
    return key;
}

}  // namespace

// Maps the four hives onto two stored roots. The resulting paths show the real place: a
// CurrentUser key starts with HKEY_USERS and the account's key name, not with HKEY_CURRENT_USER.
std::optional<StoredKey> FindHiveKey(Db& db, std::string_view machine, Hive hive,
                                     std::string_view account, bool create) {
    switch (hive) {
        case Hive::LocalMachine:
            return Root(db, machine, kLocalMachineName, create);
        case Hive::ClassesRoot:
            // With create off and no root, Walk receives nullopt and passes it on, so the root
            // needs no check here.
            return Walk(db, Root(db, machine, kLocalMachineName, create), {"SOFTWARE", "Classes"},
                        create);
        case Hive::Users:
            return Root(db, machine, kUsersName, create);
        case Hive::CurrentUser:
            // The account goes in as one ready component and is not split at separators.
            return Walk(db, Root(db, machine, kUsersName, create), {AccountKeyName(account)},
                        create);
    }
    return std::nullopt;
}

// Doubled and trailing backslashes are dropped: "a\\b\" gives a and b. An empty path gives an
// empty list, which stands for the starting key itself and is not an error.
std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path) {
    if (!path.empty() && path.front() == '\\')
        return std::nullopt;
    std::vector<std::string> components;
    for (std::string& part : world::SplitString(path, '\\'))
        if (!part.empty())
            components.push_back(std::move(part));
    return components;
}

bool KeyExists(Db& db, std::int64_t id) {
    return db.QueryInt("SELECT 1 FROM registry_keys WHERE id = ?", id).has_value();
}

std::optional<StoredKey> FindSubKey(Db& db, const StoredKey& parent,
                                    const std::vector<std::string>& components) {
    return Walk(db, parent, components, false);
}

// The dereference holds because the walk starts from a real key and CreateChild returns one at
// each level. With no components, parent comes back and created stays false.
StoredKey CreateSubKey(Db& db, const StoredKey& parent, const std::vector<std::string>& components,
                       bool& created) {
    created = false;
    return *Walk(db, parent, components, true, &created);
}

bool HasSubKeys(Db& db, std::int64_t id) {
    return db.QueryInt("SELECT 1 FROM registry_keys WHERE parent = ? LIMIT 1", id).has_value();
}

bool DeleteKey(Db& db, std::int64_t id) {
    // A missing id and a hive root both end up as kNoParent here, so the caller gets false for
    // either. Sub-keys are not looked at; HasSubKeys is the separate test for them.
    if (db.QueryInt("SELECT parent FROM registry_keys WHERE id = ?", id).value_or(kNoParent) ==
        kNoParent)
        return false;
    // Removing the values first does not depend on the cascade, which SQLite carries out only on
    // connections with foreign keys enabled.
    db.Run("DELETE FROM registry_values WHERE key = ?", id);
    db.Run("DELETE FROM registry_keys WHERE id = ?", id);
    return true;
}

// Positions follow the folded name and are counted anew in each call, so creating or deleting a
// sibling between calls can shift them. An index past the end gives nullopt.
std::optional<std::string> SubKeyAt(Db& db, std::int64_t id, std::int64_t index) {
    auto row =
        db.Query("SELECT name FROM registry_keys WHERE parent = ? ORDER BY folded LIMIT 1 OFFSET ?",
                 id, index);
    if (!row.Step())
        return std::nullopt;
    return row.Text(0);
}

// Uses the same order as SubKeyAt. The parent's id already fixes the machine, so the query need
// not name it.
std::vector<StoredKey> SubKeys(Db& db, const StoredKey& key) {
    std::vector<StoredKey> keys;
    auto row =
        db.Query("SELECT id, name FROM registry_keys WHERE parent = ? ORDER BY folded", key.id);
    while (row.Step())
        keys.push_back({row.Int(0), key.machine, Join(key.path, row.Text(1))});
    return keys;
}

namespace {

// Expects a row that Step has just delivered, with the columns in the order name, type, data; each
// query that feeds it must select them that way.
RegistryValue ValueOf(world::Statement& row) {
    return RegistryValue{row.Text(0), static_cast<DWORD>(row.Int(1)), row.Bytes(2)};
}

}  // namespace

std::optional<RegistryValue> FindValue(Db& db, std::int64_t key, std::string_view name) {
    auto row = db.Query("SELECT name, type, data FROM registry_values WHERE key = ? AND folded = ?",
                        key, world::FoldCase(name));
    if (!row.Step())
        return std::nullopt;
    return ValueOf(row);
}

void SetValue(Db& db, std::int64_t key, std::string_view name, DWORD type,
              std::span<const BYTE> data) {
    // An existing value keeps its name's case and its place in the enumeration order.
    db.Run(
        "INSERT INTO registry_values (key, name, folded, type, data) VALUES (?, ?, ?, ?, ?)"
        " ON CONFLICT (key, folded) DO UPDATE SET type = excluded.type, data = excluded.data",
        key, name, world::FoldCase(name), type, data);
}

bool DeleteValue(Db& db, std::int64_t key, std::string_view name) {
    // The unique constraint on key and folded name means at most one row goes.
    db.Run("DELETE FROM registry_values WHERE key = ? AND folded = ?", key, world::FoldCase(name));
    return db.Changes() > 0;
}

// Values are numbered by row id, thus in the order they were first written, unlike sub-keys, which
// sort by name. Overwriting a value keeps its id and so moves no position.
std::optional<RegistryValue> ValueAt(Db& db, std::int64_t key, std::int64_t index) {
    auto row = db.Query(
        "SELECT name, type, data FROM registry_values WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?",
        key, index);
    if (!row.Step())
        return std::nullopt;
    return ValueOf(row);
}

std::vector<RegistryValue> Values(Db& db, std::int64_t key) {
    std::vector<RegistryValue> values;
    auto row =
        db.Query("SELECT name, type, data FROM registry_values WHERE key = ? ORDER BY id", key);
    while (row.Step())
        values.push_back(ValueOf(row));
    return values;
}

// "hklm\SOFTWARE\x" gives LocalMachine with SOFTWARE and x, as hive names match in short or long
// form without regard to case. A hive name alone is valid and leaves no components.
std::optional<FullPath> ParseFullPath(std::string_view path) {
    static const struct {
        const char* shortName;
        const char* longName;
        Hive hive;
    } kHives[] = {
        {"HKLM", kLocalMachineName, Hive::LocalMachine},
        {"HKCR", "HKEY_CLASSES_ROOT", Hive::ClassesRoot},
        {"HKU", kUsersName, Hive::Users},
        {"HKCU", "HKEY_CURRENT_USER", Hive::CurrentUser},
    };
    auto components = SplitKeyPath(path);
    if (!components || components->empty())
        return std::nullopt;
    for (const auto& hive : kHives) {
        if (world::EqualsNoCase(components->front(), hive.shortName) ||
            world::EqualsNoCase(components->front(), hive.longName)) {
            // The hive name is taken off so that the rest is relative to the key FindHiveKey
            // returns, ready for FindSubKey or CreateSubKey.
            components->erase(components->begin());
            return FullPath{hive.hive, std::move(*components)};
        }
    }
    return std::nullopt;
}

}  // namespace vl::win32::registry
