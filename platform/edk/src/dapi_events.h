// What the kit makes of the events that the directory API's batch runs report.
#pragma once

#include <dapi/dapi.h>

namespace vl::edk {

// Collects the events of a batch run: informational events and warnings are passed over, the
// first error is kept as the run's result.
class BatchEvents {
public:
    // The error callback of a batch run whose context is a BatchEvents.
    static BOOL OnEvent(LPVOID context, PDAPI_EVENT event);

    // S_OK, or the first error's event code (which reads as a failing result code), or
    // MAPI_E_CALL_FAILED when the run counted errors it did not report.
    HRESULT Result(DWORD errors) const;

private:
    DWORD m_firstError = 0;
};

}  // namespace vl::edk
