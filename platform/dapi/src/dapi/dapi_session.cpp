// Sessions, server lookup, DAPIStart and DAPIEnd.
#include "dapi_session.h"

#include "dapi_events.h"

#include <directory/directory_error.h>
#include <directory/directory_store.h>
#include <directory/distinguished_name.h>
#include <directory/object_classes.h>
#include <world/faults.h>
#include <world/identity.h>
#include <world/text.h>
#include <world/world.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace vl::dapi {

namespace {

using vl::directory::DirectoryError;

// Keeps the open sessions behind opaque handles and works out which server and container a call is
// meant for. DAPIStart locates both in one write on the world, and only a session that passed
// every check is stored and given a handle. Later calls take a copy through SessionOf, so the lock
// is not held while they work, and DAPIEnd removes the entry. The mutex guards both the map and
// the handle counter.
struct Sessions {
    std::mutex mutex;
    // Starts at 1 because 0 would be the null handle that a failed DAPIStart leaves with the
    // caller.
    std::uintptr_t next = 1;
    std::map<DAPI_HANDLE, Session> open;
};

// Never destroyed: a global object of a program may end its session while the process ends.
Sessions& TheSessions() {
    static Sessions& sessions = *new Sessions;
    return sessions;
}

// The name is compared here and not in the query because it is only a part of the stored
// distinguished name and case does not count. If several servers share a name, the one with the
// lowest id is returned; an empty name matches the first server.
std::optional<std::string> FindServerDn(vl::world::Db& db, std::string_view name) {
    auto row = db.Query("SELECT dn FROM dir_objects WHERE class = ? ORDER BY id",
                        vl::directory::kClassServer);
    while (row.Step()) {
        std::string dn = row.Text(0);
        if (name.empty() || vl::world::EqualsNoCase(vl::directory::RelativeName(dn), name))
            return dn;
    }
    return std::nullopt;
}

// Makes a null pointer count as empty text. The view refers to the caller's memory and must not
// outlive it.
std::string_view Text(const char* text) {
    return text ? std::string_view(text) : "";
}

}  // namespace

std::string ThisMachine() {
    // A process outside every machine of the world simply has no local server.
    try {
        return vl::world::CurrentMachine();
    } catch (const vl::world::WorldError&) {
        return {};
    }
}

// Callers run this before they open a read or write on the world, so that the directory is set up
// for the queries inside.
void EnsureDirectory() {
    vl::directory::DirectorySchema().Ensure();
}

ServerInfo LocateServer(vl::world::Db& db, const char* name) {
    std::string_view wanted = Text(name);
    // \\SRV1 and SRV1 name the same server. A name of backslashes alone ends up empty and is
    // treated as if none was given.
    while (!wanted.empty() && wanted.front() == '\\')
        wanted.remove_prefix(1);
    std::optional<std::string> serverDn;
    if (!wanted.empty()) {
        serverDn = FindServerDn(db, wanted);
        // A server asked for by name must exist; there is no falling back to the local one.
        if (!serverDn)
            throw DirectoryError(vl::directory::kServerNotFound, {std::string(wanted)});
    } else {
        // A server answers for itself; any other machine asks the server it was set up with.
        std::string machine = ThisMachine();
        if (!machine.empty())
            serverDn = FindServerDn(db, machine);
        if (!serverDn && !machine.empty()) {
            auto configured =
                db.Query("SELECT server FROM dir_local_servers WHERE machine = ?", machine);
            if (configured.Step()) {
                std::string server = configured.Text(0);
                serverDn = FindServerDn(db, server);
                // Reported apart from having no server at all, so that the event can name the
                // configured server that was not found.
                if (!serverDn)
                    throw DirectoryError(vl::directory::kServerNotFound, {server});
            }
        }
        if (!serverDn)
            throw DirectoryError(vl::directory::kNoServer);
    }
    ServerInfo info;
    info.server = vl::directory::RelativeName(*serverDn);
    info.serverDn = *serverDn;
    // Site and organization come from the server's place in the tree: the site from its
    // distinguished name, the organization as the site's parent.
    info.siteDn = vl::directory::SiteDnOf(*serverDn);
    info.siteName = vl::directory::RelativeName(info.siteDn);
    info.organization = vl::directory::RelativeName(vl::directory::ParentDn(info.siteDn));
    // Checked last because the fault is looked up by the server name found above.
    if (vl::world::CheckFault(db, "Reach", info.server, info.server))
        throw DirectoryError(vl::directory::kServerUnreachable, {info.server});
    return info;
}

