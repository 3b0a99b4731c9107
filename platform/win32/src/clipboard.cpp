// The clipboard of each machine lives in the world; a process keeps only whether it has it
// open and the blocks it handed out or was given.
#include "win32/clipboard.h"

#include "clipboard_memory.h"
#include "system_world.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "win32/thread.h"
#include "win32/time.h"

#include <world/identity.h>
#include <world/schema.h>
#include <world/world.h>

#include <mutex>
#include <optional>
#include <vector>

namespace {

using vl::world::Db;

// Serves the clipboard calls for text by keeping one row per machine in a world table and copying
// between that row and global memory blocks. OpenClipboard records the calling thread and the
// machine; the other calls fail unless that same thread has it open, so the order is open, then
// empty, set or get, then close. Text set goes from block to string to row, and text got comes
// back from the row in a fresh block. One mutex guards the process's state and is held through the
// whole of each call, world access included.
const vl::world::Schema kSchema("clipboard", {R"sql(
    CREATE TABLE clipboard (
        machine TEXT PRIMARY KEY COLLATE NOCASE,
        text TEXT NOT NULL,
        changed_at INTEGER NOT NULL);
)sql"});

struct ClipboardState {
    std::mutex mutex;
    std::optional<DWORD> openBy;     // the thread that has it open
    std::string machine;             // the machine whose clipboard it is
    std::vector<HGLOBAL> handedOut;  // by GetClipboardData, freed at CloseClipboard
    std::vector<HGLOBAL> given;      // to SetClipboardData, freed when the data goes
};

ClipboardState& State() {
    static ClipboardState state;
    return state;
}

void FreeAll(std::vector<HGLOBAL>& blocks) {
    for (HGLOBAL block : blocks)
        GlobalFree(block);
    blocks.clear();
}

// The caller must hold the state's mutex. A closed clipboard and one opened by another thread both
// give false.
bool IsOpenHere(const ClipboardState& state) {
    return state.openBy && *state.openBy == GetCurrentThreadId();
}

// Gives ERROR_SUCCESS once the body has run to its end; callers pass any other code on as the last
// error. The table is ensured first, so the body can query it even in a world where no clipboard
// was used before.
DWORD OnWorld(const char* function, bool write, const std::function<void(Db&)>& body) {
    return vl::win32::WorldCall(function, [&]() -> DWORD {
        kSchema.Ensure();
        vl::world::World& world = vl::world::World::Current();
        if (write)
            world.Write(body);
        else
            world.Read(body);
        return ERROR_SUCCESS;
    });
}

}  // namespace

BOOL OpenClipboard(HWND) {
    ClipboardState& state = State();
    std::lock_guard lock(state.mutex);
    // Opening twice from one thread succeeds but does not nest: no count is kept, so a single
    // CloseClipboard ends both. Another thread is refused at once and does not wait.
    if (state.openBy)
        return IsOpenHere(state) ? TRUE : vl::win32::Fail(ERROR_ACCESS_DENIED);
    std::string machine;
    DWORD code = vl::win32::WorldCall("OpenClipboard", [&]() -> DWORD {
        if (auto fault = vl::win32::WorldFault("OpenClipboard"))
            return *fault;
        machine = vl::world::CurrentMachine();
        return ERROR_SUCCESS;
    });
    if (code != ERROR_SUCCESS)
        return vl::win32::Fail(code);
    // Set only after the machine is known, so a failed open leaves the clipboard closed.
    state.openBy = GetCurrentThreadId();
    state.machine = machine;
    return TRUE;
}

BOOL CloseClipboard() {
    ClipboardState& state = State();
    std::lock_guard lock(state.mutex);
    if (!IsOpenHere(state))
        return vl::win32::Fail(ERROR_CLIPBOARD_NOT_OPEN);
    // Blocks from GetClipboardData end here, so a caller that needs the text longer must copy it
    // first. The block in given stays, because the data outlives the closing.
    FreeAll(state.handedOut);
    state.openBy.reset();
    return TRUE;
}

BOOL EmptyClipboard() {
    ClipboardState& state = State();
    std::lock_guard lock(state.mutex);
    if (!IsOpenHere(state))
        return vl::win32::Fail(ERROR_CLIPBOARD_NOT_OPEN);
    DWORD code = OnWorld("EmptyClipboard", true, [&](Db& db) {
        db.Run("DELETE FROM clipboard WHERE machine = ?", state.machine);
    });
    if (code != ERROR_SUCCESS)
        return vl::win32::Fail(code);
    // Freed only after the row is gone; a failed delete leaves both the row and the block in
    // place.
    FreeAll(state.given);
    return TRUE;
}

HANDLE SetClipboardData(UINT uFormat, HANDLE hMem) {
    ClipboardState& state = State();
    std::lock_guard lock(state.mutex);
    if (!IsOpenHere(state)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if (uFormat != CF_TEXT || !hMem) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::optional<std::string> text = vl::win32::GlobalText(hMem);
    if (!text) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::int64_t now = vl::win32::WorldClockSeconds();
    DWORD code = OnWorld("SetClipboardData", true, [&](Db& db) {
        // The first set on a machine inserts its row; a later one overwrites text and time, even
        // without EmptyClipboard in between.
        db.Run(
            "INSERT INTO clipboard (machine, text, changed_at) VALUES (?, ?, ?)"
            " ON CONFLICT(machine) DO UPDATE SET text = excluded.text,"
            " changed_at = excluded.changed_at",
            state.machine, *text, now);
    });
    if (code != ERROR_SUCCESS) {
        SetLastError(code);
        return nullptr;
    }
    // The clipboard takes ownership of hMem only from here on; after any earlier return the caller
    // still has to free it. Clearing first keeps at most one block in given.
    FreeAll(state.given);
    state.given.push_back(hMem);
    return hMem;
}

HANDLE GetClipboardData(UINT uFormat) {
    ClipboardState& state = State();
    std::lock_guard lock(state.mutex);
    if (!IsOpenHere(state)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if (uFormat != CF_TEXT)
        return nullptr;
    std::optional<std::string> text;
    DWORD code = OnWorld("GetClipboardData", false, [&](Db& db) {
        auto row = db.Query("SELECT text FROM clipboard WHERE machine = ?", state.machine);
        if (row.Step())
            text = row.Text(0);
    });
    if (code != ERROR_SUCCESS) {
        SetLastError(code);
        return nullptr;
    }
    // No row means an empty clipboard, told by null with no error set here. A row with empty text
    // still gives a block, one byte long for the terminator.
    if (!text)
        return nullptr;
    HGLOBAL block = vl::win32::GlobalFromText(*text);
    if (block)
        state.handedOut.push_back(block);
    return block;
}
