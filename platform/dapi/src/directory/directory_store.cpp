// The directory's tables and the operations on objects and their values.
#include "directory/directory_store.h"

#include "directory/directory_error.h"
#include "directory/distinguished_name.h"
#include "directory/object_classes.h"

#include <world/text.h>

#include <map>

namespace vl::directory {

namespace {

// An object is kept twice by name: dn as it was written and dn_key in folded form. The UNIQUE on
// dn_key is what stops two objects whose DNs differ only in case. A value row fills one of text,
// bytes or number. DeleteObject relies on the ON DELETE CASCADE in dir_values to remove an
// object's own values, which SQLite does only while foreign keys are enabled on the connection.
const vl::world::Schema kSchema("directory", {
                                                 R"sql(
        CREATE TABLE dir_objects (
            id INTEGER PRIMARY KEY,
            dn TEXT NOT NULL,
            dn_key TEXT NOT NULL UNIQUE,
            parent INTEGER REFERENCES dir_objects(id),
            class TEXT NOT NULL);
        CREATE INDEX dir_objects_by_parent ON dir_objects(parent);
        CREATE INDEX dir_objects_by_class ON dir_objects(class);
        -- Values in order of position; text_key is the folded text of string values, so that
        -- DN links, accounts and display names are found on the index.
        CREATE TABLE dir_values (
            object INTEGER NOT NULL REFERENCES dir_objects(id) ON DELETE CASCADE,
            attribute TEXT NOT NULL,
            position INTEGER NOT NULL,
            text TEXT,
            bytes BLOB,
            number INTEGER,
            text_key TEXT,
            PRIMARY KEY (object, attribute, position)) WITHOUT ROWID;
        CREATE INDEX dir_values_by_text ON dir_values(attribute, text_key);
        )sql",
                                                 R"sql(
        -- The directory server that a machine which is no server itself asks by default.
        CREATE TABLE dir_local_servers (
            machine TEXT PRIMARY KEY COLLATE NOCASE,
            server TEXT NOT NULL);
        )sql",
                                             });

// The query must select id, dn and class in exactly this order. The relative name has no column;
// it is cut from the DN here.
DirectoryObject ObjectFromRow(const vl::world::Statement& row) {
    DirectoryObject object;
    object.id = row.Int(0);
    object.dn = row.Text(1);
    object.objectClass = row.Text(2);
    object.relativeName = RelativeName(object.dn);
    return object;
}

// firstColumn is the index of the text column; bytes and number must follow it directly.
// ReadAttributes passes 1 because the attribute name comes first in its rows, ReadValues passes 0.
// The definition's type picks the column, so this depends on WriteValues having refused values of
// another type.
Value ValueFromRow(const AttributeDefinition& attribute, const vl::world::Statement& row,
                   int firstColumn) {
    switch (attribute.type) {
        case AttributeType::String:
            return row.Text(firstColumn);
        case AttributeType::Binary:
            return row.Bytes(firstColumn + 1);
        case AttributeType::Integer:
            return static_cast<std::int32_t>(row.Int(firstColumn + 2));
        case AttributeType::Boolean:
            return row.Int(firstColumn + 2) != 0;
    }
    return std::string();
}

// Computed attributes come from the object itself; nullopt for stored ones.
std::optional<std::vector<Value>> ComputedValues(Db& db, const DirectoryObject& object,
                                                 const AttributeDefinition& attribute) {
    // An engaged but empty result differs from nullopt: for a person without reports the caller
    // gets "computed, no values" and does not go on to look for stored ones.
    switch (attribute.source) {
        case AttributeSource::Stored:
            return std::nullopt;
        case AttributeSource::ObjectClass:
            return std::vector<Value>{object.objectClass};
        case AttributeSource::RelativeName:
            return std::vector<Value>{object.relativeName};
        case AttributeSource::DistinguishedName:
            return std::vector<Value>{object.dn};
        // Reports are the manager links read backwards, so they are worked out on each read and
        // cannot disagree with the links themselves.
        case AttributeSource::Reports: {
            std::vector<Value> values;
            for (auto& dn : ReportsOf(db, object.dn))
                values.emplace_back(std::move(dn));
            return values;
        }
    }
    return std::nullopt;
}

