// The attribute table. Reads list attributes in this order, so it is also the output format.
#include "directory/attribute_schema.h"

#include <world/text.h>

#include <array>

namespace vl::directory {

namespace {

using T = AttributeType;
using S = AttributeSource;

// Holds the fixed table of directory attributes and resolves names to its entries. Small constexpr
// helpers build most rows, and lookups return pointers or references into that static table, so an
// entry can be kept and compared by address. Standard attributes are found by name or alias;
// custom ones carry a number and are found through the current names that the caller passes in.
// The numbered rows must stay together in order, because CustomAttribute computes their position.
constexpr AttributeDefinition Text(std::string_view name, std::string_view alias = {}) {
    return {name, alias, T::String, S::Stored, false, false, 0};
}
constexpr AttributeDefinition Texts(std::string_view name) {
    return {name, {}, T::String, S::Stored, false, true, 0};
}
constexpr AttributeDefinition Link(std::string_view name, bool multiValued = false) {
    return {name, {}, T::String, S::Stored, true, multiValued, 0};
}
// n goes into customIndex, where a nonzero number marks a custom attribute; the helpers above set
// it to 0.
constexpr AttributeDefinition Custom(std::string_view name, int n) {
    return {name, {}, T::String, S::Stored, false, false, n};
}

constexpr std::array kAttributes = {
    AttributeDefinition{kAttrObjectClass, "Object-Class", T::String, S::ObjectClass},
    AttributeDefinition{kAttrDirectoryName, "Common-Name", T::String, S::RelativeName},
    AttributeDefinition{kAttrDistinguishedName, {}, T::String, S::DistinguishedName},
    Text(kAttrDisplayName, "Display-Name"),
    Text(kAttrAdminDisplayName),
    Text(kAttrGivenName),
    Text(kAttrSurname),
    Text("Address"),
    Text("City"),
    Text("State"),
    Text("Postal code"),
    Text("Country"),
    Text("Title"),
    Text("Company"),
    Text("Department"),
    Text("Office"),
    Text("Assistant"),
    Text("Phone number"),
    Text("Business phone number 2"),
    Text("Fax number"),
    Text("Assistant phone number"),
    Text("Home phone number"),
    Text("Home phone number 2"),
    Text("Mobile number"),
    Text("Pager number"),
    Custom("Extension-Attribute-1", 1),
    Custom("Extension-Attribute-2", 2),
    Custom("Extension-Attribute-3", 3),
    Custom("Extension-Attribute-4", 4),
    Custom("Extension-Attribute-5", 5),
    Custom("Extension-Attribute-6", 6),
    Custom("Extension-Attribute-7", 7),
    Custom("Extension-Attribute-8", 8),
    Custom("Extension-Attribute-9", 9),
    Custom("Extension-Attribute-10", 10),
    Link(kAttrManager),
    AttributeDefinition{kAttrReports, "Reports", T::String, S::Reports, true, true},
    Text(kAttrEmailAddress),
    Link(kAttrMembers, true),
    Text(kAttrNtAccount),
    Texts(kAttrObjectUsers),
    Link(kAttrHomeStore),
    Link(kAttrHomeServer),
    Text(kAttrComputerName),
    AttributeDefinition{"Delivery-Mechanism", {}, T::Integer},
    AttributeDefinition{"Deliv-Ext-Cont-Types", {}, T::Binary, S::Stored, false, true},
    Texts("Extension-Name"),
    AttributeDefinition{kAttrExtensionData, {}, T::Binary, S::Stored, false, true},
    Text("Admin-Extension-Dll"),
    AttributeDefinition{"File-Version", {}, T::Binary},
};

// Position of the first Custom row. Inserting a row above it shifts the run, and the asserts then
// stop the build until this number is updated.
constexpr std::size_t kFirstCustom = 25;
static_assert(kAttributes[kFirstCustom].customIndex == 1);
static_assert(kAttributes[kFirstCustom + 9].customIndex == 10);

}  // namespace

std::span<const AttributeDefinition> AttributeDefinitions() {
    return kAttributes;
}

const AttributeDefinition* FindStandardAttribute(std::string_view name) {
    for (const auto& attribute : kAttributes) {
        if (attribute.customIndex != 0)
            continue;
        // The empty-alias test matters: without it an empty name would match the first row that
        // has no alias.
        if (vl::world::EqualsNoCase(attribute.name, name) ||
            (!attribute.alias.empty() && vl::world::EqualsNoCase(attribute.alias, name)))
            return &attribute;
    }
    return nullptr;
}

// Resolving both names lets an alias count, so "Common-Name" equals kAttrDirectoryName. A name
// that is not standard gives false.
bool IsStandardAttribute(std::string_view name, std::string_view standardName) {
    const AttributeDefinition* attribute = FindStandardAttribute(name);
    return attribute && attribute == FindStandardAttribute(standardName);
}

// n runs from 1 to 10 and is not checked here: 3 gives row 25 + 2 = 27.
const AttributeDefinition& CustomAttribute(int n) {
    return kAttributes[kFirstCustom + static_cast<std::size_t>(n - 1)];
}

std::string DefaultCustomAttributeName(int n) {
    return "Custom Attribute " + std::to_string(n);
}

// Standard names win, so a custom attribute given a standard name is not reached by it. If two
// custom names are equal, the lower number is returned.
const AttributeDefinition* ResolveAttributeName(std::string_view name,
                                                const CustomAttributeNames& customNames) {
    if (const AttributeDefinition* standard = FindStandardAttribute(name))
        return standard;
    for (int n = 1; n <= kCustomAttributeCount; ++n)
        if (vl::world::EqualsNoCase(customNames[static_cast<std::size_t>(n - 1)], name))
            return &CustomAttribute(n);
    return nullptr;
}

// A custom attribute shows its current name rather than the one in the table; a standard one shows
// its main name even if it was asked for by alias.
std::string AttributeDisplayName(const AttributeDefinition& attribute,
                                 const CustomAttributeNames& customNames) {
    if (attribute.customIndex != 0)
        return customNames[static_cast<std::size_t>(attribute.customIndex - 1)];
    return std::string(attribute.name);
}

}  // namespace vl::directory
