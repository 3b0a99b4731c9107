// What the address book and the objects opened through it share: the session they belong to
// (whose logoff ends them) and the world whose directory they read.
#pragma once

#include "com/ptr.h"
#include "mapi/address_book_seam.h"
#include "world/world.h"

#include <memory>

namespace vl::mapi {

inline constexpr const char* kAddressBookComponent = "Address book";

struct AddressBookContext {
    com::Ptr<IMAPISession> session;  // a reference of its own
    SessionIdentity identity;
    world::World* world = nullptr;

    // Throws MapiFailure(MAPI_E_END_OF_SESSION) once the session has logged off; makes sure the
    // directory's tables exist.
    world::World& World() const;
};
using AddressBookRef = std::shared_ptr<const AddressBookContext>;

// The context of one of our sessions; throws MapiFailure(MAPI_E_END_OF_SESSION) for a session
// that has ended.
AddressBookRef NewAddressBookContext(LPMAPISESSION session);

}  // namespace vl::mapi