// DN values name existing objects and take their case; a manager must be a recipient.
std::string CheckedLink(Db& db, const AttributeDefinition& attribute, const std::string& dn) {
    // The result is the target's DN as the directory spells it, not as the caller did:
    // "/o=acme/ou=east" comes back as "/o=Acme/ou=East" if the object was created that way. For a
    // manager, a missing object and one that is no recipient give the same error.
    auto target = FindObject(db, dn);
    if (attribute.name == kAttrManager) {
        if (!target || !IsRecipientClass(target->objectClass))
            throw DirectoryError(kManagerNotFound, {dn});
    } else if (!target) {
        throw DirectoryError(kReferenceNotFound, {dn, std::string(attribute.name)});
    }
    // Both branches above throw on a missing target, so it is set here.
    return target->dn;
}

// One row is written per value, with the columns of the other types left NULL. The triple of
// object, attribute and position is the primary key, so the caller must have removed the old
// values first.
void InsertValue(Db& db, std::int64_t object, std::string_view attribute, int position,
                 const Value& value) {
    // Strings alone get a text_key. DnKey is plain case folding, so it serves for accounts and
    // display names as well as for DNs, and lookups must fold their argument the same way.
    if (const auto* text = std::get_if<std::string>(&value)) {
        db.Run(
            "INSERT INTO dir_values (object, attribute, position, text, text_key)"
            " VALUES (?, ?, ?, ?, ?)",
            object, attribute, position, *text, DnKey(*text));
    } else if (const auto* bytes = std::get_if<Bytes>(&value)) {
        db.Run("INSERT INTO dir_values (object, attribute, position, bytes) VALUES (?, ?, ?, ?)",
               object, attribute, position, *bytes);
    } else if (const auto* number = std::get_if<std::int32_t>(&value)) {
        db.Run("INSERT INTO dir_values (object, attribute, position, number) VALUES (?, ?, ?, ?)",
               object, attribute, position, *number);
    } else {
        // A bool shares the number column with integers; ValueFromRow turns any non-zero number
        // back into true.
        db.Run("INSERT INTO dir_values (object, attribute, position, number) VALUES (?, ?, ?, ?)",
               object, attribute, position, std::get<bool>(value));
    }
}

}  // namespace

const vl::world::Schema& DirectorySchema() {
    return kSchema;
}

// The match is on the folded DN, so case does not matter and the UNIQUE column gives at most one
// row. A malformed DN is not an error here; it simply finds nothing.
std::optional<DirectoryObject> FindObject(Db& db, std::string_view dn) {
    auto row = db.Query("SELECT id, dn, class FROM dir_objects WHERE dn_key = ?", DnKey(dn));
    if (!row.Step())
        return std::nullopt;
    return ObjectFromRow(row);
}

DirectoryObject GetObject(Db& db, std::string_view dn) {
    auto object = FindObject(db, dn);
    if (!object)
        throw DirectoryError(kObjectNotFound, {std::string(dn)});
    return *object;
}

// Returns direct children in order of id, not the whole subtree. A missing parent gives an empty
// list rather than an error, and an empty objectClass lets children of any class through.
std::vector<DirectoryObject> ListChildren(Db& db, std::string_view dn,
                                          std::string_view objectClass) {
    std::vector<DirectoryObject> children;
    auto parent = FindObject(db, dn);
    if (!parent)
        return children;
    auto row =
        db.Query("SELECT id, dn, class FROM dir_objects WHERE parent = ? ORDER BY id", parent->id);
    while (row.Step()) {
        DirectoryObject child = ObjectFromRow(row);
        if (objectClass.empty() || vl::world::EqualsNoCase(child.objectClass, objectClass))
            children.push_back(std::move(child));
    }
    return children;
}

