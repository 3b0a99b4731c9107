// Events carry the code, the substitution strings and the event-log type of the code's severity.
#include "dapi_events.h"

#include "dapi_block.h"

#include <directory/directory_error.h>
#include <world/database.h>

#include <algorithm>

namespace vl::dapi {

namespace {

// The top two bits of a code are its severity: 3 error, 2 warning, 1 information.
UINT EventTypeOf(std::uint32_t code) {
    // 0xC0000001 shifts to 3 and gives type 1, and 0x80000001 shifts to 2 and gives type 2.
    // Severity 0 shares the default with information.
    switch (code >> 30) {
        case 3:
            return 1;
        case 2:
            return 2;
        default:
            return 4;
    }
}

}  // namespace

bool IsErrorCode(std::uint32_t code) {
    return (code >> 30) == 3;
}

PublishedEvent NewEvent(std::uint32_t code, const std::vector<std::string>& substitutions) {
    auto block = std::make_unique<Block>();
    DAPI_EVENT* event = block->New<DAPI_EVENT>();
    event->dwDAPIError = code;
    event->uiEventType = EventTypeOf(code);
    // Clamped because rgpszSubst is a fixed array: of ten strings the first eight are copied and
    // unSubst is 8.
    event->unSubst = static_cast<UINT>(std::min<std::size_t>(substitutions.size(), DAPI_MAX_SUBST));
    for (UINT i = 0; i < event->unSubst; ++i)
        event->rgpszSubst[i] = block->CopyString(substitutions[i]);
    std::uint64_t registration = Publish(std::move(block), event);
    return {event, registration};
}

PublishedEvent EventOfCurrentException() {
    using vl::directory::DirectoryError;
    try {
        // Throws the handled exception again just to sort it by type. With no exception being
        // handled, this statement would end the program.
        throw;
    } catch (const DirectoryError& error) {
        // The specific handlers stand before the general ones so that a directory error or a busy
        // world keeps its own code.
        return NewEvent(error.Code(), error.Substitutions());
    } catch (const vl::world::WorldBusy&) {
        return NewEvent(vl::directory::kDirectoryBusy);
    } catch (const std::exception& error) {
        return NewEvent(vl::directory::kDirectoryFailure, {error.what()});
    } catch (...) {
        return NewEvent(vl::directory::kDirectoryFailure, {"an unexpected failure"});
    }
}

}  // namespace vl::dapi
