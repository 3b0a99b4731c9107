// Failures of directory operations, carried as the event codes and substitution strings that
// the directory API reports them with.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::directory {

// Errors.
inline constexpr std::uint32_t kObjectNotFound = 0xC000009F;        // %1 the DN
inline constexpr std::uint32_t kContainerNotFound = 0xC00000A0;     // %1 the container's DN
inline constexpr std::uint32_t kServerNotFound = 0xC00000A1;        // %1 the server
inline constexpr std::uint32_t kNoServer = 0xC00000A2;              // none
inline constexpr std::uint32_t kServerUnreachable = 0xC00000A3;     // %1 the server
inline constexpr std::uint32_t kInvalidSession = 0xC00000A4;        // none
inline constexpr std::uint32_t kInvalidParameter = 0xC00000A5;      // %1 the call, %2 what
inline constexpr std::uint32_t kUnknownAttribute = 0xC00000B0;      // %1 the name
inline constexpr std::uint32_t kClassMismatch = 0xC00000B1;         // %1 given, %2 actual, %3 DN
inline constexpr std::uint32_t kManagerNotFound = 0xC00000B2;       // %1 the manager's DN
inline constexpr std::uint32_t kReadOnlyAttribute = 0xC00000B3;     // %1 the name
inline constexpr std::uint32_t kNoObjectName = 0xC00000B4;          // none
inline constexpr std::uint32_t kInvalidValue = 0xC00000B5;          // %1 the value, %2 the name
inline constexpr std::uint32_t kReferenceNotFound = 0xC00000B6;     // %1 the DN, %2 the name
inline constexpr std::uint32_t kObjectExists = 0xC00000C0;          // %1 the DN
inline constexpr std::uint32_t kImportFileUnreadable = 0xC00000C1;  // %1 the file, %2 system code
inline constexpr std::uint32_t kInvalidImportLine = 0xC00000C2;     // %1 line, %2 file, %3 why
inline constexpr std::uint32_t kClassNotCreatable = 0xC00000C3;     // %1 the class, %2 container
inline constexpr std::uint32_t kObjectHasChildren = 0xC00000C4;     // %1 the DN
inline constexpr std::uint32_t kDirectoryBusy = 0xC00000D0;         // none
inline constexpr std::uint32_t kDirectoryFailure = 0xC00000D1;      // %1 the reason
// Information and warnings of a batch export; callers pass over them.
inline constexpr std::uint32_t kExportStarted = 0x40000026;   // %1 the container, %2 the server
inline constexpr std::uint32_t kExportFinished = 0x40000029;  // %1 the count, %2 the container
inline constexpr std::uint32_t kNoExportFile = 0x80000027;    // none

struct EventCodeInfo {
    std::uint32_t code;
    int substitutions;  // the number of strings the event carries, %1 to %n of its text
};
// Every code the directory reports; its message library has a text for each.
std::span<const EventCodeInfo> EventCodes();

class DirectoryError : public std::runtime_error {
public:
    DirectoryError(std::uint32_t code, std::vector<std::string> substitutions = {});

    std::uint32_t Code() const { return m_code; }
    const std::vector<std::string>& Substitutions() const { return m_substitutions; }

private:
    std::uint32_t m_code;
    std::vector<std::string> m_substitutions;
};

}  // namespace vl::directory
