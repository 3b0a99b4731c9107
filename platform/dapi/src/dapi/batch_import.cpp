// BatchImport: creates, modifies and deletes the objects that the lines of an import file name.
// Each line is one transaction: a line that fails changes nothing and reports its event.
#include "batch_reporter.h"
#include "dapi_session.h"
#include "import_file.h"

#include <directory/attribute_schema.h>
#include <directory/directory_error.h>
#include <directory/directory_store.h>
#include <directory/distinguished_name.h>
#include <directory/object_classes.h>
#include <world/paths.h>
#include <world/text.h>
#include <world/world.h>

#include <fstream>
#include <optional>
#include <sstream>

namespace {

using vl::dapi::ImportFile;
using vl::dapi::ImportLine;
using vl::directory::DirectoryError;
using vl::directory::DirectoryObject;

// Turns an import file into directory changes in two stages. Setup checks the parameters, finds
// the container, then reads and parses the file; a failure there ends the run before a line is
// applied. After that each line gets its own write on the world, and a failure goes through the
// reporter, whose callback decides whether the next line is tried. Run carries the settings that
// setup fixes and the lines only read. The result counts events with an error code, so a line that
// ends in a warning does not add to it.
constexpr std::string_view kModeColumn = "Mode";

struct Run {
    // The path as the caller gave it; error events quote this one, not the host path it resolves
    // to.
    std::string file;
    std::string container;
    // Zero means no separator: a cell is then one value even for a multi-valued attribute.
    char valueSeparator = 0;
};

// The columns that say what a line does rather than what the object holds.
struct Columns {
    // Unset when the header lacks the column. Index 0 is a real column, so it could not stand for
    // absence.
    std::optional<std::size_t> objectClass;
    std::optional<std::size_t> mode;
    std::optional<std::size_t> name;

    // An unset optional equals no index, so a missing control column matches nothing here.
    bool IsControl(std::size_t i) const { return i == objectClass || i == mode || i == name; }
};

// The last match wins: if columns 1 and 3 are both Mode, mode ends as 3 and column 1 no longer
// counts as a control column.
Columns FindColumns(const std::vector<std::string>& names) {
    Columns columns;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (vl::directory::IsStandardAttribute(names[i], vl::directory::kAttrObjectClass))
            columns.objectClass = i;
        else if (vl::world::EqualsNoCase(names[i], kModeColumn))
            columns.mode = i;
        else if (vl::directory::IsStandardAttribute(names[i], vl::directory::kAttrDirectoryName))
            columns.name = i;
    }
    return columns;
}

DirectoryError LineError(const Run& run, const ImportLine& line, std::string reason) {
    return DirectoryError(vl::directory::kInvalidImportLine,
                          {std::to_string(line.number), run.file, std::move(reason)});
}

// Empty pieces are kept, so the result has one entry more than the text has separators. With the
// separator %, a%%b gives a, an empty text and b, and an empty text gives one empty value.
std::vector<std::string> SplitValues(std::string_view text, char separator) {
    std::vector<std::string> values;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        values.emplace_back(text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return values;
        // After a trailing separator start equals the text's length, which substr accepts and
        // returns as an empty last piece.
        start = end + 1;
    }
}

