// The forms library's tables. A form's files live in a folder of the world named for its
// installation, so that a replaced form's files never mix with the new ones and a workstation
// can tell by the name whether its cached copy is current.
#include "form_store.h"

#include "world/schema.h"
#include "world/world.h"

#include <cstdio>
#include <random>

namespace vl::mapi::forms {

namespace {

// Message classes are compared byte for byte: the column keeps SQLite's binary collation.
const world::Schema kSchema("forms", {R"(
CREATE TABLE forms_library (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    message_class TEXT NOT NULL UNIQUE,
    clsid TEXT NOT NULL,
    display_name TEXT NOT NULL,
    comment TEXT NOT NULL,
    large_icon TEXT NOT NULL,
    small_icon TEXT NOT NULL,
    version TEXT NOT NULL,
    hidden INTEGER NOT NULL,
    folder TEXT NOT NULL,
    installed_at INTEGER NOT NULL
);
CREATE TABLE forms_platforms (
    form_id INTEGER NOT NULL,
    position INTEGER NOT NULL,
    name TEXT NOT NULL,
    link_to TEXT NOT NULL,
    PRIMARY KEY (form_id, position)
) WITHOUT ROWID;
CREATE TABLE forms_files (
    form_id INTEGER NOT NULL,
    platform INTEGER NOT NULL,
    position INTEGER NOT NULL,
    name TEXT NOT NULL,
    source TEXT NOT NULL,
    PRIMARY KEY (form_id, platform, position)
) WITHOUT ROWID;
CREATE TABLE forms_registrations (
    form_id INTEGER NOT NULL,
    platform INTEGER NOT NULL,
    position INTEGER NOT NULL,
    name TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (form_id, platform, position)
) WITHOUT ROWID;
CREATE TABLE forms_workstations (
    machine TEXT NOT NULL,
    folder TEXT NOT NULL,
    message_class TEXT NOT NULL,
    PRIMARY KEY (machine, folder)
) WITHOUT ROWID;
)"});

// The column order is fixed by Load, which reads by position: 0 is id, 8 is hidden, 10 is
// installed_at. The text stops before any WHERE or ORDER BY so that Find and List can append their
// own.
constexpr const char* kFormColumns =
    "SELECT id, message_class, clsid, display_name, comment, large_icon, small_icon, version, "
    "hidden, folder, installed_at FROM forms_library";

// The row must already be stepped onto a result of kFormColumns. The platforms are read first and
// in position order, because the files and registrations then use their stored platform number as
// an index into that vector. This holds as Insert numbers the positions from 0 without gaps.
InstalledForm Load(world::Db& db, world::Statement& row) {
    std::int64_t id = row.Int(0);
    InstalledForm form;
    FormDescription& description = form.configuration.description;
    description.messageClass = row.Text(1);
    description.clsid = row.Text(2);
    description.displayName = row.Text(3);
    description.comment = row.Text(4);
    description.largeIcon = row.Text(5);
    description.smallIcon = row.Text(6);
    description.version = row.Text(7);
    description.hidden = row.Int(8) != 0;
    form.folder = LibraryFolder(row.Text(9));
    form.installedAt = row.Int(10);
    auto& platforms = form.configuration.platforms;
    auto platformRows = db.Query(
        "SELECT name, link_to FROM forms_platforms WHERE form_id = ? ORDER BY position", id);
    while (platformRows.Step())
        platforms.push_back({platformRows.Text(0), platformRows.Text(1), {}, {}});
    auto files = db.Query(
        "SELECT platform, name, source FROM forms_files WHERE form_id = ? "
        "ORDER BY platform, position",
        id);
    while (files.Step()) {
        // A number beyond the loaded platforms makes at() throw std::out_of_range instead of
        // writing outside the vector.
        auto index = static_cast<std::size_t>(files.Int(0));
        // The third member, the path of the library's own copy, is not in the table but is worked
        // out from the form's folder; InstallFormOnWorkstation copies from it.
        platforms.at(index).files.push_back(
            {files.Text(1), files.Text(2), PlatformFolder(form.folder, index) / files.Text(1)});
    }
    auto registrations = db.Query(
        "SELECT platform, name, value FROM forms_registrations WHERE form_id = ? "
        "ORDER BY platform, position",
        id);
    while (registrations.Step())
        platforms.at(static_cast<std::size_t>(registrations.Int(0)))
            .registrations.push_back({registrations.Text(1), registrations.Text(2)});
    return form;
}

}  // namespace

void EnsureSchema() {
    world::World& world = world::World::Current();
    world::CoreSchema().Ensure(world);
    kSchema.Ensure(world);
}

// The tables keep only the bare folder name, and the path is built from the current world on each
// load. InstallFormOnWorkstation gets the name back as the last component of this path.
std::filesystem::path LibraryFolder(std::string_view folderName) {
    return world::World::Current().Folder() / "forms" / std::string(folderName);
}

// Folders count from 1 while indexes count from 0: index 0 gives "1" and index 1 gives "2".
std::filesystem::path PlatformFolder(const std::filesystem::path& formFolder,
                                     std::size_t platformIndex) {
    return formFolder / std::to_string(platformIndex + 1);
}

// Two 32-bit draws, each padded to eight hex digits, make 16 characters, and the buffer's 17th
// holds the terminator. Values of 0x1A and 0xFF give "0000001A000000FF". No table is consulted, so
// uniqueness rests on the random bits alone.
std::string NewFolderName() {
    static thread_local std::random_device device;
    char name[17];
    std::snprintf(name, sizeof name, "%08X%08X", static_cast<unsigned>(device()),
                  static_cast<unsigned>(device()));
    return name;
}

// The class must match in case too. Its UNIQUE column allows one row at most, so a single step is
// enough.
std::optional<InstalledForm> Find(world::Db& db, std::string_view messageClass) {
    auto row = db.Query(std::string(kFormColumns) + " WHERE message_class = ?", messageClass);
    if (!row.Step())
        return std::nullopt;
    return Load(db, row);
}

std::vector<InstalledForm> List(world::Db& db) {
    std::vector<InstalledForm> forms;
    auto rows = db.Query(std::string(kFormColumns) + " ORDER BY message_class");
    while (rows.Step())
        forms.push_back(Load(db, rows));
    return forms;
}

// A class already present fails on the UNIQUE column in the first statement, before any child row
// is written. No transaction is opened here, so grouping the statements is left to the caller.
void Insert(world::Db& db, const FormConfiguration& configuration, std::string_view folderName,
            std::int64_t installedAt) {
    const FormDescription& description = configuration.description;
    db.Run(
        "INSERT INTO forms_library (message_class, clsid, display_name, comment, large_icon, "
        "small_icon, version, hidden, folder, installed_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        description.messageClass, description.clsid, description.displayName, description.comment,
        description.largeIcon, description.smallIcon, description.version, description.hidden,
        folderName, installedAt);
    // This id ties the child rows to the form. AUTOINCREMENT keeps the id of a removed form from
    // being given out again.
    std::int64_t id = db.LastInsertId();
    // Vector indexes become the stored positions, which lets Load restore the same order. The
    // first file of the second platform, for example, is keyed (id, 1, 0).
    for (std::size_t index = 0; index < configuration.platforms.size(); ++index) {
        const FormPlatform& platform = configuration.platforms[index];
        db.Run("INSERT INTO forms_platforms (form_id, position, name, link_to) VALUES (?, ?, ?, ?)",
               id, index, platform.name, platform.linkTo);
        for (std::size_t n = 0; n < platform.files.size(); ++n)
            db.Run(
                "INSERT INTO forms_files (form_id, platform, position, name, source) "
                "VALUES (?, ?, ?, ?, ?)",
                id, index, n, platform.files[n].name, platform.files[n].source);
        for (std::size_t n = 0; n < platform.registrations.size(); ++n)
            db.Run(
                "INSERT INTO forms_registrations (form_id, platform, position, name, value) "
                "VALUES (?, ?, ?, ?, ?)",
                id, index, n, platform.registrations[n].name, platform.registrations[n].value);
    }
}

// Only rows go; the files stay on disk, and the returned name tells the caller which folder they
// are in. Rows in forms_workstations are kept on purpose, since StaleCachedFolders finds outdated
// caches through them.
std::optional<std::string> Remove(world::Db& db, std::string_view messageClass) {
    std::int64_t id = 0;
    std::string folder;
    {
        // The inner block ends the SELECT statement before the deletes below change the table it
        // reads.
        auto row =
            db.Query("SELECT id, folder FROM forms_library WHERE message_class = ?", messageClass);
        if (!row.Step())
            return std::nullopt;
        id = row.Int(0);
        folder = row.Text(1);
    }
    // The schema declares no foreign keys, so nothing cascades and each child table is cleared by
    // hand. A table name can't be a bound parameter, hence the joined text.
    for (const char* table : {"forms_platforms", "forms_files", "forms_registrations"})
        db.Run("DELETE FROM " + std::string(table) + " WHERE form_id = ?", id);
    db.Run("DELETE FROM forms_library WHERE id = ?", id);
    return folder;
}

// Installing the same form again on a machine hits the (machine, folder) key and leaves the
// existing row as it is. Machine names compare byte for byte, so callers pass the name from the
// machine's record, not as it was typed.
void AddCachedFolder(world::Db& db, std::string_view machine, std::string_view folderName,
                     std::string_view messageClass) {
    db.Run(
        "INSERT OR IGNORE INTO forms_workstations (machine, folder, message_class) "
        "VALUES (?, ?, ?)",
        machine, folderName, messageClass);
}

// The test is on the folder, not the class: if a form in folder A is replaced by one in folder B,
// its class is still in the library, yet A is returned and B is not. Names are collected before
// returning, so the caller can forget rows while looping over them.
std::vector<std::string> StaleCachedFolders(world::Db& db, std::string_view machine) {
    std::vector<std::string> folders;
    auto rows = db.Query(
        "SELECT folder FROM forms_workstations AS cached WHERE machine = ? AND NOT EXISTS "
        "(SELECT 1 FROM forms_library AS form WHERE form.folder = cached.folder)",
        machine);
    while (rows.Step())
        folders.push_back(rows.Text(0));
    return folders;
}

// Drops the record only; RemoveStaleCaches deletes the folder itself afterwards. A pair that isn't
// recorded matches no row and changes nothing.
void ForgetCachedFolder(world::Db& db, std::string_view machine, std::string_view folderName) {
    db.Run("DELETE FROM forms_workstations WHERE machine = ? AND folder = ?", machine, folderName);
}

}  // namespace vl::mapi::forms
