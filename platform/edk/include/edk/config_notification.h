// Watching the extension-data sections of a mailbox agent's own directory object: a poll thread
// of the kit reads "Extension-Data" every interval and calls back for each registered section
// whose bytes changed.
#pragma once

#include <mapi/property_value.h>
#include <mapi/session.h>
#include <win32/types.h>

namespace vl::edk {

// The section's current values (none when the section is absent or unreadable). The array
// belongs to the callee, who frees it with MAPIFreeBuffer; the name is valid during the call.
// The result is not looked at.
using SectionCallback = HRESULT (*)(LPVOID context, LPCWSTR sectionName, ULONG valueCount,
                                    LPSPropValue values);

class ConfigNotification;

// Watches the directory object of the session's mailbox; the poll thread starts at once.
HRESULT CreateConfigNotification(LPMAPISESSION session, DWORD pollIntervalMs,
                                 ConfigNotification** notification);

// Calls back once before it returns, on the calling thread, with the section's current values;
// later from the poll thread after each poll in which the section's bytes changed.
// MAPI_E_COLLISION when the section is registered already.
HRESULT RegisterSectionCallback(ConfigNotification* notification, LPCSTR sectionName,
                                SectionCallback callback, LPVOID context);
// Once it returns no callback for the section runs or will run. MAPI_E_NOT_FOUND for a section
// that is not registered.
HRESULT UnregisterSectionCallback(ConfigNotification* notification, LPCSTR sectionName);

// Stops the poll thread and returns once it has ended; then frees the object. Refused
// (MAPI_E_CALL_FAILED) from a callback on the poll thread, which cannot wait for itself.
HRESULT DestroyConfigNotification(ConfigNotification* notification);

// For tests: returns once a poll that starts after the call has finished, callbacks included;
// false when none did within the time.
bool WaitForPoll(ConfigNotification* notification, DWORD timeoutMs);

}  // namespace vl::edk
