// BatchExport: the objects of the given classes directly in a container, one entry each, to the
// export callback. Exports begin and end with information events and, since this directory
// writes no export files, a warning that the callback is the only output.
#include "batch_reporter.h"
#include "dapi_block.h"
#include "dapi_entries.h"
#include "dapi_session.h"

#include <directory/directory_error.h>
#include <directory/directory_store.h>
#include <directory/distinguished_name.h>
#include <world/text.h>
#include <world/world.h>

#include <cstring>

namespace {

using vl::directory::DirectoryError;

// Gathers the whole result in one world transaction and only then hands it out, so no callback
// runs while the transaction is open. Collect checks the parameters, finds the container and
// copies names and values into an Export; BatchExport then reports the start events, delivers the
// names as row 0 and the objects from row 1. A failure while collecting therefore yields an error
// event and no rows, and a callback that answers FALSE ends the run early.
struct Export {
    std::string server;
    std::string container;
    std::vector<std::string> names;
    std::vector<std::vector<std::vector<vl::directory::Value>>> rows;
};

// Steps over each name and its zero until it meets an empty name: "Mailbox\0Remote-Address\0\0"
// gives two names. Null or an immediately empty list gives none, which Wanted takes as no filter.
std::vector<std::string> ClassList(const char* classes) {
    std::vector<std::string> list;
    for (const char* name = classes; name && *name; name += std::strlen(name) + 1)
        list.emplace_back(name);
    return list;
}

bool Wanted(const std::vector<std::string>& classes, const std::string& objectClass) {
    if (classes.empty())
        return true;
    for (const auto& wanted : classes)
        if (vl::world::EqualsNoCase(wanted, objectClass))
            return true;
    return false;
}

// Throws on the first problem, so the caller gets either a complete Export or an exception. The
// signature is checked before other fields are relied on.
Export Collect(const BEXPORT_PARMS& parms) {
    using namespace vl::dapi;
    if (parms.dwDAPISignature != DAPI_SIGNATURE)
        throw DirectoryError(vl::directory::kInvalidParameter, {"BatchExport", "dwDAPISignature"});
    if (parms.pszExportFile && *parms.pszExportFile)
        throw DirectoryError(vl::directory::kInvalidParameter, {"BatchExport", "pszExportFile"});
    CheckEntry(parms.pAttributes, "BatchExport", "pAttributes");
    std::vector<std::string> wantedNames = EntryNames(*parms.pAttributes, "BatchExport");
    std::vector<std::string> classes = ClassList(parms.pszClasses);
    std::string base = parms.pszBasePoint ? parms.pszBasePoint : "";
    std::string parent = parms.pszParent ? parms.pszParent : "";

    EnsureDirectory();
    Export result;
    vl::world::World::Current().Write([&](vl::world::Db& db) {
        CheckCallFault(db, "BatchExport", base);
        ServerInfo server = LocateServer(db, parms.pszDSAName);
        // With base "/o=Acme/ou=East" and parent "/cn=Recipients" the container is
        // "/o=Acme/ou=East/cn=Recipients". The base must exist even when the parent is a full DN
        // that replaces it.
        std::string baseDn = base.empty() ? server.siteDn : base;
        if (!vl::directory::FindObject(db, baseDn))
            throw DirectoryError(vl::directory::kContainerNotFound, {baseDn});
        std::string containerDn =
            parent.empty() ? baseDn : vl::directory::ResolveDn(baseDn, parent);
        auto container = vl::directory::FindObject(db, containerDn);
        if (!container)
            throw DirectoryError(vl::directory::kContainerNotFound, {containerDn});
        result.server = server.server;
        result.container = container->dn;

        // Names are resolved once, against the custom names at the container, so an unknown name
        // fails the export even when no object matches.
        auto customNames = vl::directory::CustomAttributeNamesAt(db, container->dn);
        std::vector<const vl::directory::AttributeDefinition*> attributes;
        for (const auto& name : wantedNames) {
            const auto* attribute = vl::directory::ResolveAttributeName(name, customNames);
            if (!attribute)
                throw DirectoryError(vl::directory::kUnknownAttribute, {name});
            attributes.push_back(attribute);
        }
        result.names = wantedNames;
        for (const auto& object : vl::directory::ListChildren(db, container->dn)) {
            if (!Wanted(classes, object.objectClass))
                continue;
            // An attribute without values still adds an empty list, which keeps column i of every
            // row under names[i].
            std::vector<std::vector<vl::directory::Value>> row;
            for (const auto* attribute : attributes)
                row.push_back(vl::directory::ReadValues(db, object, *attribute));
            result.rows.push_back(std::move(row));
        }
    });
    return result;
}

// False when the callback asked to stop.
bool Deliver(const BEXPORT_PARMS& parms, ULONG row, vl::dapi::PublishedEntry entry) {
    // Takes charge of the entry before the callback test, so it is released without a callback
    // too.
    vl::dapi::LentBlock lent(entry.entry, entry.registration);
    if (!parms.pfnExportCallback)
        return true;
    return parms.pfnExportCallback(row, parms.pvContext, entry.entry) != FALSE;
}

}  // namespace

DWORD BatchExport(PBEXPORT_PARMS pBexportParms) {
    using namespace vl::dapi;
    if (!pBexportParms)
        return 1;
    const BEXPORT_PARMS& parms = *pBexportParms;
    BatchReporter reporter(parms.pvContext, parms.pfnErrorCallback);
    Export result;
    try {
        result = Collect(parms);
    } catch (...) {
        reporter.Report(EventOfCurrentException());
        return reporter.Errors();
    }
    // Evaluated left to right: a FALSE answer skips everything after it, the finish event
    // included.
    if (!reporter.Report(vl::directory::kExportStarted, {result.container, result.server}) ||
        !reporter.Report(vl::directory::kNoExportFile) ||
        !Deliver(parms, 0, PublishNamesEntry(result.names)))
        return reporter.Errors();
    ULONG row = 0;
    // Incremented before delivery, so three objects get rows 1 to 3 and the finish event reports
    // "3".
    for (const auto& values : result.rows)
        if (!Deliver(parms, ++row, PublishValuesEntry(values)))
            return reporter.Errors();
    reporter.Report(vl::directory::kExportFinished, {std::to_string(row), result.container});
    return reporter.Errors();
}