// Columns are written in header order and the first bad one throws. What earlier columns wrote is
// undone only because the caller runs the whole line in one transaction.
void WriteColumns(vl::world::Db& db, const DirectoryObject& object, const ImportFile& file,
                  const ImportLine& line, const Columns& columns, const Run& run) {
    auto customNames = vl::directory::CustomAttributeNamesAt(db, object.dn);
    for (std::size_t i = 0; i < file.columns.size(); ++i) {
        const std::string& text = line.values[i];
        // An empty cell leaves the attribute as it is; clearing takes the DAPI_DELETE_VALUE text.
        // As this test comes before the name is resolved, an unknown or read-only column fails
        // only the lines that fill it.
        if (columns.IsControl(i) || text.empty())
            continue;
        const std::string& column = file.columns[i];
        const auto* attribute = vl::directory::ResolveAttributeName(column, customNames);
        if (!attribute)
            throw DirectoryError(vl::directory::kUnknownAttribute, {column});
        if (!attribute->Writable())
            throw DirectoryError(vl::directory::kReadOnlyAttribute, {column});
        // Stays empty for DAPI_DELETE_VALUE, and handing WriteValues the empty list is how the
        // deletion is asked for.
        std::vector<vl::directory::Value> values;
        if (text != DAPI_DELETE_VALUE) {
            // With the separator %, the cell a%b becomes two values for a multi-valued attribute
            // and stays the single text a%b for any other.
            std::vector<std::string> texts = attribute->multiValued && run.valueSeparator
                                                 ? SplitValues(text, run.valueSeparator)
                                                 : std::vector<std::string>{text};
            for (const auto& one : texts)
                values.push_back(vl::directory::ValueFromText(*attribute, column, one));
        }
        vl::directory::WriteValues(db, object, *attribute, std::move(values));
    }
}

// A recipient given only its home server lives in that server's private store, as the
// directory records when it creates one.
void DeriveHomeStore(vl::world::Db& db, const DirectoryObject& object) {
    const auto& homeStore = *vl::directory::FindStandardAttribute(vl::directory::kAttrHomeStore);
    const auto& homeServer = *vl::directory::FindStandardAttribute(vl::directory::kAttrHomeServer);
    if (!vl::directory::ReadValues(db, object, homeStore).empty())
        return;
    auto server = vl::directory::ReadValues(db, object, homeServer);
    if (server.empty())
        return;
    std::string storeDn = vl::directory::PrivateStoreDn(std::get<std::string>(server.front()));
    // The store is recorded only if its object exists; otherwise the recipient is left without one
    // and the line still succeeds.
    if (vl::directory::FindObject(db, storeDn))
        vl::directory::WriteValues(db, object, homeStore, {storeDn});
}

// Modify and Delete go through here so that a line must state the class the object really has. A
// name that happens to belong to an object of another class then fails instead of changing or
// deleting it.
DirectoryObject ExistingOfClass(vl::world::Db& db, const std::string& dn,
                                const std::string& objectClass) {
    DirectoryObject object = vl::directory::GetObject(db, dn);
    if (!vl::world::EqualsNoCase(object.objectClass, objectClass))
        throw DirectoryError(vl::directory::kClassMismatch, {objectClass, object.objectClass, dn});
    return object;
}

void ImportLineOf(vl::world::Db& db, const ImportFile& file, const ImportLine& line,
                  const Run& run) {
    // Must come first: the code below and WriteColumns index the values by header column, and a
    // line with 3 values under 4 columns would be read past its end.
    if (line.values.size() != file.columns.size())
        throw LineError(run, line,
                        "it has " + std::to_string(line.values.size()) + " values for " +
                            std::to_string(file.columns.size()) + " columns");
    Columns columns = FindColumns(file.columns);
    if (!columns.objectClass || line.values[*columns.objectClass].empty())
        throw LineError(run, line, "it names no object class");
    if (!columns.name || line.values[*columns.name].empty())
        throw LineError(run, line, "it names no object");
    const std::string& objectClass = line.values[*columns.objectClass];
    // Create is the default only when the header has no Mode column. Where the column exists, an
    // empty cell matches none of the three modes and the line fails.
    std::string mode = columns.mode ? line.values[*columns.mode] : "Create";
    std::string dn = vl::directory::ResolveDn(run.container, line.values[*columns.name]);

    if (vl::world::EqualsNoCase(mode, "Create")) {
        if (!vl::directory::IsImportableClass(objectClass))
            throw DirectoryError(vl::directory::kClassNotCreatable, {objectClass, run.container});
        DirectoryObject object = vl::directory::CreateObject(db, dn, objectClass);
        WriteColumns(db, object, file, line, columns, run);
        // Runs after the columns are written, because it needs the home server from the line and
        // must not replace a home store the line gave.
        DeriveHomeStore(db, object);
    } else if (vl::world::EqualsNoCase(mode, "Modify")) {
        DirectoryObject object = ExistingOfClass(db, dn, objectClass);
        WriteColumns(db, object, file, line, columns, run);
    } else if (vl::world::EqualsNoCase(mode, "Delete")) {
        vl::directory::DeleteObject(db, ExistingOfClass(db, dn, objectClass));
    } else {
        throw LineError(run, line, "its mode " + mode + " is not Create, Modify or Delete");
    }
}

