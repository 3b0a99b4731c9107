// The compiled-help viewer: a shown topic is a row in the world.
#include "win32/html_help.h"

#include "process_paths.h"
#include "system_world.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "win32/time.h"

#include <world/identity.h>
#include <world/schema.h>
#include <world/world.h>

#include <string>
#include <string_view>

namespace {

using vl::world::Db;

// Shows a help topic by recording it: HtmlHelpA splits the request into a help file and a topic,
// finds the file in the world and adds a row to help_views, and HelpViews reads the rows back in
// the order of their ids. Both ensure the schema first, because their statements need the table. A
// failure inside the world call comes back as a code, which becomes the last error and a null
// result.
const vl::world::Schema kSchema("help", {R"sql(
    CREATE TABLE help_views (
        id INTEGER PRIMARY KEY,
        machine TEXT NOT NULL COLLATE NOCASE,
        account TEXT NOT NULL,
        file TEXT NOT NULL,
        topic TEXT NOT NULL,
        shown_at INTEGER NOT NULL);
)sql"});

// Stands for the viewer, which is no window of the calling program.
HWND ViewerToken() {
    // The address of a static is never null and is the same on each call, so it can signal
    // success. It must not be used as a real window.
    static char token;
    return reinterpret_cast<HWND>(&token);
}

}  // namespace

HWND HtmlHelpA(HWND, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
    if (uCommand != HH_DISPLAY_TOPIC || !pszFile || !*pszFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string_view name(pszFile);
    // "a.chm::/b.htm" gives the file "a.chm" and the topic "/b.htm". Without "::" the search
    // yields npos, and substr takes the whole name.
    std::string file(name.substr(0, name.find("::")));
    std::string topic;
    // A topic in the name wins over dwData, which is otherwise read as a pointer to a
    // zero-terminated string. With neither, the topic is stored as an empty string.
    if (std::size_t at = name.find("::"); at != std::string_view::npos)
        topic = std::string(name.substr(at + 2));
    else if (dwData)
        topic = reinterpret_cast<const char*>(dwData);
    DWORD code = vl::win32::WorldCall("HtmlHelpA", [&]() -> DWORD {
        kSchema.Ensure();
        std::string machine = vl::world::CurrentMachine();
        std::string account = vl::world::CurrentAccount();
        std::int64_t now = vl::win32::WorldClockSeconds();
        return vl::world::World::Current().Write([&](Db& db) -> DWORD {
            // The file is looked up in the same write as the insert, and an error or a folder
            // returns before a row is added. The row holds the path that was found, not the
            // caller's spelling.
            vl::win32::FoundFile found = vl::win32::FindWindowsFile(db, file, machine);
            if (found.error)
                return found.error;
            if (found.directory)
                return ERROR_FILE_NOT_FOUND;
            db.Run(
                "INSERT INTO help_views (machine, account, file, topic, shown_at)"
                " VALUES (?, ?, ?, ?, ?)",
                machine, account, found.path.windows, topic, now);
            return ERROR_SUCCESS;
        });
    });
    if (code != ERROR_SUCCESS) {
        SetLastError(code);
        return nullptr;
    }
    return ViewerToken();
}

namespace vl::win32 {

std::vector<HelpView> HelpViews() {
    kSchema.Ensure();
    return vl::world::World::Current().Read([](Db& db) {
        std::vector<HelpView> views;
        // The column numbers below follow the order of this SELECT, and the braces follow the
        // field order of HelpView, so all three must change together.
        auto row = db.Query(
            "SELECT id, machine, account, file, topic, shown_at FROM help_views ORDER BY id");
        while (row.Step())
            views.push_back(
                {row.Int(0), row.Text(1), row.Text(2), row.Text(3), row.Text(4), row.Int(5)});
        return views;
    });
}

}  // namespace vl::win32
