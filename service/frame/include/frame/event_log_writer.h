// The service's reports to the Application event log under its own source, which is registered
// with the first event that is reported.
#pragma once

#include <win32/eventlog.h>
#include <win32/types.h>

#include <array>
#include <mutex>
#include <string>

namespace vl::service {

class EventLogWriter {
public:
    explicit EventLogWriter(std::string source);
    ~EventLogWriter();
    EventLogWriter(const EventLogWriter&) = delete;
    EventLogWriter& operator=(const EventLogWriter&) = delete;

    // Reports one event of the type (EVENTLOG_ERROR_TYPE, EVENTLOG_WARNING_TYPE or
    // EVENTLOG_INFORMATION_TYPE). Each line feed in a text becomes two blanks, because an entry
    // is one line; the count reported is that of the texts that are not empty. When the source
    // cannot be registered the event is lost, and the next one tries again.
    void Write(WORD type, DWORD eventId, std::array<std::string, 3> texts);

private:
    // The registered source, or null; several threads may report the first event at once.
    HANDLE Source();

    const std::string m_source;
    std::mutex m_registration;
    HANDLE m_handle = nullptr;  // guarded by m_registration
};

}  // namespace vl::service
