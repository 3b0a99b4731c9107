// vlworld mail watch: logs on to a mailbox as its owner and prints each new-mail notification,
// so one process can see mail that another delivers.
#include "mail_watch.h"

#include <com/ptr.h>
#include <directory/distinguished_name.h>
#include <directory/directory_store.h>
#include <edk/store_lookup.h>
#include <mapi/mapi.h>
#include <mapi/profiles.h>
#include <world/identity.h>
#include <world/world.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>

namespace vl::vlworld {

namespace {

// Counts the new-mail notifications of one mailbox over a MAPI session opened as its owner.
// WatchMailbox looks up owner and home server in the directory, makes a temporary profile, logs
// on, opens the default store and registers OnNotify there. The callback and the waiting function
// share the counter under the mutex, and the condition variable wakes the waiter. Afterwards
// things are undone in reverse: unadvise, log off, release the interfaces, delete the profile,
// shut MAPI down.
struct Watcher {
    std::mutex mutex;
    std::condition_variable arrived;
    int seen = 0;

    static LONG OnNotify(LPVOID context, ULONG count, LPNOTIFICATION notifications) {
        auto* watcher = static_cast<Watcher*>(context);
        // The lock is held for the whole batch, so the waiter sees the count only after the batch
        // is printed; one batch can carry it past the wanted number.
        std::lock_guard lock(watcher->mutex);
        for (ULONG i = 0; i < count; ++i) {
            if (notifications[i].ulEventType != fnevNewMail)
                continue;
            const char* messageClass = notifications[i].info.newmail.lpszMessageClass;
            // A null class is printed as empty text because streaming a null char pointer is
            // undefined. The flush lets a process that reads this output see the line at once.
            std::cout << "New mail: " << (messageClass ? messageClass : "") << std::endl;
            ++watcher->seen;
        }
        watcher->arrived.notify_all();
        return S_OK;
    }
};

std::string Text(const std::vector<directory::Value>& values) {
    return values.empty() ? std::string() : directory::ValueText(values.front());
}

// The mailbox's owner and home server, as the directory names them.
std::pair<std::string, std::string> OwnerAndServer(const std::string& mailboxDn) {
    directory::DirectorySchema().Ensure();
    return world::World::Current().Read([&](world::Db& db) {
        directory::DirectoryObject object = directory::GetObject(db, mailboxDn);
        // An attribute that cannot be resolved gives no values, which Text turns into an empty
        // string, so WatchMailbox has just one case to test for.
        auto values = [&](std::string_view name) {
            const auto* attribute = directory::ResolveAttribute(db, object, name);
            return attribute ? directory::ReadValues(db, object, *attribute)
                             : std::vector<directory::Value>{};
        };
        std::string server = directory::RelativeName(Text(values(directory::kAttrHomeServer)));
        return std::make_pair(Text(values(directory::kAttrNtAccount)), server);
    });
}

int Fail(const char* what, HRESULT result) {
    std::fprintf(stderr, "vlworld mail watch: %s (%x)\n", what, static_cast<unsigned>(result));
    return 1;
}

}  // namespace

int WatchMailbox(const std::string& mailboxDn, int count, int timeoutSeconds) {
    auto [owner, server] = OwnerAndServer(mailboxDn);
    if (owner.empty() || server.empty())
        return Fail("the mailbox names no owner or home server", MAPI_E_NOT_FOUND);
    // Stays in force until the function returns, so logon, waiting and cleanup all run as the
    // owner.
    world::ScopedIdentity asOwner(world::CurrentMachine(), owner);
    if (HRESULT result = MAPIInitialize(nullptr); FAILED(result))
        return Fail("the messaging system could not start", result);
    // The process id keeps watchers that run side by side from using, and at the end deleting, the
    // same profile.
    std::string profile = "vlworld watch " + std::to_string(getpid());
    HRESULT result = mapi::CreateMailboxProfile(profile, mailboxDn, server);
    if (FAILED(result))
        return Fail("no profile for the mailbox", result);
    int status = 0;
    {
        // These pointers live in an inner block so that they are released before the profile is
        // deleted and MAPI is shut down.
        com::Ptr<IMAPISession> session;
        result = MAPILogonEx(0, profile.data(), nullptr,
                             MAPI_EXTENDED | MAPI_NEW_SESSION | MAPI_NO_MAIL, session.Out());
        ULONG size = 0;
        LPENTRYID storeId = nullptr;
        com::Ptr<IMsgStore> store;
        // Each step runs only if the ones before it succeeded, so result keeps the first failure
        // and a single check further down covers them all.
        if (SUCCEEDED(result))
            result = edk::FindDefaultStore(session.Get(), &size, &storeId);
        if (SUCCEEDED(result))
            result = session->OpenMsgStore(0, size, storeId, nullptr, MDB_NO_DIALOG, store.Out());
        MAPIFreeBuffer(storeId);
        // Declared before the sink, so it is destroyed after it: the sink holds a bare pointer to
        // this object.
        Watcher watcher;
        com::Ptr<IMAPIAdviseSink> sink;
        ULONG_PTR connection = 0;
        if (SUCCEEDED(result))
            result = HrAllocAdviseSink(&Watcher::OnNotify, &watcher, sink.Out());
        if (SUCCEEDED(result))
            result = store->Advise(0, nullptr, fnevNewMail, sink.Get(), &connection);
        if (FAILED(result)) {
            status = Fail("could not watch the mailbox", result);
        } else {
            // Printed only once the registration stands, so mail delivered after this line appears
            // can be counted.
            std::cout << "Watching " << mailboxDn << std::endl;
            std::unique_lock lock(watcher.mutex);
            // The condition is tested before the first sleep, so mail that came between Advise and
            // this line is not missed. With count 2 and one mail by the deadline, the wait gives
            // false and the exit code becomes 1.
            bool all = watcher.arrived.wait_for(lock, std::chrono::seconds(timeoutSeconds),
                                                [&] { return watcher.seen >= count; });
            // Given up before Unadvise, because a callback still under way needs the mutex to
            // finish.
            lock.unlock();
            store->Unadvise(connection);
            if (!all) {
                std::cerr << "vlworld mail watch: " << watcher.seen << " of " << count
                          << " notifications within " << timeoutSeconds << " s\n";
                status = 1;
            }
        }
        if (session)
            session->Logoff(0, 0, 0);
    }
    // Reached after a failed watch too, so the temporary profile does not stay behind; the outcome
    // of the deletion does not change the status.
    com::Ptr<IProfAdmin> profiles;
    if (SUCCEEDED(MAPIAdminProfiles(0, profiles.Out())))
        profiles->DeleteProfile(profile.data(), 0);
    MAPIUninitialize();
    return status;
}

}  // namespace vl::vlworld
