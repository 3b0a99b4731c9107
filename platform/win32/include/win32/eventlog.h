// The Application event log of each machine of the world: sources report entries into it, and
// the world tool reads them back as the event viewer shows them.
#pragma once

#include "win32/types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using PSID = void*;

inline constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
inline constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
inline constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;

// lpUNCServerName is null for this machine, else "\\NAME" or "NAME". A source need not be
// registered under the event log's registry key to report.
HANDLE RegisterEventSource(LPCSTR lpUNCServerName, LPCSTR lpSourceName);
BOOL DeregisterEventSource(HANDLE hEventLog);
// The strings are kept as given; the viewer puts them into the message's insertion points
// and never expands them again.
BOOL ReportEvent(HANDLE hEventLog, WORD wType, WORD wCategory, DWORD dwEventID, PSID lpUserSid,
                 WORD wNumStrings, DWORD dwDataSize, LPCSTR* lpStrings, LPVOID lpRawData);

namespace vl::win32 {

struct EventLogEntry {
    std::int64_t record = 0;  // increases with each entry of the world
    std::string machine;
    std::string log;  // "Application"
    std::string source;
    DWORD eventId = 0;
    WORD type = 0;
    WORD category = 0;
    std::int64_t timeGenerated = 0;  // seconds since 1970-01-01 UTC
    std::vector<std::string> strings;
    std::vector<BYTE> data;
    std::string account;  // the reporting process's account, "DOMAIN\\name"
};

// The machine's entries (empty: this machine) after the given record, oldest first.
std::vector<EventLogEntry> ReadEventLog(std::string_view machine, std::int64_t afterRecord = 0);

// The description the event viewer shows: the event's message from the message files that
// the entry's machine registers for the source (EventMessageFile under
// HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\<source>), with the strings put
// into its insertion points; a point without a string stays as it is, strings beyond the
// message's points are not shown. A UNC path is read from anywhere, a drive path only on the
// entry's own machine. Without a message it names the source, the event id and the strings.
std::string FormatEventMessage(const EventLogEntry& entry);

// "Error", "Warning", "Information", as the viewer names the types.
const char* EventTypeName(WORD type);

}  // namespace vl::win32
