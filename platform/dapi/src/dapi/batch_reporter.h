// How batch runs tell their caller about events: each goes to the error callback, which decides
// whether the run goes on; errors are counted for the run's result.
#pragma once

#include "dapi_events.h"

namespace vl::dapi {

class BatchReporter {
public:
    BatchReporter(LPVOID context, PDAPI_ERROR_CALLBACK callback)
        : m_context(context), m_callback(callback) {}

    // False when the callback asked to stop.
    bool Report(PublishedEvent event);
    bool Report(std::uint32_t code, const std::vector<std::string>& substitutions = {}) {
        return Report(NewEvent(code, substitutions));
    }
    DWORD Errors() const { return m_errors; }

private:
    LPVOID m_context;
    PDAPI_ERROR_CALLBACK m_callback;
    DWORD m_errors = 0;
};

}  // namespace vl::dapi
