// The registry calls: key handles of this process over the keys and values in the world.
#include "win32/registry.h"

#include "registry_store.h"
#include "win32/errors.h"
#include "win32/handles.h"
#include "world/faults.h"
#include "world/identity.h"
#include "world/machines.h"
#include "world/world.h"

#include <cstdio>
#include <cstring>

namespace {

using vl::win32::RegistryValue;
using vl::win32::registry::Hive;
using vl::win32::registry::StoredKey;
using vl::world::Db;
namespace registry = vl::win32::registry;

vl::world::World& TheWorld() {
    return vl::world::World::Current();
}

// An open key: where it is and what its opener asked to do with it.
class OpenKey : public vl::win32::KernelObject {
public:
    OpenKey(StoredKey key, REGSAM access) : m_key(std::move(key)), m_access(access) {}
    StoredKey m_key;
    REGSAM m_access;
};

// What a handle reaches for the length of one call.
struct Target {
    StoredKey key;
    REGSAM access = 0;
};

std::optional<Hive> PredefinedHive(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE)
        return Hive::LocalMachine;
    if (key == HKEY_CLASSES_ROOT)
        return Hive::ClassesRoot;
    if (key == HKEY_USERS)
        return Hive::Users;
    if (key == HKEY_CURRENT_USER)
        return Hive::CurrentUser;
    return std::nullopt;
}

StoredKey HiveKey(const std::string& machine, Hive hive, const std::string& account) {
    auto found = TheWorld().Read(
        [&](Db& db) { return registry::FindHiveKey(db, machine, hive, account, false); });
    if (found)
        return *found;
    return *TheWorld().Write(
        [&](Db& db) { return registry::FindHiveKey(db, machine, hive, account, true); });
}

