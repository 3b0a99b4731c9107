// DAPI sessions and the directory servers they talk to.
#pragma once

#include "dapi/dapi.h"

#include <world/database.h>

#include <string>
#include <string_view>

namespace vl::dapi {

struct ServerInfo {
    std::string server;  // the server's name as the directory has it
    std::string serverDn;
    std::string siteDn;
    std::string siteName;
    std::string organization;
};

// The directory server of that name ("\\" before it is allowed); without a name this machine
// when it is one, else the server set as this machine's local server (kNoServer without one).
// Counts the "Reach" fault rules of the server, so it runs in a write transaction. Throws
// DirectoryError (kServerNotFound, kNoServer, kServerUnreachable).
ServerInfo LocateServer(vl::world::Db& db, const char* name);

struct Session {
    ServerInfo server;
    std::string container;  // the DN that relative names are below
};

DAPI_HANDLE OpenSession(Session session);
// Throws DirectoryError(kInvalidSession) for a handle that names no open session.
Session SessionOf(DAPI_HANDLE handle);
void CloseSession(DAPI_HANDLE handle);

// The fault rules of a call on a session: the server being unreachable, then the call's own
// rule on this machine. Throws DirectoryError with the code to fail with.
void CheckCallFaults(std::string_view operation, const Session& session, std::string_view subject);
// The call's own rule only, inside the caller's write transaction.
void CheckCallFault(vl::world::Db& db, std::string_view operation, std::string_view subject);

// The machine this process runs on; empty when the world names none.
std::string ThisMachine();

// The directory's tables exist before a call opens its transaction.
void EnsureDirectory();

}  // namespace vl::dapi
