// The session behind the address book's objects.
#include "address_book_context.h"

#include "address_book_directory.h"
#include "directory/directory_store.h"
#include "mapi/error_info.h"

namespace vl::mapi {

namespace {

[[noreturn]] void SessionEnded() {
    throw MapiFailure(MAPI_E_END_OF_SESSION, "The session has been logged off.");
}

}  // namespace

world::World& AddressBookContext::World() const {
    if (!IdentityOf(session.Get()))
        SessionEnded();
    // The address book's triggers stand on the directory's tables, so those come first.
    directory::DirectorySchema().Ensure(*world);
    AddressBookSchema().Ensure(*world);
    return *world;
}

AddressBookRef NewAddressBookContext(LPMAPISESSION session) {
    auto identity = IdentityOf(session);
    if (!identity)
        SessionEnded();
    auto context = std::make_shared<AddressBookContext>();
    context->session = com::Ptr<IMAPISession>::Share(session);
    context->identity = std::move(*identity);
    context->world = &world::World::Current();
    return context;
}

}  // namespace vl::mapi