LONG Resolve(HKEY key, Target& target) {
    if (auto hive = PredefinedHive(key)) {
        std::string machine = vl::world::CurrentMachine();
        std::string account = *hive == Hive::CurrentUser ? vl::world::CurrentAccount() : "";
        target = {HiveKey(machine, *hive, account), KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    auto open = vl::win32::FindHandleOf<OpenKey>(key);
    if (!open)
        return ERROR_INVALID_HANDLE;
    target = {open->m_key, open->m_access};
    return ERROR_SUCCESS;
}

HKEY NewHandle(StoredKey key, REGSAM access) {
    return static_cast<HKEY>(
        vl::win32::AddHandle(std::make_shared<OpenKey>(std::move(key), access)));
}

std::string Subject(const StoredKey& key, LPCSTR name) {
    return key.path + "\\" + (name ? name : "");
}

// The world's own failures become codes: product code sees the registry fail, never throw.
template <typename F>
LONG Guarded(F&& body) {
    try {
        registry::Schema().Ensure();
        return body();
    } catch (const vl::world::WorldBusy&) {
        return ERROR_BUSY;
    } catch (const vl::world::WorldError& error) {
        std::fprintf(stderr, "vellora registry: %s\n", error.what());
        return ERROR_BADDB;
    }
}

// Resolves the handle and checks that it was opened with the rights the call needs.
LONG ResolveFor(HKEY key, REGSAM needed, Target& target) {
    if (LONG rc = Resolve(key, target))
        return rc;
    if ((target.access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// Resolves the handle and splits the sub-key path below it.
LONG ResolveWithPath(HKEY key, LPCSTR subKey, Target& parent,
                     std::vector<std::string>& components) {
    if (LONG rc = Resolve(key, parent))
        return rc;
    auto split = registry::SplitKeyPath(subKey ? subKey : "");
    if (!split)
        return ERROR_BAD_PATHNAME;
    components = std::move(*split);
    return ERROR_SUCCESS;
}

// A fault rule's code for a call outside a transaction, or ERROR_SUCCESS.
LONG Fault(const char* operation, const StoredKey& key, const std::string& subject) {
    return static_cast<LONG>(
        vl::world::CheckFault(operation, key.machine, subject).value_or(ERROR_SUCCESS));
}

LONG Fault(Db& db, const char* operation, const StoredKey& key, const std::string& subject) {
    return static_cast<LONG>(
        vl::world::CheckFault(db, operation, key.machine, subject).value_or(ERROR_SUCCESS));
}

// Copies a value's data the way every reading call does: a null buffer asks for the size, a
// short one fails with the size it needs.
LONG CopyData(const RegistryValue& value, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    if (type)
        *type = value.type;
    if (!dataSize)
        return ERROR_SUCCESS;
    auto needed = static_cast<DWORD>(value.data.size());
    if (data) {
        if (*dataSize < needed) {
            *dataSize = needed;
            return ERROR_MORE_DATA;
        }
        if (needed)  // an empty value's data may be no pointer at all
            std::memcpy(data, value.data.data(), needed);
    }
    *dataSize = needed;
    return ERROR_SUCCESS;
}

// Copies a name into a buffer whose size counts the terminating zero.
LONG CopyName(const std::string& name, LPSTR buffer, DWORD size) {
    if (name.size() + 1 > size)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return ERROR_SUCCESS;
}

LONG OpenKeyAs(const char* operation, HKEY key, LPCSTR subKey, REGSAM access, PHKEY result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return Guarded([&]() -> LONG {
        Target parent;
        std::vector<std::string> components;
        if (LONG rc = ResolveWithPath(key, subKey, parent, components))
            return rc;
        if (LONG rc = Fault(operation, parent.key, Subject(parent.key, subKey)))
            return rc;
        StoredKey opened;
        LONG rc = TheWorld().Read([&](Db& db) -> LONG {
            if (!registry::KeyExists(db, parent.key.id))
                return ERROR_KEY_DELETED;
            auto found = registry::FindSubKey(db, parent.key, components);
            if (!found)
                return ERROR_FILE_NOT_FOUND;
            opened = std::move(*found);
            return ERROR_SUCCESS;
        });
        if (rc == ERROR_SUCCESS)
            *result = NewHandle(std::move(opened), access);
        return rc;
    });
}

LONG CreateKeyAs(const char* operation, HKEY key, LPCSTR subKey, REGSAM access, PHKEY result,
                 LPDWORD disposition) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return Guarded([&]() -> LONG {
        Target parent;
        std::vector<std::string> components;
        if (LONG rc = ResolveWithPath(key, subKey, parent, components))
            return rc;
        StoredKey opened;
        bool created = false;
        LONG rc = TheWorld().Write([&](Db& db) -> LONG {
            if (LONG fault = Fault(db, operation, parent.key, Subject(parent.key, subKey)))
                return fault;
            if (!registry::KeyExists(db, parent.key.id))
                return ERROR_KEY_DELETED;
            if (auto found = registry::FindSubKey(db, parent.key, components)) {
                opened = std::move(*found);
                return ERROR_SUCCESS;
            }
            if (!(parent.access & KEY_CREATE_SUB_KEY))
                return ERROR_ACCESS_DENIED;
            opened = registry::CreateSubKey(db, parent.key, components, created);
            return ERROR_SUCCESS;
        });
        if (rc != ERROR_SUCCESS)
            return rc;
        *result = NewHandle(std::move(opened), access);
        if (disposition)
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

// Runs body on the open key in one read of the world; a key deleted meanwhile gives 1018.
template <typename Body>
LONG ReadOpenKey(const Target& target, Body&& body) {
    return TheWorld().Read([&](Db& db) -> LONG {
        if (!registry::KeyExists(db, target.key.id))
            return ERROR_KEY_DELETED;
        return body(db);
    });
}

// The same for a change, after the operation's fault rule in the change's own transaction.
template <typename Body>
LONG ChangeOpenKey(const Target& target, const char* operation, const std::string& subject,
                   Body&& body) {
    return TheWorld().Write([&](Db& db) -> LONG {
        if (LONG rc = Fault(db, operation, target.key, subject))
            return rc;
        if (!registry::KeyExists(db, target.key.id))
            return ERROR_KEY_DELETED;
        return body(db);
    });
}

LONG EnumKeyAs(const char* operation, HKEY key, DWORD index, LPSTR name, DWORD nameSize,
               DWORD* length) {
    if (!name)
        return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LONG {
        Target target;
        if (LONG rc = ResolveFor(key, KEY_ENUMERATE_SUB_KEYS, target))
            return rc;
        if (LONG rc = Fault(operation, target.key, target.key.path))
            return rc;
        std::optional<std::string> found;
        LONG rc = ReadOpenKey(target, [&](Db& db) -> LONG {
            found = registry::SubKeyAt(db, target.key.id, index);
            return found ? ERROR_SUCCESS : ERROR_NO_MORE_ITEMS;
        });
        if (rc != ERROR_SUCCESS)
            return rc;
        if (LONG copied = CopyName(*found, name, nameSize))
            return copied;
        if (length)
            *length = static_cast<DWORD>(found->size());
        return ERROR_SUCCESS;
    });
}

}  // namespace

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
    return OpenKeyAs("RegOpenKeyEx", key, subKey, access, result);
}

LONG RegOpenKey(HKEY key, LPCSTR subKey, PHKEY result) {
    return OpenKeyAs("RegOpenKey", key, subKey, KEY_ALL_ACCESS, result);
}

LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                    REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                    LPDWORD disposition) {
    return CreateKeyAs("RegCreateKeyEx", key, subKey, access, result, disposition);
}

LONG RegCreateKey(HKEY key, LPCSTR subKey, PHKEY result) {
    return CreateKeyAs("RegCreateKey", key, subKey, KEY_ALL_ACCESS, result, nullptr);
}

LONG RegCloseKey(HKEY key) {
    if (PredefinedHive(key))
        return ERROR_SUCCESS;
    if (!vl::win32::FindHandleOf<OpenKey>(key) || !vl::win32::RemoveHandle(key))
        return ERROR_INVALID_HANDLE;
    return ERROR_SUCCESS;
}

LONG RegConnectRegistry(LPCSTR machineName, HKEY key, PHKEY result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::string_view name = machineName ? machineName : "";
    if (name.starts_with("\\\\"))
        name.remove_prefix(2);
    return Guarded([&]() -> LONG {
        auto hive = PredefinedHive(key);
        if (!hive)
            return ERROR_INVALID_HANDLE;
        if (name.empty()) {
            Target local;
            if (LONG rc = Resolve(key, local))
                return rc;
            *result = NewHandle(std::move(local.key), KEY_ALL_ACCESS);
            return ERROR_SUCCESS;
        }
        // Another machine offers only the hives that do not depend on who is logged on there.
        if (*hive != Hive::LocalMachine && *hive != Hive::Users)
            return ERROR_INVALID_HANDLE;
        StoredKey root;
        LONG rc = TheWorld().Write([&](Db& db) -> LONG {
            auto machine = vl::world::FindMachine(db, name);
            if (!machine)
                return ERROR_BAD_NETPATH;
            for (const char* operation : {"Reach", "RegConnectRegistry"})
                if (auto fault = vl::world::CheckFault(db, operation, machine->name, machine->name))
                    return static_cast<LONG>(*fault);
            root = *registry::FindHiveKey(db, machine->name, *hive, "", true);
            return ERROR_SUCCESS;
        });
        if (rc == ERROR_SUCCESS)
            *result = NewHandle(std::move(root), KEY_ALL_ACCESS);
        return rc;
    });
}

LONG RegQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                     LPDWORD dataSize) {
    if (reserved || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LONG {
        Target target;
        if (LONG rc = ResolveFor(key, KEY_QUERY_VALUE, target))
            return rc;
        if (LONG rc = Fault("RegQueryValueEx", target.key, Subject(target.key, valueName)))
            return rc;
        std::optional<RegistryValue> value;
        LONG rc = ReadOpenKey(target, [&](Db& db) -> LONG {
            value = registry::FindValue(db, target.key.id, valueName ? valueName : "");
            return value ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        });
        if (rc != ERROR_SUCCESS)
            return rc;
        return CopyData(*value, type, data, dataSize);
    });
}

LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD dataSize) {
    if (!data && dataSize)
        return ERROR_NOACCESS;
    return Guarded([&]() -> LONG {
        Target target;
        if (LONG rc = ResolveFor(key, KEY_SET_VALUE, target))
            return rc;
        return ChangeOpenKey(target, "RegSetValueEx", Subject(target.key, valueName), [&](Db& db) {
            registry::SetValue(db, target.key.id, valueName ? valueName : "", type,
                               std::span<const BYTE>(data, dataSize));
            return ERROR_SUCCESS;
        });
    });
}

LONG RegDeleteValue(HKEY key, LPCSTR valueName) {
    return Guarded([&]() -> LONG {
        Target target;
        if (LONG rc = ResolveFor(key, KEY_SET_VALUE, target))
            return rc;
        return ChangeOpenKey(
            target, "RegDeleteValue", Subject(target.key, valueName), [&](Db& db) -> LONG {
                return registry::DeleteValue(db, target.key.id, valueName ? valueName : "")
                           ? ERROR_SUCCESS
                           : ERROR_FILE_NOT_FOUND;
            });
    });
}

LONG RegDeleteKey(HKEY key, LPCSTR subKey) {
    return Guarded([&]() -> LONG {
        Target parent;
        std::vector<std::string> components;
        if (LONG rc = ResolveWithPath(key, subKey, parent, components))
            return rc;
        return ChangeOpenKey(
            parent, "RegDeleteKey", Subject(parent.key, subKey), [&](Db& db) -> LONG {
                auto found = registry::FindSubKey(db, parent.key, components);
                if (!found)
                    return ERROR_FILE_NOT_FOUND;
                if (registry::HasSubKeys(db, found->id) || !registry::DeleteKey(db, found->id))
                    return ERROR_ACCESS_DENIED;
                return ERROR_SUCCESS;
            });
    });
}

LONG RegEnumKey(HKEY key, DWORD index, LPSTR name, DWORD nameSize) {
    return EnumKeyAs("RegEnumKey", key, index, name, nameSize, nullptr);
}

LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                  LPSTR keyClass, LPDWORD classSize, LPFILETIME lastWriteTime) {
    if (!nameSize || reserved)
        return ERROR_INVALID_PARAMETER;
    LONG rc = EnumKeyAs("RegEnumKeyEx", key, index, name, *nameSize, nameSize);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Keys have no class and keep no time of their last change.
    if (keyClass && classSize && *classSize > 0)
        keyClass[0] = '\0';
    if (classSize)
        *classSize = 0;
    if (lastWriteTime)
        *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                  LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    if (!name || !nameSize || reserved || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    return Guarded([&]() -> LONG {
        Target target;
        if (LONG rc = ResolveFor(key, KEY_QUERY_VALUE, target))
            return rc;
        std::optional<RegistryValue> value;
        LONG rc = ReadOpenKey(target, [&](Db& db) -> LONG {
            value = registry::ValueAt(db, target.key.id, index);
            return value ? ERROR_SUCCESS : ERROR_NO_MORE_ITEMS;
        });
        if (rc != ERROR_SUCCESS)
            return rc;
        if (LONG copied = CopyName(value->name, name, *nameSize))
            return copied;
        *nameSize = static_cast<DWORD>(value->name.size());
        return CopyData(*value, type, data, dataSize);
    });
}