// Binary mode keeps line ends as they are in the file and leaves them to the parser.
std::string ReadHostFile(const std::filesystem::path& host, const std::string& file) {
    std::ifstream in(host, std::ios::binary);
    if (!in)
        throw DirectoryError(vl::directory::kImportFileUnreadable, {file, "2"});
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

DWORD BatchImport(PBIMPORT_PARMS pBimportParms) {
    using namespace vl::dapi;
    // Without parameters there is no callback to tell, so the failure shows only in the returned
    // count.
    if (!pBimportParms)
        return 1;
    const BIMPORT_PARMS& parms = *pBimportParms;
    // Built before the checks so that even a wrong signature reaches the callback.
    BatchReporter reporter(parms.pvContext, parms.pfnErrorCallback);
    Run run;
    ImportFile file;
    try {
        if (parms.dwDAPISignature != DAPI_SIGNATURE)
            throw DirectoryError(vl::directory::kInvalidParameter,
                                 {"BatchImport", "dwDAPISignature"});
        if (!parms.pszImportFile || !*parms.pszImportFile)
            throw DirectoryError(vl::directory::kInvalidParameter,
                                 {"BatchImport", "pszImportFile"});
        run.file = parms.pszImportFile;
        run.valueSeparator = parms.chMVSep;
        std::string base = parms.pszBasePoint ? parms.pszBasePoint : "";
        std::string relative = parms.pszContainer ? parms.pszContainer : "";
        EnsureDirectory();
        std::filesystem::path host = vl::world::World::Current().Write([&](vl::world::Db& db) {
            CheckCallFault(db, "BatchImport", base);
            ServerInfo server = LocateServer(db, parms.pszDSAName);
            // The server is located even when a base point is given, so an unknown or unreachable
            // server fails the run either way. A relative container is resolved against the base
            // point or, without one, against the server's site.
            std::string containerDn = base.empty() ? server.siteDn : base;
            if (!relative.empty())
                containerDn = vl::directory::ResolveDn(containerDn, relative);
            auto container = vl::directory::FindObject(db, containerDn);
            if (!container)
                throw DirectoryError(vl::directory::kContainerNotFound, {containerDn});
            run.container = container->dn;
            auto resolved = vl::world::ResolvePath(db, run.file, ThisMachine());
            if (!resolved)
                throw DirectoryError(vl::directory::kImportFileUnreadable,
                                     {run.file, std::to_string(resolved.error)});
            return resolved.path.host;
        });
        // Reading and parsing happen after the transaction has ended, so a long file does not
        // prolong it. A zero column separator means tab.
        file = ParseImportFile(ReadHostFile(host, run.file), parms.chColSep ? parms.chColSep : '\t',
                               parms.chQuote);
    } catch (...) {
        // The callback's answer is ignored, as there is nothing left to stop.
        reporter.Report(EventOfCurrentException());
        return reporter.Errors();
    }
    for (const ImportLine& line : file.lines) {
        try {
            // An exception leaves Write before the catch block runs, so the callback is called
            // outside the line's transaction.
            vl::world::World::Current().Write(
                [&](vl::world::Db& db) { ImportLineOf(db, file, line, run); });
        } catch (...) {
            // Stopping keeps the work of earlier lines, since each had a transaction of its own.
            if (!reporter.Report(EventOfCurrentException()))
                break;
        }
    }
    return reporter.Errors();
}
