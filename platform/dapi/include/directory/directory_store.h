// The directory in the world: objects by DN with their class, parent and typed multi-valued
// attributes. Functions that take a Db run inside the caller's transaction; call
// DirectorySchema().Ensure() before opening it (a read transaction cannot create tables).
#pragma once

#include "directory/attribute_schema.h"
#include "directory/attribute_value.h"

#include <world/database.h>
#include <world/schema.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::directory {

using vl::world::Db;

const vl::world::Schema& DirectorySchema();

struct DirectoryObject {
    std::int64_t id = 0;
    std::string dn;  // with the case it was created with
    std::string objectClass;
    std::string relativeName;
};

struct Attribute {
    const AttributeDefinition* definition = nullptr;
    std::string name;  // as DAPI shows it: a custom attribute under its current display name
    std::vector<Value> values;
};

std::optional<DirectoryObject> FindObject(Db& db, std::string_view dn);
// Throws DirectoryError(kObjectNotFound).
DirectoryObject GetObject(Db& db, std::string_view dn);
// The objects directly below dn, of the class when one is given, in the order they were made.
std::vector<DirectoryObject> ListChildren(Db& db, std::string_view dn,
                                          std::string_view objectClass = {});
// Below an existing parent (the organization has none). Throws DirectoryError
// (kObjectExists, kContainerNotFound, kInvalidParameter for a malformed DN).
DirectoryObject CreateObject(Db& db, std::string_view dn, std::string_view objectClass);
// A leaf only (kObjectHasChildren); values of other objects that named it go with it.
void DeleteObject(Db& db, const DirectoryObject& object);

// The display names of the custom attributes of the site that holds dn.
CustomAttributeNames CustomAttributeNamesAt(Db& db, std::string_view dn);
// By name as DAPI takes it at the object (its site's custom attribute names); nullptr when no
// attribute has that name.
const AttributeDefinition* ResolveAttribute(Db& db, const DirectoryObject& object,
                                            std::string_view name);

// Every attribute that has a value, computed ones included, in schema order.
std::vector<Attribute> ReadAttributes(Db& db, const DirectoryObject& object);
// One attribute's values (empty when it has none).
std::vector<Value> ReadValues(Db& db, const DirectoryObject& object,
                              const AttributeDefinition& attribute);
// Replaces the attribute's values; no values clears it. Checks the values against the schema:
// kReadOnlyAttribute, kInvalidValue, kManagerNotFound (a manager must be a recipient) and
// kReferenceNotFound (other DN values must name objects). DN values are stored with the case
// of the object they name.
void WriteValues(Db& db, const DirectoryObject& object, const AttributeDefinition& attribute,
                 std::vector<Value> values);

// The DNs of the recipients whose manager is dn, in the order they were made.
std::vector<std::string> ReportsOf(Db& db, std::string_view dn);

}  // namespace vl::directory
