// DAPIWrite: changes an existing object. All attributes are checked and written in one
// transaction, so a refused write changes nothing.
#include "dapi_entries.h"
#include "dapi_events.h"
#include "dapi_session.h"

#include <directory/directory_error.h>
#include <directory/directory_store.h>
#include <directory/distinguished_name.h>
#include <world/text.h>
#include <world/world.h>

#include <optional>

namespace {

using vl::dapi::InputValue;
using vl::directory::AttributeDefinition;
using vl::directory::DirectoryError;

// Updates one existing directory object from two parallel API entries, one naming attributes and
// one holding their values. DAPIWrite checks the session, flags and entries, pairs each name with
// its value chain as a Change, and picks out the changes that name the object and its class.
// Inside one write transaction ApplyChanges loads the object, compares the class and turns the
// remaining changes into typed values through ToValue. Failed checks are thrown as DirectoryError
// within Guarded, whose result is the event returned.
struct Change {
    std::string name;
    std::vector<InputValue> values;
};

// The first value alone decides: an empty chain, a DAPI_NO_VALUE or the text DAPI_DELETE_VALUE
// clears the attribute, and values after it are then ignored.
bool IsDeletion(const std::vector<InputValue>& values) {
    if (values.empty())
        return true;
    const InputValue& first = values.front();
    return first.type == DAPI_NO_VALUE ||
           ((first.type == DAPI_STRING8 || first.type == DAPI_UNICODE) &&
            first.text == DAPI_DELETE_VALUE);
}

// Text input is parsed to the attribute's own type, while binary, integer and boolean input must
// already match it. So the text "1" is accepted for a boolean attribute, but a DAPI_INT of 1 is
// refused with kInvalidValue.
vl::directory::Value ToValue(const AttributeDefinition& attribute, const std::string& name,
                             const InputValue& input) {
    using vl::directory::AttributeType;
    auto refuse = [&](std::string shown) {
        return DirectoryError(vl::directory::kInvalidValue, {std::move(shown), name});
    };
    switch (input.type) {
        case DAPI_STRING8:
        case DAPI_UNICODE:
            return vl::directory::ValueFromText(attribute, name, input.text);
        case DAPI_BINARY:
            if (attribute.type == AttributeType::Binary)
                return input.bytes;
            throw refuse(vl::directory::ValueText(input.bytes));
        case DAPI_INT:
            if (attribute.type == AttributeType::Integer)
                return input.number;
            throw refuse(std::to_string(input.number));
        case DAPI_BOOL:
            if (attribute.type == AttributeType::Boolean)
                return input.number != 0;
            throw refuse(input.number ? "TRUE" : "FALSE");
        default:
            throw refuse("");
    }
}

std::string FirstText(const Change& change) {
    return change.values.empty() ? std::string() : change.values.front().text;
}

// Values are written change by change, so a refusal partway relies on the caller's transaction to
// undo the earlier ones. objectClass is null when the caller gave none, and the comparison is then
// skipped.
void ApplyChanges(vl::world::Db& db, const std::string& dn, const std::string* objectClass,
                  const std::vector<Change>& changes) {
    vl::directory::DirectoryObject object = vl::directory::GetObject(db, dn);
    if (objectClass && !vl::world::EqualsNoCase(*objectClass, object.objectClass))
        throw DirectoryError(vl::directory::kClassMismatch,
                             {*objectClass, object.objectClass, object.dn});
    // Standard names come first, so the custom names are read only for a name that is none.
    std::optional<vl::directory::CustomAttributeNames> customNames;
    for (const Change& change : changes) {
        // These two identify the object and were already used by the caller; without the skip they
        // would go on to be checked and written like ordinary attributes.
        if (vl::directory::IsStandardAttribute(change.name, vl::directory::kAttrObjectClass) ||
            vl::directory::IsStandardAttribute(change.name, vl::directory::kAttrDirectoryName))
            continue;
        const auto* attribute = vl::directory::FindStandardAttribute(change.name);
        if (!attribute) {
            if (!customNames)
                customNames = vl::directory::CustomAttributeNamesAt(db, object.dn);
            attribute = vl::directory::ResolveAttributeName(change.name, *customNames);
        }
        if (!attribute)
            throw DirectoryError(vl::directory::kUnknownAttribute, {change.name});
        if (!attribute->Writable())
            throw DirectoryError(vl::directory::kReadOnlyAttribute, {change.name});
        // Stays empty for a deletion, which hands WriteValues no values. A bad value throws before
        // this attribute is written.
        std::vector<vl::directory::Value> values;
        if (!IsDeletion(change.values))
            for (const InputValue& input : change.values)
                values.push_back(ToValue(*attribute, change.name, input));
        vl::directory::WriteValues(db, object, *attribute, std::move(values));
    }
}

}  // namespace

PDAPI_EVENT DAPIWrite(DAPI_HANDLE hDAPISession, DWORD dwFlags, PDAPI_ENTRY pAttributes,
                      PDAPI_ENTRY pValues, ULONG* pulUSN, LPSTR* ppszAccount, LPSTR* ppszPassword) {
    using namespace vl::dapi;
    // The outputs belong to object creation, which this call does not do.
    if (pulUSN)
        *pulUSN = 0;
    if (ppszAccount)
        *ppszAccount = nullptr;
    if (ppszPassword)
        *ppszPassword = nullptr;
    return Guarded([&] {
        Session session = SessionOf(hDAPISession);
        if (!(dwFlags & DAPI_WRITE_UPDATE))
            throw DirectoryError(vl::directory::kInvalidParameter, {"DAPIWrite", "dwFlags"});
        CheckEntry(pAttributes, "DAPIWrite", "pAttributes");
        CheckEntry(pValues, "DAPIWrite", "pValues");
        // Names and value chains are paired by index below, so unequal counts would attach values
        // wrongly or read past the shorter array.
        if (pAttributes->unAttributes != pValues->unAttributes)
            throw DirectoryError(vl::directory::kInvalidParameter, {"DAPIWrite", "pValues"});
        std::vector<std::string> names = EntryNames(*pAttributes, "DAPIWrite");
        std::vector<Change> changes;
        const Change* objectName = nullptr;
        const Change* objectClass = nullptr;
        for (std::size_t i = 0; i < names.size(); ++i)
            changes.push_back({names[i], ValueChain(pValues->rgEntryValues[i])});
        // Pointers into changes are taken after the vector is complete, because another push_back
        // could move its elements. If the name or class is given twice, the last one counts.
        for (const Change& change : changes) {
            if (vl::directory::IsStandardAttribute(change.name, vl::directory::kAttrDirectoryName))
                objectName = &change;
            else if (vl::directory::IsStandardAttribute(change.name,
                                                        vl::directory::kAttrObjectClass))
                objectClass = &change;
        }
        if (!objectName || FirstText(*objectName).empty())
            throw DirectoryError(vl::directory::kNoObjectName);
        std::string dn = vl::directory::ResolveDn(session.container, FirstText(*objectName));
        // An Object-Class without text becomes an empty class name and is still compared, so it is
        // not the same as leaving the attribute out.
        std::string className = objectClass ? FirstText(*objectClass) : std::string();
        EnsureDirectory();
        vl::world::World::Current().Write([&](vl::world::Db& db) {
            CheckCallFaults(db, "DAPIWrite", session, dn);
            ApplyChanges(db, dn, objectClass ? &className : nullptr, changes);
        });
    });
}
