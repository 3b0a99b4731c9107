// Version information (VERSIONINFO of a script): the fixed part, the string tables and the
// translations, and the lookup by sub-block path that version queries make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vl::rc {

inline constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
inline constexpr std::uint32_t kFixedInfoVersion = 0x00010000;
inline constexpr std::size_t kFixedInfoSize = 13 * 4;

struct VersionFixedInfo {
    std::uint32_t fileVersionMS = 0;  // FILEVERSION a, b, c, d: (a << 16) | b
    std::uint32_t fileVersionLS = 0;  // (c << 16) | d
    std::uint32_t productVersionMS = 0;
    std::uint32_t productVersionLS = 0;
    std::uint32_t fileFlagsMask = 0;
    std::uint32_t fileFlags = 0;
    std::uint32_t fileOS = 0;
    std::uint32_t fileType = 0;
    std::uint32_t fileSubtype = 0;

    bool operator==(const VersionFixedInfo&) const = default;
};

struct VersionStringTable {
    std::string key;  // language and code page in hexadecimal, "040904b0"
    std::vector<std::pair<std::string, std::string>> values;  // in script order

    bool operator==(const VersionStringTable&) const = default;
};

struct VersionTranslation {
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;

    bool operator==(const VersionTranslation&) const = default;
};

struct VersionInfo {
    VersionFixedInfo fixed;
    std::vector<VersionStringTable> stringTables;
    std::vector<VersionTranslation> translations;

    bool operator==(const VersionInfo&) const = default;
};

std::vector<std::byte> EncodeVersionInfo(const VersionInfo& info);
// Throws ResourceError (kCorrupt) for data that is not version information.
VersionInfo ParseVersionInfo(std::span<const std::byte> data);

// The bytes of one value inside the version data, as version queries hand them out:
//   "\"                                   the fixed information, 13 u32 (kFixedInfoSize bytes)
//   "\VarFileInfo\Translation"            the translations, a u16 language and a u16 code page
//                                          each (4-byte aligned when the data is)
//   "\StringFileInfo\040904b0\FileVersion" the text followed by its terminating zero byte
// Names compare without regard to letter case. nullopt when there is no such value.
std::optional<std::span<const std::byte>> FindVersionValue(std::span<const std::byte> data,
                                                           std::string_view path);

}  // namespace vl::rc
