// An entry's description as the event viewer builds it: the message of the event id from the
// source's registered message files, with the entry's strings in its insertion points.
#include "win32/eventlog.h"

#include "win32/format_message.h"
#include "win32/memory.h"
#include "win32/module.h"
#include "win32/registry.h"
#include "world/identity.h"
#include "world/paths.h"
#include "world/text.h"

#include <optional>

namespace vl::win32 {

namespace {

constexpr const char* kSourcesKey = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\";

// The registered message files of a source: one or more paths separated by ';'.
std::vector<std::string> MessageFiles(const EventLogEntry& entry) {
    auto value = ReadRegistryValue(entry.machine, kSourcesKey + entry.log + "\\" + entry.source,
                                   "EventMessageFile");
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ))
        return {};
    std::string text(value->data.begin(), value->data.end());
    if (auto zero = text.find('\0'); zero != std::string::npos)
        text.resize(zero);
    std::vector<std::string> files;
    for (auto& file : world::SplitString(text, ';'))
        if (!file.empty())
            files.push_back(file);
    return files;
}

// The most insertion points a message can have ("%1" to "%99").
constexpr std::size_t kMaxInserts = 99;

// The viewer's text: lines end in "\n", and the message's final line break is dropped.
std::string ViewerText(std::string_view message) {
    std::string text;
    for (std::size_t i = 0; i < message.size(); ++i)
        if (!(message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n'))
            text += message[i];
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The message of the event id in one message file, formatted with the strings.
std::optional<std::string> MessageFromFile(const EventLogEntry& entry, const std::string& file) {
    // A drive path names a file of the log's machine, which only a process there can open.
    auto path = world::ParseWindowsPath(file);
    if (!path || (!path->unc && !world::EqualsNoCase(entry.machine, world::CurrentMachine())))
        return std::nullopt;
    HMODULE module = LoadLibraryEx(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return std::nullopt;
    // An insertion point without a string shows as it stands.
    std::vector<std::string> missing;
    for (std::size_t i = entry.strings.size(); i < kMaxInserts; ++i)
        missing.push_back("%" + std::to_string(i + 1));
    std::vector<DWORD_PTR> inserts;
    for (const auto& text : entry.strings)
        inserts.push_back(reinterpret_cast<DWORD_PTR>(text.c_str()));
    for (const auto& text : missing)
        inserts.push_back(reinterpret_cast<DWORD_PTR>(text.c_str()));
    LPSTR buffer = nullptr;
    DWORD length = FormatMessage(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                                     FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                 module, entry.eventId, 0, reinterpret_cast<LPSTR>(&buffer), 0,
                                 reinterpret_cast<va_list*>(inserts.data()));
    FreeLibrary(module);
    if (length == 0)
        return std::nullopt;
    std::string text = ViewerText(std::string_view(buffer, length));
    LocalFree(buffer);
    return text;
}

std::string MissingDescription(const EventLogEntry& entry) {
    std::string text = "The description for Event ID ( " + std::to_string(entry.eventId) +
                       " ) in Source ( " + entry.source + " ) could not be found.";
    if (entry.strings.empty())
        return text;
    text += " It contains the following insertion string(s): ";
    for (std::size_t i = 0; i < entry.strings.size(); ++i)
        text += (i == 0 ? "" : ", ") + entry.strings[i];
    return text + ".";
}

}  // namespace

std::string FormatEventMessage(const EventLogEntry& entry) {
    for (const auto& file : MessageFiles(entry))
        if (auto message = MessageFromFile(entry, file))
            return *message;
    return MissingDescription(entry);
}

}  // namespace vl::win32
