// Event-log reports of the service: single-line texts under the service's own source.
#include "frame/event_log_writer.h"

#include <library/error_text.h>

#include <algorithm>

namespace vl::service {

EventLogWriter::EventLogWriter(std::string source) : m_source(std::move(source)) {}

EventLogWriter::~EventLogWriter() {
    if (m_handle)
        DeregisterEventSource(m_handle);
}

HANDLE EventLogWriter::Source() {
    std::lock_guard lock(m_registration);
    if (!m_handle)
        m_handle = RegisterEventSource(nullptr, m_source.c_str());
    return m_handle;
}

void EventLogWriter::Write(WORD type, DWORD eventId, std::array<std::string, 3> texts) {
    for (auto& text : texts)
        text = library::ReplaceLineFeeds(text, "  ");
    auto count = static_cast<WORD>(
        std::count_if(texts.begin(), texts.end(), [](const auto& text) { return !text.empty(); }));
    HANDLE source = Source();
    if (!source)
        return;  // the event is lost; nowhere else could tell of it
    LPCSTR strings[] = {texts[0].c_str(), texts[1].c_str(), texts[2].c_str()};
    ReportEvent(source, type, 0, eventId, nullptr, count, 0, strings, nullptr);
}

}  // namespace vl::service
