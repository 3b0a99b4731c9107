// The forms library as the world tool and tests see it.
#include "mapi/form_library.h"

#include "form_store.h"
#include "world/world.h"

namespace vl::mapi {

std::vector<InstalledForm> ListForms() {
    forms::EnsureSchema();
    return world::World::Current().Read([](world::Db& db) { return forms::List(db); });
}

std::optional<InstalledForm> FindForm(std::string_view messageClass) {
    forms::EnsureSchema();
    return world::World::Current().Read(
        [&](world::Db& db) { return forms::Find(db, messageClass); });
}

}  // namespace vl::mapi
