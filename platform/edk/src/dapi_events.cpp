// Batch-run events as result codes.
#include "dapi_events.h"

#include <mapi/errors.h>

namespace vl::edk {

namespace {

// The severity bits of an event code: 3 is an error, 2 a warning, 1 information.
bool IsError(DWORD code) {
    return (code >> 30) == 3;
}

}  // namespace

BOOL BatchEvents::OnEvent(LPVOID context, PDAPI_EVENT event) {
    auto* self = static_cast<BatchEvents*>(context);
    for (; event; event = event->pNextEvent) {
        if (IsError(event->dwDAPIError) && self->m_firstError == 0)
            self->m_firstError = event->dwDAPIError;
    }
    return TRUE;
}

HRESULT BatchEvents::Result(DWORD errors) const {
    if (m_firstError)
        return static_cast<HRESULT>(m_firstError);
    return errors ? MAPI_E_CALL_FAILED : S_OK;
}

}  // namespace vl::edk
