// Events lent to the error callback are freed when it returns.
#include "batch_reporter.h"

#include "dapi_block.h"

namespace vl::dapi {

bool BatchReporter::Report(PublishedEvent event) {
    LentBlock lent(event.event, event.registration);
    if (IsErrorCode(event.event->dwDAPIError))
        ++m_errors;
    if (!m_callback)
        return true;
    return m_callback(m_context, event.event) != FALSE;
}

}  // namespace vl::dapi
