// DAPIRead: one object's attributes as a values entry and a parallel names entry.
#include "dapi_entries.h"
#include "dapi_events.h"
#include "dapi_session.h"

#include <directory/directory_error.h>
#include <directory/directory_store.h>
#include <directory/distinguished_name.h>
#include <world/world.h>

namespace {

using vl::directory::DirectoryError;

// Reads one object into two lists that match by position: the values at index i belong to the name
// at index i, so both must grow together. DAPIRead checks its arguments, resolves the name against
// the session's container, fills the lists in one read of the world and builds the two entries
// after that read has ended. Each entry is an allocation of its own, to be freed separately.
struct ReadResult {
    std::vector<std::string> names;
    std::vector<std::vector<vl::directory::Value>> values;
};

ReadResult ReadObject(vl::world::Db& db, const std::string& dn, const DAPI_ENTRY* wanted,
                      bool definedOnly) {
    vl::directory::DirectoryObject object = vl::directory::GetObject(db, dn);
    ReadResult result;
    // Without a list the attributes that ReadAttributes yields are returned as they come, and
    // definedOnly has no effect.
    if (!wanted) {
        for (auto& attribute : vl::directory::ReadAttributes(db, object)) {
            result.names.push_back(std::move(attribute.name));
            result.values.push_back(std::move(attribute.values));
        }
        return result;
    }
    auto customNames = vl::directory::CustomAttributeNamesAt(db, object.dn);
    for (const auto& name : vl::dapi::EntryNames(*wanted, "DAPIRead")) {
        const auto* attribute = vl::directory::ResolveAttributeName(name, customNames);
        if (!attribute)
            throw DirectoryError(vl::directory::kUnknownAttribute, {name});
        auto values = vl::directory::ReadValues(db, object, *attribute);
        // Skips the name along with the values, or the lists would shift against each other.
        // Without the flag the name stays, and its empty list becomes a DAPI_NO_VALUE value.
        if (values.empty() && definedOnly)
            continue;
        result.names.push_back(vl::directory::AttributeDisplayName(*attribute, customNames));
        result.values.push_back(std::move(values));
    }
    return result;
}

}  // namespace

PDAPI_EVENT DAPIRead(DAPI_HANDLE hDAPISession, DWORD dwFlags, LPCSTR pszObjectName,
                     PDAPI_ENTRY pAttList, PDAPI_ENTRY* ppValues, PDAPI_ENTRY* ppAttributes) {
    using namespace vl::dapi;
    // Cleared before anything can fail, so a call that returns an event leaves no stale pointer
    // behind.
    if (ppValues)
        *ppValues = nullptr;
    if (ppAttributes)
        *ppAttributes = nullptr;
    return Guarded([&] {
        // This is a copy, so the read is not disturbed if the session is closed meanwhile.
        Session session = SessionOf(hDAPISession);
        if (!pszObjectName || !*pszObjectName)
            throw DirectoryError(vl::directory::kInvalidParameter, {"DAPIRead", "pszObjectName"});
        if (!ppValues || !ppAttributes)
            throw DirectoryError(vl::directory::kInvalidParameter, {"DAPIRead", "the outputs"});
        if (pAttList)
            CheckEntry(pAttList, "DAPIRead", "pAttList");
        std::string dn = vl::directory::ResolveDn(session.container, pszObjectName);
        EnsureDirectory();
        CheckCallFaults("DAPIRead", session, dn);
        ReadResult result = vl::world::World::Current().Read([&](vl::world::Db& db) {
            return ReadObject(db, dn, pAttList, (dwFlags & DAPI_READ_DEFINED_ATTRIBUTES) != 0);
        });
        PublishedEntry values = PublishValuesEntry(result.values);
        PublishedEntry names = PublishNamesEntry(result.names);
        *ppValues = values.entry;
        *ppAttributes = names.entry;
    });
}
