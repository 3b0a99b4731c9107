// The attributes of the directory: the names DAPI reads and writes them under, their types and
// how each is kept. Custom attributes are named by their site's schema entries.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace vl::directory {

enum class AttributeType { String, Binary, Integer, Boolean };

enum class AttributeSource {
    Stored,             // values kept with the object
    ObjectClass,        // the object's class
    RelativeName,       // the value of the DN's last component
    DistinguishedName,  // the object's full DN
    Reports,            // every recipient whose "Manager" names the object
};

struct AttributeDefinition {
    std::string_view name;   // as DAPI reads it; for a custom attribute the schema entry's name
    std::string_view alias;  // a second spelling accepted on input, or empty
    AttributeType type = AttributeType::String;
    AttributeSource source = AttributeSource::Stored;
    bool dnValued = false;  // values name directory objects and are stored as their DNs
    bool multiValued = false;
    int customIndex = 0;  // 1 to 10 for the custom attributes

    bool Writable() const { return source == AttributeSource::Stored; }
};

inline constexpr int kCustomAttributeCount = 10;
using CustomAttributeNames = std::array<std::string, kCustomAttributeCount>;

// Every attribute, in the order reads list them.
std::span<const AttributeDefinition> AttributeDefinitions();
// By name or alias, without regard to case; custom attributes are not found here.
const AttributeDefinition* FindStandardAttribute(std::string_view name);
// Whether the name (or alias) is that of the standard attribute: "Object-Class" is "Obj-Class".
bool IsStandardAttribute(std::string_view name, std::string_view standardName);
// Custom attribute n (1 to 10).
const AttributeDefinition& CustomAttribute(int n);
// "Custom Attribute n": the display name before an administrator renames it.
std::string DefaultCustomAttributeName(int n);
// A standard attribute, else the custom attribute whose current display name this is.
const AttributeDefinition* ResolveAttributeName(std::string_view name,
                                                const CustomAttributeNames& customNames);
// The name DAPI shows for the attribute.
std::string AttributeDisplayName(const AttributeDefinition& attribute,
                                 const CustomAttributeNames& customNames);

// Standard attributes the Parts and stand-ins name.
inline constexpr std::string_view kAttrObjectClass = "Obj-Class";
inline constexpr std::string_view kAttrDirectoryName = "Directory Name";
inline constexpr std::string_view kAttrDistinguishedName = "Obj-Dist-Name";
inline constexpr std::string_view kAttrDisplayName = "Display Name";
inline constexpr std::string_view kAttrAdminDisplayName = "Admin-Display-Name";
inline constexpr std::string_view kAttrGivenName = "Given Name";
inline constexpr std::string_view kAttrSurname = "Surname";
inline constexpr std::string_view kAttrManager = "Manager";
inline constexpr std::string_view kAttrReports = "Direct reports";
inline constexpr std::string_view kAttrHomeStore = "Home-MDB";
inline constexpr std::string_view kAttrHomeServer = "Home-Server";
inline constexpr std::string_view kAttrNtAccount = "Assoc-NT-Account";
inline constexpr std::string_view kAttrObjectUsers = "Obj-Users";
inline constexpr std::string_view kAttrEmailAddress = "E-mail address";
inline constexpr std::string_view kAttrMembers = "Members";
inline constexpr std::string_view kAttrExtensionData = "Extension-Data";
inline constexpr std::string_view kAttrComputerName = "Computer-Name";

}  // namespace vl::directory
