// The configuration notification object: a poll thread reads the watched object's
// "Extension-Data" every interval, and at once when a directory change rings, and calls back
// for each registered section whose bytes changed since the last call for it.
#include "edk/config_notification.h"

#include "edk/packed_section.h"
#include "kit_results.h"

#include <com/unknown.h>
#include <directory/attribute_schema.h>
#include <directory/directory_store.h>
#include <mapi/entry_id.h>
#include <mapi/errors.h>
#include <mapi/memory.h>
#include <world/doorbell.h>
#include <world/text.h>
#include <world/world.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace vl::edk {

namespace {

using Bytes = std::vector<BYTE>;

// The directory's tables: a committed change to either rings their bells.
constexpr const char* kDirectoryTables[] = {"dir_values", "dir_objects"};

// The name at the start of a section, up to its 16-bit zero; nullopt when it has none.
std::optional<std::u16string> SectionName(const Bytes& section) {
    std::u16string name;
    for (std::size_t i = 0; i + 1 < section.size(); i += 2) {
        char16_t unit = static_cast<char16_t>(section[i] | section[i + 1] << 8);
        if (unit == 0)
            return name;
        name.push_back(unit);
    }
    return std::nullopt;
}

// The first section of that name (compared exactly), or nullopt when there is none.
std::optional<Bytes> FindSection(const std::vector<Bytes>& sections, const std::u16string& name) {
    for (const Bytes& section : sections)
        if (SectionName(section) == name)
            return section;
    return std::nullopt;
}

void Deliver(SectionCallback callback, LPVOID context, const std::u16string& name,
             const std::optional<Bytes>& section) {
    ULONG count = 0;
    LPSPropValue values = nullptr;
    // A section that cannot be read back is reported like a missing one.
    if (section && FAILED(UnpackSection(section->data(), static_cast<ULONG>(section->size()),
                                        &count, &values))) {
        count = 0;
        values = nullptr;
    }
    callback(context, name.c_str(), count, values);
}

}  // namespace

class ConfigNotification {
public:
    ConfigNotification(world::World& world, std::string dn, DWORD pollIntervalMs)
        : m_world(world), m_dn(std::move(dn)), m_interval(pollIntervalMs) {
        // Watched before the first registration reads the sections, so that no change made
        // after that read goes unrung.
        for (const char* table : kDirectoryTables)
            m_bell.Watch(m_world, table);
        m_thread = std::thread([this] { Run(); });
    }

    ~ConfigNotification() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_bell.Interrupt();
        m_thread.join();
    }

    bool OnPollThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

    // A failure to read the directory throws.
    HRESULT Register(const std::u16string& name, SectionCallback callback, LPVOID context) {
        // Held through the first call back, so that a poll cannot overtake it.
        std::lock_guard delivery(m_deliveryMutex);
        if (m_registrations.contains(name))
            return MAPI_E_COLLISION;
        std::optional<Bytes> section = FindSection(ReadSections(), name);
        m_registrations[name] = {callback, context, section};
        Deliver(callback, context, name, section);
        return S_OK;
    }

    HRESULT Unregister(const std::u16string& name) {
        // Waits for a callback that is running on the poll thread.
        std::lock_guard delivery(m_deliveryMutex);
        return m_registrations.erase(name) ? S_OK : MAPI_E_NOT_FOUND;
    }

    bool WaitForPoll(DWORD timeoutMs) {
        std::unique_lock lock(m_mutex);
        std::uint64_t next = m_pollsStarted + 1;
        return m_polled.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return m_pollsFinished >= next; });
    }

