// Profiles: a key per profile under the current account's messaging subsystem key, with one
// section key that names the mailbox and its home server. A profile deleted while sessions use
// it waits under "Deleted Profiles" until the last of them ends.
#include "mapi/profiles.h"

#include "com/ref_counted.h"
#include "initialization.h"
#include "mapi/error_info.h"
#include "mapi/initialize.h"
#include "profile_registry.h"
#include "win32/errors.h"
#include "win32/registry.h"
#include "world/text.h"

#include <map>
#include <mutex>
#include <set>

namespace vl::mapi {

namespace {

// Stores mail profiles in the registry and tracks which of them sessions are using. Creating a
// profile writes its mailbox and server into the section key, and reading one needs both values
// back. Sessions report through ProfileOpened and ProfileClosed, which have to be paired, and
// their counts sit in one map guarded by g_useMutex. DeleteProfile consults that map: the key of a
// profile in use is first copied aside, and the ProfileClosed that brings the count to zero
// removes the copy. The helpers return Win32 codes, which creation and deletion turn into MAPI
// results.
constexpr const char* kSection = "Mailbox";
constexpr const char* kMailboxValue = "Distinguished Name";
constexpr const char* kServerValue = "Home Server";

std::string KeyOf(const char* base, std::string_view profile) {
    return std::string(base) + "\\" + std::string(profile);
}

// A registry key closed by its owner.
class Key {
public:
    Key() = default;
    // Copying is ruled out because two owners would close the same handle twice.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (m_key)
            RegCloseKey(m_key);
    }
    // The registry call writes the handle straight into m_key. Use it on an empty Key only, since
    // a handle already held would be overwritten without being closed.
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

LONG Open(const std::string& path, REGSAM access, Key& key) {
    return RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, access, key.Out());
}

std::optional<std::string> ReadString(HKEY key, const char* name) {
    DWORD type = 0;
    DWORD size = 0;
    // The first call passes no buffer and only asks for type and size. A value of another type
    // than REG_SZ counts as missing.
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    std::string text(size, '\0');
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    text.resize(size);
    // The stored size normally includes the terminator, but the registry does not enforce that, so
    // any number of trailing NULs is dropped: four bytes "abc\0" become "abc".
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

LONG WriteString(HKEY key, const char* name, std::string_view text) {
    // A string_view need not end in a NUL, so the text is copied first; the size written then
    // counts the terminator, as REG_SZ expects.
    std::string data(text);
    return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                         static_cast<DWORD>(data.size() + 1));
}

// Collects the names before the caller acts on them. Deleting while enumerating by index would
// shift the remaining keys and skip some.
std::vector<std::string> SubKeys(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD index = 0; RegEnumKey(key, index, name, sizeof name) == ERROR_SUCCESS; ++index)
        names.emplace_back(name);
    return names;
}

// The key and its direct sub-keys (a profile has no deeper ones); a missing key is no error.
LONG RemoveTree(const std::string& path) {
    {
        // The inner block closes this handle before the key itself is deleted below.
        Key key;
        LONG rc = Open(path, KEY_READ, key);
        if (rc == ERROR_FILE_NOT_FOUND)
            return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS)
            return rc;
        for (const std::string& name : SubKeys(key.Get()))
            if ((rc = RegDeleteKey(key.Get(), name.c_str())) != ERROR_SUCCESS)
                return rc;
    }
    // RegDeleteKey refuses a key that still has sub-keys, so this can only come after the loop
    // above.
    LONG rc = RegDeleteKey(HKEY_CURRENT_USER, path.c_str());
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

