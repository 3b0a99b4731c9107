// What the directory API has handed out and not yet had back through DAPIFreeMemory.
#pragma once

#include <cstddef>

namespace vl::dapi {

// The number of events, entries and site-information records still allocated in this process.
std::size_t LiveAllocations();

}  // namespace vl::dapi
