// What the objects opened through a session share with it: who the session is and whether it
// has ended, and for a store's folders and messages the store they belong to.
#pragma once

#include "mapi/address_book_seam.h"
#include "mapi/error_info.h"
#include "store_data.h"
#include "world/world.h"

#include <atomic>
#include <memory>

namespace vl::mapi {

struct SessionState {
    SessionIdentity identity;
    world::World* world = nullptr;
    std::atomic<bool> ended{false};

    void Check() const {
        if (ended)
            throw MapiFailure(MAPI_E_END_OF_SESSION, "The session has been logged off.");
    }
};
using SessionRef = std::shared_ptr<SessionState>;

struct StoreContext {
    SessionRef session;
    store::StoreRecord record;

    // Checks the session and makes sure the schemas exist; then world() may be used.
    world::World& World() const {
        session->Check();
        store::EnsureSchemas(*session->world);
        return *session->world;
    }
};
using StoreRef = std::shared_ptr<const StoreContext>;

// Component names in extended error records.
inline constexpr const char* kStoreComponent = "Message store";
inline constexpr const char* kTransportComponent = "Message transport";
inline constexpr const char* kSessionComponent = "Messaging session";

}  // namespace vl::mapi
