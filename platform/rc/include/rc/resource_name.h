// Names of resources and of their types: a numeric id or a string, as resource scripts give them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vl::rc {

// Numeric resource types; string types ("BINARY") are names like any other.
inline constexpr std::uint16_t kTypeBitmap = 2;
inline constexpr std::uint16_t kTypeMenu = 4;
inline constexpr std::uint16_t kTypeDialog = 5;
inline constexpr std::uint16_t kTypeString = 6;
inline constexpr std::uint16_t kTypeRcData = 10;
inline constexpr std::uint16_t kTypeMessageTable = 11;
inline constexpr std::uint16_t kTypeGroupIcon = 14;
inline constexpr std::uint16_t kTypeVersion = 16;

// Language ids as (sublanguage << 10) | primary language. Resources without a LANGUAGE
// statement are neutral; lookups for the neutral or a default language accept any language.
inline constexpr std::uint16_t kLanguageNeutral = 0x0000;
inline constexpr std::uint16_t kLanguageUserDefault = 0x0400;
inline constexpr std::uint16_t kLanguageSystemDefault = 0x0800;

// A string name is kept in upper case, so names compare without regard to letter case.
class ResourceName {
public:
    ResourceName(std::uint16_t id) : m_id(id) {}
    ResourceName(const char* name) : ResourceName(std::string_view(name)) {}
    ResourceName(std::string_view name);

    bool IsId() const { return m_name.empty(); }
    std::uint16_t Id() const { return m_id; }
    const std::string& Name() const { return m_name; }
    // "136" or "BINARY", for messages.
    std::string ToString() const;

    bool operator==(const ResourceName& other) const = default;

private:
    std::uint16_t m_id = 0;
    std::string m_name;
};

// Upper case of UTF-8 text, Unicode letters included; bytes that are not valid UTF-8 are kept.
std::string FoldCase(std::string_view text);

}  // namespace vl::rc