DAPI_HANDLE OpenSession(Session session) {
    Sessions& sessions = TheSessions();
    std::lock_guard lock(sessions.mutex);
    // Handles are never reused, so a stale one cannot reach a later session.
    auto handle = reinterpret_cast<DAPI_HANDLE>(sessions.next++);
    sessions.open.emplace(handle, std::move(session));
    return handle;
}

Session SessionOf(DAPI_HANDLE handle) {
    Sessions& sessions = TheSessions();
    std::lock_guard lock(sessions.mutex);
    auto found = sessions.open.find(handle);
    // The handle is only looked up and never dereferenced, so null, closed and made-up handles all
    // end here.
    if (found == sessions.open.end())
        throw DirectoryError(vl::directory::kInvalidSession);
    return found->second;
}

void CloseSession(DAPI_HANDLE handle) {
    Sessions& sessions = TheSessions();
    std::lock_guard lock(sessions.mutex);
    // Erasing a handle that is not open does nothing.
    sessions.open.erase(handle);
}

// Reachability comes first, so an unreachable server is reported as such even when the operation
// has a fault too. The server was reachable when the session started; this notices a change since
// then.
void CheckCallFaults(std::string_view operation, const Session& session, std::string_view subject) {
    const std::string& server = session.server.server;
    if (vl::world::CheckFault("Reach", server, server))
        throw DirectoryError(vl::directory::kServerUnreachable, {server});
    if (auto code = vl::world::CheckFault(operation, ThisMachine(), subject))
        throw DirectoryError(*code);
}

// The same checks in the same order, for a caller that already has the world open.
void CheckCallFaults(vl::world::Db& db, std::string_view operation, const Session& session,
                     std::string_view subject) {
    const std::string& server = session.server.server;
    if (vl::world::CheckFault(db, "Reach", server, server))
        throw DirectoryError(vl::directory::kServerUnreachable, {server});
    CheckCallFault(db, operation, subject);
}

// Checks the operation alone, for calls without a session such as DAPIStart and BatchImport; there
// LocateServer does the reachability check.
void CheckCallFault(vl::world::Db& db, std::string_view operation, std::string_view subject) {
    if (auto code = vl::world::CheckFault(db, operation, ThisMachine(), subject))
        throw DirectoryError(*code);
}

}  // namespace vl::dapi

PDAPI_EVENT DAPIStart(PDAPI_HANDLE phDAPISession, PDAPI_PARMS pDAPIParms) {
    using namespace vl::dapi;
    // Cleared first, so a failed start leaves a null handle, which DAPIEnd accepts.
    if (phDAPISession)
        *phDAPISession = nullptr;
    return Guarded([&] {
        if (!phDAPISession || !pDAPIParms)
            throw DirectoryError(vl::directory::kInvalidParameter, {"DAPIStart", "the parameters"});
        if (pDAPIParms->dwDAPISignature != DAPI_SIGNATURE)
            throw DirectoryError(vl::directory::kInvalidParameter,
                                 {"DAPIStart", "dwDAPISignature"});
        EnsureDirectory();
        Session session = vl::world::World::Current().Write([&](vl::world::Db& db) {
            CheckCallFault(db, "DAPIStart", Text(pDAPIParms->pszDSAName));
            Session started;
            started.server = LocateServer(db, pDAPIParms->pszDSAName);
            std::string base(Text(pDAPIParms->pszBasePoint));
            std::string container(Text(pDAPIParms->pszContainer));
            // A container is resolved against the base point, a base point alone is taken as it
            // is, and with neither the session starts at the server's site. Unlike in BatchImport,
            // a container without a base point is resolved against an empty base, not against the
            // site.
            if (!container.empty())
                started.container = vl::directory::ResolveDn(base, container);
            else if (!base.empty())
                started.container = base;
            else
                started.container = started.server.siteDn;
            auto found = vl::directory::FindObject(db, started.container);
            if (!found)
                throw DirectoryError(vl::directory::kContainerNotFound, {started.container});
            // The stored name replaces the caller's spelling, so later calls resolve names against
            // the directory's own form.
            started.container = found->dn;
            return started;
        });
        *phDAPISession = OpenSession(std::move(session));
    });
}

void DAPIEnd(PDAPI_HANDLE phDAPISession) {
    // The handle is cleared after closing, so a second call with the same variable finds nothing
    // to close.
    if (!phDAPISession)
        return;
    vl::dapi::CloseSession(*phDAPISession);
    *phDAPISession = nullptr;
}