private:
    struct Registration {
        SectionCallback callback = nullptr;
        LPVOID context = nullptr;
        std::optional<Bytes> section;  // as last delivered
    };

    std::vector<Bytes> ReadSections() {
        directory::DirectorySchema().Ensure(m_world);
        return m_world.Read([&](world::Db& db) {
            std::vector<Bytes> sections;
            auto object = directory::FindObject(db, m_dn);
            if (!object)
                return sections;
            const auto* attribute = directory::FindStandardAttribute(directory::kAttrExtensionData);
            for (const auto& value : directory::ReadValues(db, *object, *attribute))
                if (const auto* bytes = std::get_if<directory::Bytes>(&value))
                    sections.emplace_back(bytes->begin(), bytes->end());
            return sections;
        });
    }

    // A poll is due an interval after the last one; a ring of the directory brings it forward.
    // Only a poll calls back, and only for a section whose bytes changed, so an early poll
    // after a change that left the section alone calls nobody.
    void Run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            lock.unlock();
            m_bell.Wait(std::chrono::milliseconds(m_interval));
            lock.lock();
            if (m_stop)
                break;
            ++m_pollsStarted;
            lock.unlock();
            Poll();
            lock.lock();
            ++m_pollsFinished;
            m_polled.notify_all();
        }
    }

    void Poll() {
        std::lock_guard delivery(m_deliveryMutex);
        std::vector<Bytes> sections;
        try {
            sections = ReadSections();
        } catch (...) {
            // The directory could not be read this time (a lock held too long, a fault): the
            // next poll tries again, and nothing counts as changed meanwhile.
            return;
        }
        std::vector<std::u16string> names;
        for (const auto& [name, registration] : m_registrations)
            names.push_back(name);
        for (const std::u16string& name : names) {
            // A callback may have unregistered any of them.
            auto found = m_registrations.find(name);
            if (found == m_registrations.end())
                continue;
            std::optional<Bytes> section = FindSection(sections, name);
            if (section == found->second.section)
                continue;
            found->second.section = section;
            Deliver(found->second.callback, found->second.context, name, section);
        }
    }

    world::World& m_world;
    const std::string m_dn;
    const DWORD m_interval;

    // Held while registrations change and while callbacks run; recursive, so that a callback
    // may register and unregister sections.
    std::recursive_mutex m_deliveryMutex;
    std::map<std::u16string, Registration> m_registrations;

    world::Doorbell m_bell;
    std::mutex m_mutex;
    std::condition_variable m_polled;
    bool m_stop = false;
    std::uint64_t m_pollsStarted = 0;
    std::uint64_t m_pollsFinished = 0;

    std::thread m_thread;
};

HRESULT CreateConfigNotification(LPMAPISESSION session, DWORD pollIntervalMs,
                                 ConfigNotification** notification) {
    if (!notification)
        return MAPI_E_INVALID_PARAMETER;
    *notification = nullptr;
    if (!session || pollIntervalMs == 0)
        return MAPI_E_INVALID_PARAMETER;
    if (HRESULT hr = CheckKitFault("CreateConfigNotification", ""); hr != S_OK)
        return hr;
    return Guarded([&] {
        // The session's own mailbox is the agent whose object is watched.
        ULONG size = 0;
        LPENTRYID raw = nullptr;
        if (HRESULT hr = session->QueryIdentity(&size, &raw); FAILED(hr))
            return hr;
        auto dn = mapi::DirectoryEntryDn(mapi::EntryIdBytes(size, raw));
        MAPIFreeBuffer(raw);
        if (!dn)
            return MAPI_E_NOT_FOUND;
        world::World& world = world::World::Current();
        directory::DirectorySchema().Ensure(world);
        bool exists =
            world.Read([&](world::Db& db) { return directory::FindObject(db, *dn).has_value(); });
        if (!exists)
            return MAPI_E_NOT_FOUND;
        *notification = new ConfigNotification(world, *dn, pollIntervalMs);
        return S_OK;
    });
}

HRESULT RegisterSectionCallback(ConfigNotification* notification, LPCSTR sectionName,
                                SectionCallback callback, LPVOID context) {
    if (!notification || !sectionName || !*sectionName || !callback)
        return MAPI_E_INVALID_PARAMETER;
    if (HRESULT hr = CheckKitFault("RegisterSectionCallback", sectionName); hr != S_OK)
        return hr;
    return Guarded(
        [&] { return notification->Register(world::Utf8ToUtf16(sectionName), callback, context); });
}

HRESULT UnregisterSectionCallback(ConfigNotification* notification, LPCSTR sectionName) {
    if (!notification || !sectionName)
        return MAPI_E_INVALID_PARAMETER;
    return Guarded([&] { return notification->Unregister(world::Utf8ToUtf16(sectionName)); });
}

HRESULT DestroyConfigNotification(ConfigNotification* notification) {
    if (!notification)
        return MAPI_E_INVALID_PARAMETER;
    if (notification->OnPollThread())
        return MAPI_E_CALL_FAILED;
    delete notification;
    return S_OK;
}

bool WaitForPoll(ConfigNotification* notification, DWORD timeoutMs) {
    return notification && notification->WaitForPoll(timeoutMs);
}

}  // namespace vl::edk
