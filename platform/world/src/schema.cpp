// Schema components and the world's core tables.
#include "world/schema.h"

namespace vl::world {

// Brings the tables of one named component up to date by running numbered SQL migrations. The
// schema_components table holds the version each component has reached, and Ensure runs just the
// steps after it, in order. The object also remembers the world generation it last checked, so
// repeated calls cost little. CoreSchema supplies the migrations for the tables that the world
// itself uses, including those for running programs and their libraries.
Schema::Schema(std::string component, std::vector<std::string> migrations)
    : m_component(std::move(component)), m_migrations(std::move(migrations)) {}

// Throws WorldError if the tables are newer than the migrations known here, and leaves them as
// they are.
void Schema::Ensure(World& world) const {
    // Guards m_ensuredGeneration and makes threads that share this object wait until the first has
    // finished migrating.
    std::lock_guard lock(m_mutex);
    // A different generation means the earlier check no longer counts, so the version is read
    // again.
    if (m_ensuredGeneration == world.Generation())
        return;
    world.Write([&](Db& db) {
        db.Exec(
            "CREATE TABLE IF NOT EXISTS schema_components ("
            " name TEXT PRIMARY KEY, version INTEGER NOT NULL)");
        // A component without a row counts as version 0 and gets every migration.
        int version = static_cast<int>(
            db.QueryInt("SELECT version FROM schema_components WHERE name = ?", m_component)
                .value_or(0));
        if (version > Version())
            throw WorldError("the world's " + m_component + " tables are of version " +
                             std::to_string(version) + ", newer than this program knows (" +
                             std::to_string(Version()) + ")");
        // The version is also the index of the next step: with version 1 stored and Version() at
        // 2, only m_migrations[1] runs.
        for (int step = version; step < Version(); ++step)
            db.Exec(m_migrations[static_cast<std::size_t>(step)]);
        // Inserts the row on first use and otherwise updates it.
        db.Run(
            "INSERT INTO schema_components (name, version) VALUES (?, ?)"
            " ON CONFLICT(name) DO UPDATE SET version = excluded.version",
            m_component, Version());
    });
    // Set only after the write has returned; if a migration throws, the next call tries again.
    m_ensuredGeneration = world.Generation();
}

// The position of a migration in this list is its version. New ones go at the end: a world that
// has passed a step never runs it again, so changing an existing step would reach new worlds only.
const Schema& CoreSchema() {
    // Built once, on the first call, and shared, so the remembered generation serves all callers.
    static const Schema schema("core", {
                                           R"sql(
            CREATE TABLE world_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
            CREATE TABLE machines (
                name TEXT PRIMARY KEY COLLATE NOCASE,
                platform TEXT NOT NULL CHECK (platform IN ('NT', '95')),
                windows_dir TEXT NOT NULL,
                system_dir TEXT NOT NULL,
                drives TEXT NOT NULL,
                domain TEXT NOT NULL,
                messaging INTEGER NOT NULL DEFAULT 0,
                default_account TEXT,
                site TEXT);
            CREATE TABLE sites (
                name TEXT PRIMARY KEY COLLATE NOCASE,
                organization TEXT NOT NULL);
            CREATE TABLE shares (
                machine TEXT NOT NULL COLLATE NOCASE REFERENCES machines(name) ON DELETE CASCADE,
                name TEXT NOT NULL COLLATE NOCASE,
                path TEXT NOT NULL,
                PRIMARY KEY (machine, name));
            CREATE TABLE accounts (
                domain TEXT NOT NULL COLLATE NOCASE,
                name TEXT NOT NULL COLLATE NOCASE,
                full_name TEXT NOT NULL DEFAULT '',
                salt BLOB NOT NULL,
                password_hash BLOB NOT NULL,
                PRIMARY KEY (domain, name));
            CREATE TABLE programs (
                id INTEGER PRIMARY KEY,
                pid INTEGER NOT NULL,
                start_ticks INTEGER NOT NULL,
                machine TEXT NOT NULL COLLATE NOCASE,
                account TEXT NOT NULL,
                program TEXT NOT NULL,
                host_path TEXT NOT NULL,
                started_at TEXT NOT NULL DEFAULT (datetime('now')));
            CREATE INDEX programs_by_machine ON programs(machine);
            CREATE TABLE fault_rules (
                id INTEGER PRIMARY KEY,
                machine TEXT COLLATE NOCASE,
                operation TEXT NOT NULL COLLATE NOCASE,
                match TEXT,
                mode TEXT NOT NULL CHECK (mode IN ('always', 'nth', 'count')),
                n INTEGER NOT NULL DEFAULT 1,
                code INTEGER NOT NULL,
                calls INTEGER NOT NULL DEFAULT 0);
            CREATE INDEX fault_rules_by_operation ON fault_rules(operation);
            INSERT INTO world_meta (key, value) VALUES ('format', 'vellora-world');
            )sql",
                                           R"sql(
            CREATE TABLE program_libraries (
                pid INTEGER NOT NULL,
                start_ticks INTEGER NOT NULL,
                handle INTEGER NOT NULL,
                windows_path TEXT NOT NULL,
                host_path TEXT NOT NULL,
                held_path TEXT NOT NULL,
                PRIMARY KEY (pid, start_ticks, handle));
            CREATE INDEX program_libraries_by_file ON program_libraries(held_path);
            )sql",
                                       });
    return schema;
}

}  // namespace vl::world