LONG CopyValues(HKEY from, HKEY to) {
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameSize = sizeof name;
        DWORD type = 0;
        DWORD size = 0;
        // This call only measures: it fetches the name, type and data size so that the buffer can
        // be made to fit.
        LONG rc = RegEnumValue(from, index, name, &nameSize, nullptr, &type, nullptr, &size);
        if (rc == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS)
            return rc;
        std::vector<BYTE> data(size);
        // The measuring call replaced nameSize with the length without the terminator. For "Home
        // Server" that is 11, too small for the 12 characters the second call has to store, so the
        // full capacity is restored.
        nameSize = sizeof name;
        rc = RegEnumValue(from, index, name, &nameSize, nullptr, &type, data.data(), &size);
        if (rc == ERROR_SUCCESS)
            rc = RegSetValueEx(to, name, 0, type, data.data(), size);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
}

// Copies the key with its values and direct sub-keys.
LONG CopyTree(const std::string& from, const std::string& to) {
    Key source;
    Key target;
    LONG rc = Open(from, KEY_READ, source);
    if (rc == ERROR_SUCCESS)
        rc = RegCreateKeyEx(HKEY_CURRENT_USER, to.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, target.Out(), nullptr);
    if (rc == ERROR_SUCCESS)
        rc = CopyValues(source.Get(), target.Get());
    // After an earlier failure the loop runs over an empty list, so rc reaches the return
    // unchanged.
    for (const std::string& name :
         rc == ERROR_SUCCESS ? SubKeys(source.Get()) : std::vector<std::string>{}) {
        Key sourceChild;
        Key targetChild;
        rc = RegOpenKeyEx(source.Get(), name.c_str(), 0, KEY_READ, sourceChild.Out());
        if (rc == ERROR_SUCCESS)
            rc = RegCreateKeyEx(target.Get(), name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, targetChild.Out(), nullptr);
        if (rc == ERROR_SUCCESS)
            rc = CopyValues(sourceChild.Get(), targetChild.Get());
        if (rc != ERROR_SUCCESS)
            break;
    }
    return rc;
}

HRESULT RegistryFailure(LONG rc) {
    return rc == ERROR_ACCESS_DENIED ? MAPI_E_NO_ACCESS : MAPI_E_CALL_FAILED;
}

// A backslash separates registry keys, so a name such as "a\b" would address a sub-key of profile
// "a". An empty name would address the base key with all profiles.
bool IsValidProfileName(std::string_view name) {
    return !name.empty() && name.find('\\') == std::string_view::npos;
}

// An entry exists only while its count is above zero: ProfileOpened creates it and the last
// ProfileClosed erases it.
struct ProfileUse {
    int sessions = 0;
    bool deletionWaits = false;
};

// Guards the map returned by Uses() and the entries in it; hold it for as long as an iterator into
// the map is in use.
std::mutex g_useMutex;
std::map<std::string, ProfileUse>& Uses() {
    static std::map<std::string, ProfileUse> uses;
    return uses;
}

class ProfAdmin : public com::RefCounted<IProfAdmin> {
public:
    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        return m_error.Get(hResult, ulFlags, lppMAPIError);
    }

    HRESULT DeleteProfile(LPSTR lpszProfileName, ULONG ulFlags) override {
        return m_error.Guard([&] {
            if (!lpszProfileName || !IsValidProfileName(lpszProfileName))
                throw MapiFailure(MAPI_E_INVALID_PARAMETER, "No valid profile name was given.");
            std::string name = lpszProfileName;
            std::string path = KeyOf(kProfilesKey, name);
            {
                Key key;
                if (Open(path, KEY_READ, key) != ERROR_SUCCESS)
                    throw MapiFailure(MAPI_E_NOT_FOUND, "There is no profile " + name + ".");
            }
            // Held until the lambda returns, so no session can be counted in or out between the
            // check of the count and the removal of the key.
            std::lock_guard lock(g_useMutex);
            // Registry key names ignore case, so "Work" and "WORK" are one profile and must share
            // one count.
            auto use = Uses().find(world::FoldCase(name));
            LONG rc = ERROR_SUCCESS;
            if (use != Uses().end() && use->second.sessions > 0) {
                // The copy comes before the removal: if it fails, the original key stays in place
                // and the caller gets the error.
                rc = CopyTree(path, KeyOf(kDeletedProfilesKey, name));
                if (rc == ERROR_SUCCESS)
                    use->second.deletionWaits = true;
            }
            if (rc == ERROR_SUCCESS)
                rc = RemoveTree(path);
            if (rc != ERROR_SUCCESS)
                throw MapiFailure(
                    RegistryFailure(rc),
                    "The profile " + name + " could not be deleted (" + std::to_string(rc) + ").");
            return S_OK;
        });
    }

