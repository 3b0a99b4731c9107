// The notification thread. It runs while there are registrations, sleeps on the doorbell of the
// new-mail events of each world it serves and reads them when it rings (or after
// kNewMailFallbackMs); callbacks run outside every lock and transaction.
#include "notifier.h"

#include "store_data.h"
#include "store_entry_id.h"
#include "world/doorbell.h"

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace vl::mapi {

namespace {

// The table of new-mail events: each delivery's commit rings its bell.
constexpr const char* kNewMailTable = "mapi_new_mail";

// lastEvent is the highest event id already considered for this registration, whether or not it
// matched the target. The sink's reference is taken by Add and given back by Remove.
struct Registration {
    AdviseTarget target;
    LPMAPIADVISESINK sink = nullptr;
    std::int64_t lastEvent = 0;
};

class Notifier {
public:
    ~Notifier() {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        if (m_bell)
            m_bell->Interrupt();
        // The thread needs the lock to see m_stopping and leave, so joining it with the lock held
        // would not end.
        lock.unlock();
        if (m_thread.joinable())
            m_thread.join();
    }

    ULONG_PTR Add(const AdviseTarget& target, LPMAPIADVISESINK sink, std::int64_t lastEvent) {
        std::unique_lock lock(m_mutex);
        // Counts from 1, which leaves 0 free in m_dispatching to mean that no callback is running.
        ULONG_PTR connection = ++m_lastConnection;
        sink->AddRef();
        m_registrations[connection] = {target, sink, lastEvent};
        // The thread may not watch this world yet: it starts to before it reads the events.
        if (m_bell)
            m_bell->Interrupt();
        // A thread that has ended stays joinable until joined, and assigning over a joinable
        // std::thread terminates the process, hence the join first.
        if (!m_running) {
            // A thread that found no registrations has ended or is ending without the lock.
            if (m_thread.joinable())
                m_thread.join();
            m_running = true;
            m_thread = std::thread([this] { Run(); });
        }
        return connection;
    }

    void Remove(ULONG_PTR connection) {
        std::unique_lock lock(m_mutex);
        auto found = m_registrations.find(connection);
        if (found == m_registrations.end())
            return;
        LPMAPIADVISESINK sink = found->second.sink;
        // Dispatch looks each connection up before it calls the sink, so no new callback of this
        // one can start after this.
        m_registrations.erase(found);
        // A callback may end its own registration. On the notifier's thread the wait would be for
        // itself and not finish, so it is skipped there.
        if (std::this_thread::get_id() != m_thread.get_id())
            m_callbackDone.wait(lock, [&] { return m_dispatching != connection; });
        // The last release may destroy the sink and run client code, which could call in here
        // again and block on the lock.
        lock.unlock();
        sink->Release();
    }

private:
    void Run() {
        world::Doorbell bell;
        std::unique_lock lock(m_mutex);
        m_bell = &bell;
        while (!m_stopping && !m_registrations.empty()) {
            // Each world is read once, from the lowest lastEvent among its registrations. With two
            // at 5 and 9 the read starts after 5, and Dispatch skips events 6 to 9 for the second.
            std::map<world::World*, std::int64_t> worlds;
            for (const auto& [connection, registration] : m_registrations) {
                auto [at, added] =
                    worlds.emplace(registration.target.world, registration.lastEvent);
                if (!added)
                    at->second = std::min(at->second, registration.lastEvent);
            }
            lock.unlock();
            // Watched before the read, so that mail committed after it rings.
            for (const auto& [world, after] : worlds)
                bell.Watch(*world, kNewMailTable);
            for (const auto& [world, after] : worlds)
                Dispatch(*world, ReadEvents(*world, after));
            bell.Wait(std::chrono::milliseconds(kNewMailFallbackMs));
            lock.lock();
        }
        // Both are cleared under the lock that was held when the loop ended, so an Add that
        // follows sees m_running false and starts a new thread instead of relying on this one.
        m_bell = nullptr;
        m_running = false;
    }

    static std::vector<store::NewMailEvent> ReadEvents(world::World& world, std::int64_t after) {
        try {
            return world.Read([&](world::Db& db) { return store::NewMailSince(db, after); });
        } catch (const std::exception& error) {
            // A busy or briefly unreadable world is looked at again on the next round.
            return {};
        }
    }

    void Dispatch(world::World& world, const std::vector<store::NewMailEvent>& events) {
        std::unique_lock lock(m_mutex);
        for (const store::NewMailEvent& event : events) {
            // The lock is dropped during callbacks, when registrations may come and go, so the
            // numbers are copied and each is looked up again.
            std::vector<ULONG_PTR> connections;
            for (const auto& [connection, registration] : m_registrations)
                connections.push_back(connection);
            for (ULONG_PTR connection : connections) {
                auto found = m_registrations.find(connection);
                if (found == m_registrations.end())
                    continue;
                Registration& registration = found->second;
                if (registration.target.world != &world || event.id <= registration.lastEvent)
                    continue;
                // Moved on before the filter and the callback, so an event for another folder is
                // not considered again for this registration.
                registration.lastEvent = event.id;
                if (registration.target.storeId != event.storeId ||
                    (registration.target.folderId &&
                     *registration.target.folderId != event.folderId))
                    continue;
                // Copied, because the registration may be removed once the lock is released.
                Blob uid = registration.target.storeUid;
                LPMAPIADVISESINK sink = registration.sink;
                // Keeps the sink alive if it unadvises itself during the call, since Remove then
                // releases without waiting.
                sink->AddRef();
                m_dispatching = connection;
                lock.unlock();
                Notify(sink, uid, event);
                sink->Release();
                lock.lock();
                m_dispatching = 0;
                m_callbackDone.notify_all();
            }
        }
    }

    // The entry ids and the class lie in local buffers, so a sink that wants them after OnNotify
    // returns must copy them.
    static void Notify(LPMAPIADVISESINK sink, const Blob& storeUid,
                       const store::NewMailEvent& event) {
        Blob message = StoreEntryId({storeUid, StoreObject::Message, event.messageId});
        Blob folder = StoreEntryId({storeUid, StoreObject::Folder, event.folderId});
        std::string messageClass = event.messageClass;
        NOTIFICATION notification{};
        notification.ulEventType = fnevNewMail;
        NEWMAIL_NOTIFICATION& mail = notification.info.newmail;
        mail.cbEntryID = static_cast<ULONG>(message.size());
        mail.lpEntryID = reinterpret_cast<LPENTRYID>(message.data());
        mail.cbParentID = static_cast<ULONG>(folder.size());
        mail.lpParentID = reinterpret_cast<LPENTRYID>(folder.data());
        mail.lpszMessageClass = messageClass.data();
        mail.ulMessageFlags = event.messageFlags;
        sink->OnNotify(1, &notification);
    }

    std::mutex m_mutex;
    world::Doorbell* m_bell = nullptr;  // the running thread's, to wake it
    std::condition_variable m_callbackDone;
    std::map<ULONG_PTR, Registration> m_registrations;
    ULONG_PTR m_lastConnection = 0;
    ULONG_PTR m_dispatching = 0;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread;
};

Notifier& TheNotifier() {
    static Notifier notifier;
    return notifier;
}

}  // namespace

ULONG_PTR AddNewMailAdvise(const AdviseTarget& target, LPMAPIADVISESINK sink) {
    // Read before registering: mail already there is not reported, while mail committed between
    // this read and Add is. With 41 as the last event, 42 is the first that can be reported.
    std::int64_t last =
        target.world->Read([](world::Db& db) { return store::LastNewMailEvent(db); });
    return TheNotifier().Add(target, sink, last);
}

void RemoveNewMailAdvise(ULONG_PTR connection) {
    TheNotifier().Remove(connection);
}

}  // namespace vl::mapi