// Containers must be created before their contents, since a missing parent is refused. The checks
// run before the insert, so a refused call leaves the tables as they were.
DirectoryObject CreateObject(Db& db, std::string_view dn, std::string_view objectClass) {
    if (!IsValidDn(dn))
        throw DirectoryError(kInvalidValue, {std::string(dn), std::string(kAttrDirectoryName)});
    // The error carries the stored spelling of the DN, which may differ in case from the one asked
    // for.
    if (auto existing = FindObject(db, dn))
        throw DirectoryError(kObjectExists, {existing->dn});
    std::optional<std::int64_t> parentId;
    // An organization such as "/o=Acme" has no parent DN, so parentId stays empty and the object
    // becomes a root.
    std::string parentDn = ParentDn(dn);
    if (!parentDn.empty()) {
        auto parent = FindObject(db, parentDn);
        if (!parent)
            throw DirectoryError(kContainerNotFound, {parentDn});
        parentId = parent->id;
    }
    // The known spelling has to be stored because the recipient queries compare the class in SQL
    // with an exact IN list; "mailbox" stored as given would be missed there.
    std::string_view canonical = CanonicalClassName(objectClass);
    db.Run("INSERT INTO dir_objects (dn, dn_key, parent, class) VALUES (?, ?, ?, ?)", dn, DnKey(dn),
           parentId, canonical);
    DirectoryObject object;
    // The id must be read before another insert on this connection replaces it.
    object.id = db.LastInsertId();
    object.dn = std::string(dn);
    object.objectClass = std::string(canonical);
    object.relativeName = RelativeName(dn);
    return object;
}

// Refuses an object that still has children instead of deleting the subtree. Links held by other
// objects are found by their folded text, for writable DN attributes; computed ones have no rows
// to remove. Dropping one of several links can leave a gap in the positions, which the reads
// tolerate because they merely sort by them.
void DeleteObject(Db& db, const DirectoryObject& object) {
    if (db.QueryInt("SELECT 1 FROM dir_objects WHERE parent = ? LIMIT 1", object.id))
        throw DirectoryError(kObjectHasChildren, {object.dn});
    // The directory drops links to an object that goes, as it does for a manager who leaves.
    for (const auto& attribute : AttributeDefinitions())
        if (attribute.dnValued && attribute.Writable())
            db.Run("DELETE FROM dir_values WHERE attribute = ? AND text_key = ?", attribute.name,
                   DnKey(object.dn));
    // The links must go before this row, but the object's own values follow it through the
    // cascade.
    db.Run("DELETE FROM dir_objects WHERE id = ?", object.id);
}

// Starts from the default names and replaces those for which the site's schema container holds an
// entry with a display name. A DN above site level, such as "/o=Acme", keeps the defaults.
CustomAttributeNames CustomAttributeNamesAt(Db& db, std::string_view dn) {
    CustomAttributeNames names;
    for (int n = 1; n <= kCustomAttributeCount; ++n)
        names[static_cast<std::size_t>(n - 1)] = DefaultCustomAttributeName(n);
    std::string siteDn = SiteDnOf(dn);
    if (siteDn.empty())
        return names;
    // If the site has no schema container the subquery yields NULL, which equals no parent, so no
    // row comes back and the defaults stand.
    auto row = db.Query(
        "SELECT o.dn, v.text FROM dir_objects o"
        " JOIN dir_values v ON v.object = o.id AND v.attribute = ? AND v.position = 0"
        " WHERE o.parent = (SELECT id FROM dir_objects WHERE dn_key = ?)",
        kAttrAdminDisplayName, DnKey(SchemaDn(siteDn)));
    // The entry's number is found by comparing its DN with the one built for each n, not by
    // parsing it. The entry for n = 3 fills names[2].
    while (row.Step()) {
        std::string dnText = row.Text(0);
        for (int n = 1; n <= kCustomAttributeCount; ++n)
            if (SameDn(dnText, CustomAttributeEntryDn(siteDn, n)))
                names[static_cast<std::size_t>(n - 1)] = row.Text(1);
    }
    return names;
}

// Standard names are tried first, so a site cannot hide one by giving a custom attribute the same
// name, and the common case avoids the schema query.
const AttributeDefinition* ResolveAttribute(Db& db, const DirectoryObject& object,
                                            std::string_view name) {
    if (const AttributeDefinition* standard = FindStandardAttribute(name))
        return standard;
    return ResolveAttributeName(name, CustomAttributeNamesAt(db, object.dn));
}

