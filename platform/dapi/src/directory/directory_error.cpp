// The directory's event codes and the exception that carries one.
#include "directory/directory_error.h"

#include <array>
#include <cstdio>

namespace vl::directory {

namespace {

// Lists the event codes with their number of substitution texts and defines the exception that
// carries one code and its texts. Describe builds the exception's readable message, while the code
// and texts are also kept apart as members. Code 5 with "a" and "b" reads "directory event
// 0x00000005 [a] [b]".
std::string Describe(std::uint32_t code, const std::vector<std::string>& substitutions) {
    char text[32];
    std::snprintf(text, sizeof text, "directory event 0x%08X", code);
    std::string description = text;
    for (const auto& substitution : substitutions)
        description += " [" + substitution + "]";
    return description;
}

// The number is how many substitutions the code takes and has to agree with the places that throw
// it: kInvalidValue has 2, the text and the attribute name.
constexpr std::array kEventCodes = {
    EventCodeInfo{kObjectNotFound, 1},    EventCodeInfo{kContainerNotFound, 1},
    EventCodeInfo{kServerNotFound, 1},    EventCodeInfo{kNoServer, 0},
    EventCodeInfo{kServerUnreachable, 1}, EventCodeInfo{kInvalidSession, 0},
    EventCodeInfo{kInvalidParameter, 2},  EventCodeInfo{kUnknownAttribute, 1},
    EventCodeInfo{kClassMismatch, 3},     EventCodeInfo{kManagerNotFound, 1},
    EventCodeInfo{kReadOnlyAttribute, 1}, EventCodeInfo{kNoObjectName, 0},
    EventCodeInfo{kInvalidValue, 2},      EventCodeInfo{kReferenceNotFound, 2},
    EventCodeInfo{kObjectExists, 1},      EventCodeInfo{kImportFileUnreadable, 2},
    EventCodeInfo{kInvalidImportLine, 3}, EventCodeInfo{kClassNotCreatable, 2},
    EventCodeInfo{kObjectHasChildren, 1}, EventCodeInfo{kDirectoryBusy, 0},
    EventCodeInfo{kDirectoryFailure, 1},  EventCodeInfo{kExportStarted, 2},
    EventCodeInfo{kExportFinished, 2},    EventCodeInfo{kNoExportFile, 0},
};

}  // namespace

std::span<const EventCodeInfo> EventCodes() {
    return kEventCodes;
}

// The base class is initialized before the members, so Describe reads the texts before they are
// moved away.
DirectoryError::DirectoryError(std::uint32_t code, std::vector<std::string> substitutions)
    : std::runtime_error(Describe(code, substitutions)),
      m_code(code),
      m_substitutions(std::move(substitutions)) {}

}  // namespace vl::directory