private:
    ErrorInfo m_error{"Profile administration"};
};

}  // namespace

std::optional<ProfileRecord> ReadProfile(std::string_view name) {
    if (!IsValidProfileName(name))
        return std::nullopt;
    Key key;
    if (Open(KeyOf(kProfilesKey, name) + "\\" + kSection, KEY_READ, key) != ERROR_SUCCESS)
        return std::nullopt;
    auto mailbox = ReadString(key.Get(), kMailboxValue);
    auto server = ReadString(key.Get(), kServerValue);
    if (!mailbox || !server)
        return std::nullopt;
    return ProfileRecord{*mailbox, *server};
}

std::vector<std::string> ListProfiles() {
    Key key;
    if (Open(kProfilesKey, KEY_READ, key) != ERROR_SUCCESS)
        return {};
    return SubKeys(key.Get());
}

void ProfileOpened(std::string_view name) {
    std::lock_guard lock(g_useMutex);
    // A name not yet in the map gets a fresh entry with zero sessions, which this raises to 1.
    ++Uses()[world::FoldCase(name)].sessions;
}

void ProfileClosed(std::string_view name) {
    std::lock_guard lock(g_useMutex);
    auto use = Uses().find(world::FoldCase(name));
    // With two sessions open, the first close takes the count from 2 to 1 and returns here; the
    // second reaches 0 and goes on to clean up. A name without an entry is ignored.
    if (use == Uses().end() || --use->second.sessions > 0)
        return;
    if (use->second.deletionWaits) {
        // Best effort: the profile is gone for every caller already.
        RemoveTree(KeyOf(kDeletedProfilesKey, name));
    }
    Uses().erase(use);
}

HRESULT CreateMailboxProfile(std::string_view profileName, std::string_view mailboxDn,
                             std::string_view server) {
    if (!IsValidProfileName(profileName) || mailboxDn.empty() || server.empty())
        return MAPI_E_INVALID_PARAMETER;
    ErrorInfo error("Profile administration");
    return error.Guard([&] {
        std::string path = KeyOf(kProfilesKey, profileName);
        Key existing;
        // Any key of that name is a collision, even one without a mailbox section.
        if (Open(path, KEY_READ, existing) == ERROR_SUCCESS)
            return MAPI_E_COLLISION;
        Key section;
        // RegCreateKeyEx also creates missing parent keys, so the profile's own key comes into
        // being together with its section.
        LONG rc = RegCreateKeyEx(HKEY_CURRENT_USER, (path + "\\" + kSection).c_str(), 0, nullptr,
                                 REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, section.Out(),
                                 nullptr);
        if (rc == ERROR_SUCCESS)
            rc = WriteString(section.Get(), kMailboxValue, mailboxDn);
        if (rc == ERROR_SUCCESS)
            rc = WriteString(section.Get(), kServerValue, server);
        return rc == ERROR_SUCCESS ? S_OK : RegistryFailure(rc);
    });
}

}  // namespace vl::mapi

HRESULT MAPIAdminProfiles(ULONG ulFlags, LPPROFADMIN* lppProfAdmin) {
    if (!lppProfAdmin)
        return MAPI_E_INVALID_PARAMETER;
    *lppProfAdmin = nullptr;
    if (!vl::mapi::MapiInitialized())
        return MAPI_E_NOT_INITIALIZED;
    if (ulFlags)
        return MAPI_E_UNKNOWN_FLAGS;
    *lppProfAdmin = new vl::mapi::ProfAdmin();
    return S_OK;
}
