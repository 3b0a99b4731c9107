// Looking at other running programs of the machine: opening them by process id, and the process
// snapshot with their program files (their modules are in module_process.cpp).
#include "win32/process.h"

#include "process_object.h"
#include "system_world.h"
#include "win32/errors.h"
#include "win32/last_error.h"

#include <world/identity.h>
#include <world/programs.h>
#include <world/schema.h>
#include <world/text.h>
#include <world/world.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

using vl::win32::ProcessObject;
using vl::world::ProgramRecord;

// The world's programs running on this process's machine.
std::vector<ProgramRecord> ProgramsOfThisMachine() {
    std::string machine = vl::world::CurrentMachine();
    vl::world::World& world = vl::world::World::Current();
    // The schema is put in place before the read, so that the query does not depend on another
    // call having done it.
    vl::world::CoreSchema().Ensure(world);
    auto programs = world.Read([](vl::world::Db& db) { return vl::world::RunningPrograms(db); });
    // The query returns the programs of the whole world. Machine names are compared without regard
    // to case.
    std::erase_if(programs, [&](const ProgramRecord& record) {
        return !vl::world::EqualsNoCase(record.machine, machine);
    });
    return programs;
}

// Copies text into a buffer of size characters, cut to fit with its terminator; the length.
DWORD CopyTruncated(const std::string& text, LPSTR buffer, DWORD size) {
    // The size must be at least 1, as the subtraction would wrap at 0. A buffer of 260 takes at
    // most 259 characters and the terminator.
    std::size_t length = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return static_cast<DWORD>(length);
}

// A fixed list of processes with a reading position. Programs that start or end later do not
// change it, and the position belongs to the object, so all users of one handle advance it
// together; the mutex makes each step whole.
class Snapshot : public vl::win32::KernelObject {
public:
    explicit Snapshot(std::vector<PROCESSENTRY32> entries) : m_entries(std::move(entries)) {}

    BOOL Next(LPPROCESSENTRY32 entry, bool first) {
        if (!entry)
            return vl::win32::Fail(ERROR_NOACCESS);
        // The caller must set dwSize before the call; a smaller structure is refused before
        // anything is written to it.
        if (entry->dwSize < sizeof(PROCESSENTRY32))
            return vl::win32::Fail(ERROR_BAD_LENGTH);
        std::lock_guard lock(m_mutex);
        if (first)
            m_next = 0;
        // The position stays at the end, so further calls fail the same way until Process32First
        // rewinds it. An empty snapshot fails on the first call already.
        if (m_next >= m_entries.size())
            return vl::win32::Fail(ERROR_NO_MORE_FILES);
        // Copying the entry overwrites dwSize, so the caller's own value is put back: a caller
        // that passed 300 still finds 300 there and can reuse the structure for the next call.
        DWORD size = entry->dwSize;
        *entry = m_entries[m_next++];
        entry->dwSize = size;
        return TRUE;
    }

private:
    std::mutex m_mutex;
    std::vector<PROCESSENTRY32> m_entries;
    std::size_t m_next = 0;
};

BOOL WalkSnapshot(HANDLE hSnapshot, LPPROCESSENTRY32 lppe, bool first) {
    auto snapshot = vl::win32::FindHandleOf<Snapshot>(hSnapshot);
    if (!snapshot)
        return vl::win32::Fail(ERROR_INVALID_HANDLE);
    return snapshot->Next(lppe, first);
}

}  // namespace

// Opens only programs that the world lists as running on this machine. Any other id, 0 included,
// gives ERROR_INVALID_PARAMETER and a null handle.
HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL, DWORD dwProcessId) {
    std::shared_ptr<vl::win32::ProcessState> state;
    DWORD code = vl::win32::WorldCall("OpenProcess", [&]() -> DWORD {
        if (dwProcessId == 0)
            return ERROR_INVALID_PARAMETER;
        for (const auto& record : ProgramsOfThisMachine()) {
            if (record.pid != static_cast<int>(dwProcessId))
                continue;
            state = vl::win32::FindChild(record.pid);
            // A child of this process shares its watched state, so the new handle sees the same
            // exit as the one from CreateProcess. Different start ticks mean the id now belongs to
            // another program, which gets a fresh state instead.
            if (!state || state->startTicks != record.startTicks) {
                state = std::make_shared<vl::win32::ProcessState>();
                state->pid = record.pid;
                state->startTicks = record.startTicks;
                state->program = record.program;
            }
            return ERROR_SUCCESS;
        }
        return ERROR_INVALID_PARAMETER;
    });
    if (code != ERROR_SUCCESS) {
        SetLastError(code);
        return nullptr;
    }
    HANDLE handle = vl::win32::AddHandle(
        std::make_shared<ProcessObject>(state, ProcessObject::Kind::Process, dwDesiredAccess));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD) {
    // The flags must be exactly this one; a combination with others is refused. Failure is
    // INVALID_HANDLE_VALUE here, not null as in OpenProcess.
    if (dwFlags != TH32CS_SNAPPROCESS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<PROCESSENTRY32> entries;
    DWORD code = vl::win32::WorldCall("CreateToolhelp32Snapshot", [&]() -> DWORD {
        // The entries are collected in full before the handle exists, so walking the snapshot
        // later does not need the world.
        for (const auto& record : ProgramsOfThisMachine()) {
            PROCESSENTRY32 entry{};
            entry.dwSize = sizeof entry;
            entry.th32ProcessID = static_cast<DWORD>(record.pid);
            entry.cntThreads = 1;
            entry.pcPriClassBase = 8;  // normal priority
            CopyTruncated(record.program, entry.szExeFile, sizeof entry.szExeFile);
            entries.push_back(entry);
        }
        return ERROR_SUCCESS;
    });
    if (code != ERROR_SUCCESS) {
        SetLastError(code);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = vl::win32::AddHandle(std::make_shared<Snapshot>(std::move(entries)));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) {
    return WalkSnapshot(hSnapshot, lppe, true);
}

BOOL Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) {
    return WalkSnapshot(hSnapshot, lppe, false);
}

// Next compares the caller's dwSize with this size, so a change of layout would make it refuse
// callers built for 296 bytes.
static_assert(sizeof(PROCESSENTRY32) == 296, "callers give the entry's size as 296");
