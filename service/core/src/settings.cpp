// The settings record as the service follows it: checked, stored, and republished with event
// 107 when it changed while the service runs; an unusable record stops the service.
#include "service/request_service.h"

#include <frame/service_process.h>
#include <library/service_settings.h>
#include <win32/eventlog.h>
#include <win32/sync.h>

#include <optional>

namespace vl::service {

void CRequestService::OnConfigurationChanged(ULONG valueCount, LPSPropValue values) {
    // Values are taken by position; a value of another type than its position holds makes
    // the record invalid rather than misread.
    std::optional<library::ServiceSettings> settings =
        library::ReadServiceSettings(valueCount, values);
    MAPIFreeBuffer(values);
    if (!settings) {
        ReportInvalidSettings();
        return;
    }
    bool changed = StoreSettings(*settings);
    if (!m_initializing && changed) {
        SetEvent(WorkStartEvent);
        LogEvent(EVENTLOG_INFORMATION_TYPE, 107);
    }
}

bool CRequestService::StoreSettings(const library::ServiceSettings& settings) {
    std::lock_guard lock(m_settingsMutex);
    bool changed = !(settings == m_settings);
    m_settings = settings;
    return changed;
}

void CRequestService::ReportInvalidSettings() {
    std::string text =
        "Invalid extension data was retrieved from the Vellora Mailbox Agent.\nPlease reinstall "
        "the software.\nThe Vellora service will now shutdown.";
    SetErrorText(text);
    LogEvent(EVENTLOG_ERROR_TYPE, 103, text);
    if (m_initializing)
        m_invalidSettings = true;
    if (m_stopEvent)
        SetEvent(m_stopEvent);
}

}  // namespace vl::service