// Loads the stored values in one query, then walks the definitions, so the result follows their
// order and not that of the rows. The returned entries point into AttributeDefinitions(), which
// must therefore outlive them.
std::vector<Attribute> ReadAttributes(Db& db, const DirectoryObject& object) {
    std::map<std::string, std::vector<Value>> stored;
    std::map<std::string, const AttributeDefinition*> byName;
    for (const auto& attribute : AttributeDefinitions())
        byName[std::string(attribute.name)] = &attribute;
    auto row = db.Query(
        "SELECT attribute, text, bytes, number FROM dir_values WHERE object = ?"
        " ORDER BY attribute, position",
        object.id);
    // Rows whose attribute has no definition are skipped, because without a type there is no
    // telling which column to read.
    while (row.Step()) {
        std::string name = row.Text(0);
        auto known = byName.find(name);
        if (known != byName.end())
            stored[name].push_back(ValueFromRow(*known->second, row, 1));
    }

    CustomAttributeNames customNames = CustomAttributeNamesAt(db, object.dn);
    std::vector<Attribute> attributes;
    for (const auto& attribute : AttributeDefinitions()) {
        std::vector<Value> values;
        if (auto computed = ComputedValues(db, object, attribute)) {
            values = std::move(*computed);
        } else if (auto found = stored.find(std::string(attribute.name)); found != stored.end()) {
            values = std::move(found->second);
        }
        // An attribute without values is left out altogether, so callers never see an empty list
        // here.
        if (!values.empty())
            attributes.push_back(
                {&attribute, AttributeDisplayName(attribute, customNames), std::move(values)});
    }
    return attributes;
}

// Reads a single attribute in order of position. An empty result means that it has no value,
// whether it is stored or computed.
std::vector<Value> ReadValues(Db& db, const DirectoryObject& object,
                              const AttributeDefinition& attribute) {
    if (auto computed = ComputedValues(db, object, attribute))
        return *computed;
    std::vector<Value> values;
    auto row = db.Query(
        "SELECT text, bytes, number FROM dir_values WHERE object = ? AND attribute = ?"
        " ORDER BY position",
        object.id, attribute.name);
    while (row.Step())
        values.push_back(ValueFromRow(attribute, row, 0));
    return values;
}

// Replaces the whole list of values; an empty vector clears the attribute. The checks and link
// lookups all come before the DELETE, so a refused value leaves the old ones in place.
void WriteValues(Db& db, const DirectoryObject& object, const AttributeDefinition& attribute,
                 std::vector<Value> values) {
    if (!attribute.Writable())
        throw DirectoryError(kReadOnlyAttribute, {std::string(attribute.name)});
    // The error names the second value, the first one too many.
    if (values.size() > 1 && !attribute.multiValued)
        throw DirectoryError(kInvalidValue, {ValueText(values[1]), std::string(attribute.name)});
    // The type check must come first: std::get below would throw its own exception for a link that
    // is not a string.
    for (auto& value : values) {
        if (!HasType(value, attribute.type))
            throw DirectoryError(kInvalidValue, {ValueText(value), std::string(attribute.name)});
        if (attribute.dnValued)
            value = CheckedLink(db, attribute, std::get<std::string>(value));
    }
    db.Run("DELETE FROM dir_values WHERE object = ? AND attribute = ?", object.id, attribute.name);
    // Positions start at 0, and the recipient queries read the display name and e-mail address at
    // exactly that position.
    int position = 0;
    for (const auto& value : values)
        InsertValue(db, object.id, attribute.name, position++, value);
}

// Finds the objects whose manager link folds to the same key as dn. It works on the index because
// CheckedLink stored the manager's full DN and InsertValue its folded form.
std::vector<std::string> ReportsOf(Db& db, std::string_view dn) {
    std::vector<std::string> reports;
    auto row = db.Query(
        "SELECT o.dn FROM dir_values v JOIN dir_objects o ON o.id = v.object"
        " WHERE v.attribute = ? AND v.text_key = ? ORDER BY o.id",
        kAttrManager, DnKey(dn));
    while (row.Step())
        reports.push_back(row.Text(0));
    return reports;
}

}  // namespace vl::directory
