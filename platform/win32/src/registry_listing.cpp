// Registry access by full path, without handles or fault rules: for the world tool, test
// fixtures and stand-ins that record what the system would have written.
#include "registry_store.h"

#include "world/identity.h"
#include "world/world.h"

#include <cstdio>

namespace vl::win32 {

namespace {

using world::Db;
using world::WorldError;

// Hives other than CurrentUser get an empty account, since FindHiveKey reads the account for
// CurrentUser alone. There an empty account means the one the world currently runs as.
std::string AccountFor(registry::Hive hive, std::string_view account) {
    if (hive != registry::Hive::CurrentUser)
        return "";
    return account.empty() ? world::CurrentAccount() : std::string(account);
}

// Turns the nullopt of ParseFullPath into an exception: an empty path, a leading backslash or an
// unknown hive name throws. A bare "HKLM" passes, with no components.
registry::FullPath Parse(std::string_view keyPath) {
    auto parsed = registry::ParseFullPath(keyPath);
    if (!parsed)
        throw WorldError("not a registry key path: " + std::string(keyPath));
    return *parsed;
}

// Opens the key or creates it with each missing parent, so it needs a write transaction. With no
// components the hive's own key comes back.
registry::StoredKey StoredKeyOrCreate(Db& db, std::string_view machine,
                                      const registry::FullPath& path, const std::string& account) {
    bool created = false;
    // The dereference below relies on create being true: FindHiveKey then inserts what it does not
    // find, for each Hive value.
    auto hive = registry::FindHiveKey(db, machine, path.hive, account, true);
    return registry::CreateSubKey(db, *hive, path.components, created);
}

// Lists a key before its sub-keys, depth first. SubKeys hands back a complete vector, so no query
// stays open while the recursion runs further ones.
void AppendTree(Db& db, const registry::StoredKey& key, std::vector<RegistryKey>& keys) {
    keys.push_back({key.path, registry::Values(db, key.id)});
    for (const registry::StoredKey& sub : registry::SubKeys(db, key))
        AppendTree(db, sub, keys);
}

void AppendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test below 0x20.
        // Through the cast they are copied unchanged, which keeps UTF-8 text whole; a line feed
        // becomes \x0A.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
}

// The strings of string data, each up to its terminating zero; a last one may lack it.
std::vector<std::string_view> Strings(std::span<const BYTE> data) {
    // The views point into data and are valid only as long as it is. The bytes "a", 0, "b", 0, 0
    // give "a", "b" and an empty string.
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    std::vector<std::string_view> strings;
    while (!text.empty()) {
        std::size_t end = text.find('\0');
        strings.push_back(text.substr(0, end));
        // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop
        // would not end.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return strings;
}

}  // namespace

// Two roots cover all four hives, because ClassesRoot and CurrentUser are stored as keys below
// LocalMachine and Users. A root that was not created yet is skipped, so an unknown machine gives
// an empty list.
std::vector<RegistryKey> ListRegistry(std::string_view machine) {
    world::World& current = world::World::Current();
    registry::Schema().Ensure(current);
    return current.Read([&](Db& db) {
        std::vector<RegistryKey> keys;
        for (registry::Hive hive : {registry::Hive::LocalMachine, registry::Hive::Users})
            if (auto root = registry::FindHiveKey(db, machine, hive, "", false))
                AppendTree(db, *root, keys);
        return keys;
    });
}

std::optional<RegistryValue> ReadRegistryValue(std::string_view machine, std::string_view keyPath,
                                               std::string_view valueName,
                                               std::string_view account) {
    // A malformed path throws here, before the world is touched, while a missing hive, key or
    // value gives nullopt.
    registry::FullPath path = Parse(keyPath);
    std::string owner = AccountFor(path.hive, account);
    world::World& current = world::World::Current();
    registry::Schema().Ensure(current);
    return current.Read([&](Db& db) -> std::optional<RegistryValue> {
        // Passing false keeps the lookup free of inserts, as this runs inside Read.
        auto hive = registry::FindHiveKey(db, machine, path.hive, owner, false);
        auto key = hive ? registry::FindSubKey(db, *hive, path.components) : std::nullopt;
        if (!key)
            return std::nullopt;
        return registry::FindValue(db, key->id, valueName);
    });
}

// Works on the caller's Db, so the write belongs to whatever transaction the caller has open. The
// overload without a Db wraps this one in a Write of its own.
void WriteRegistryValue(Db& db, std::string_view machine, std::string_view keyPath,
                        std::string_view valueName, DWORD type, std::span<const BYTE> data,
                        std::string_view account) {
    registry::Schema().Ensure();
    registry::FullPath path = Parse(keyPath);
    auto key = StoredKeyOrCreate(db, machine, path, AccountFor(path.hive, account));
    registry::SetValue(db, key.id, valueName, type, data);
}

void WriteRegistryValue(std::string_view machine, std::string_view keyPath,
                        std::string_view valueName, DWORD type, std::span<const BYTE> data,
                        std::string_view account) {
    world::World& current = world::World::Current();
    registry::Schema().Ensure(current);
    current.Write(
        [&](Db& db) { WriteRegistryValue(db, machine, keyPath, valueName, type, data, account); });
}

// A key that exists already keeps its values and sub-keys, so repeating the call changes nothing.
void CreateRegistryKey(std::string_view machine, std::string_view keyPath,
                       std::string_view account) {
    registry::FullPath path = Parse(keyPath);
    std::string owner = AccountFor(path.hive, account);
    world::World& current = world::World::Current();
    registry::Schema().Ensure(current);
    current.Write([&](Db& db) { StoredKeyOrCreate(db, machine, path, owner); });
}

// The terminating zero counts as data: "ab" becomes three bytes and an empty text one.
std::vector<BYTE> RegistryString(std::string_view text) {
    std::vector<BYTE> data(text.begin(), text.end());
    data.push_back(0);
    return data;
}

std::string DescribeRegistryData(DWORD type, std::span<const BYTE> data) {
    std::string text;
    auto quoted = [&](std::string_view string) {
        text += " \"";
        AppendEscaped(text, string);
        text += '"';
    };
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            text = type == REG_SZ ? "REG_SZ" : "REG_EXPAND_SZ";
            // Only the first string is shown, so bytes after the first zero do not appear. Empty
            // data reads as an empty pair of quotes.
            auto strings = Strings(data);
            quoted(strings.empty() ? std::string_view() : strings.front());
            return text;
        }
        case REG_MULTI_SZ:
            text = "REG_MULTI_SZ";
            // Skipping empty strings drops the one that the closing zero of the list yields.
            for (std::string_view string : Strings(data))
                if (!string.empty())
                    quoted(string);
            return text;
        case REG_DWORD:
            // Four bytes are read lowest first: 01 02 00 00 gives "REG_DWORD 0x00000201 (513)".
            // Any other size falls through to the hex dump below.
            if (data.size() == 4) {
                // The top byte is widened to DWORD before the shift, since as an int a value from
                // 0x80 up would run into the sign bit.
                DWORD value = data[0] | (data[1] << 8) | (data[2] << 16) |
                              (static_cast<DWORD>(data[3]) << 24);
                char number[40];
                std::snprintf(number, sizeof number, "REG_DWORD 0x%08X (%u)", value, value);
                return number;
            }
            text = "REG_DWORD";
            break;
        case REG_BINARY:
            text = "REG_BINARY";
            break;
        case REG_NONE:
            text = "REG_NONE";
            break;
        default:
            text = "type " + std::to_string(type);
            break;
    }
    // Reached by the cases that break, not by those that return. Bytes 01 FF of REG_BINARY give
    // "REG_BINARY 01 ff"; empty data leaves the type alone.
    for (BYTE byte : data) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", byte);
        text += hex;
    }
    return text;
}

}  // namespace vl::win32
