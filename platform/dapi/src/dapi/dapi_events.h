// DAPI events from the directory's failures, and the guard that turns a call's exception into
// its event.
#pragma once

#include "dapi/dapi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vl::dapi {

struct PublishedEvent {
    PDAPI_EVENT event = nullptr;
    std::uint64_t registration = 0;
};

// One event in an allocation of its own; substitution strings beyond eight are dropped.
PublishedEvent NewEvent(std::uint32_t code, const std::vector<std::string>& substitutions = {});
// The event of the exception being handled (call inside a catch block).
PublishedEvent EventOfCurrentException();
// Whether the code reports an error (not information or a warning).
bool IsErrorCode(std::uint32_t code);

// Runs a call's work; nullptr when it succeeded, else the event of its failure.
template <typename Body>
PDAPI_EVENT Guarded(Body&& body) {
    try {
        body();
        return nullptr;
    } catch (...) {
        return EventOfCurrentException().event;
    }
}

}  // namespace vl::dapi
