// New-mail notifications across processes: deliveries record an event in the world, whose
// commit rings its doorbell, and one thread per process wakes, reads the new events and calls
// the sinks advised on their folders.
#pragma once

#include "mapi/advise.h"
#include "mapi/property.h"
#include "world/world.h"

#include <cstdint>
#include <optional>

namespace vl::mapi {

struct AdviseTarget {
    world::World* world = nullptr;
    std::int64_t storeId = 0;
    Blob storeUid;
    std::optional<std::int64_t> folderId;  // nullopt: every folder of the store
};

// Registers the sink (with a reference of its own) for mail that arrives from now on.
ULONG_PTR AddNewMailAdvise(const AdviseTarget& target, LPMAPIADVISESINK sink);
// Ends a registration. A callback of it that runs on another thread is waited for, so that
// none runs once this returns.
void RemoveNewMailAdvise(ULONG_PTR connection);

// How often the notification thread looks for new mail when no ring has woken it, so that a
// ring it missed delays a notification by this much at most.
inline constexpr int kNewMailFallbackMs = 1000;

}  // namespace vl::mapi
