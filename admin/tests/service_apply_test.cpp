// The page against an installed server while its service runs: the section the page applies
// lives in the agent's directory object, and the running service reports the new settings.
#include "admin_host.h"

#include <resource.h>

#include <directory/directory_store.h>
#include <testing/setup_runner.h>
#include <mfc/window_api.h>
#include <win32/eventlog.h>
#include <win32/service.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace vl::admin::testing {
namespace {

// Applies one setting through the admin page and follows it to the service that is running at the
// time. The fixture builds a new world in a temporary folder and has setup install the product
// there; the Directory functions then stand in for the host's callbacks, so the page reads and
// writes the values of the agent's directory object, while each write is also noted in g_store.
// The test waits for event 100 before it opens the page and for event 107 after the apply. Both
// waits poll the server's event log, which is how the test sees what the service does.
constexpr const char* kAgentDn = "/o=Acme/ou=East/cn=Recipients/cn=KSVELLORA";
using Sections = std::vector<std::vector<BYTE>>;

// Reads the name at the head of a section: 16-bit units, low byte first, up to a zero unit. The
// bytes 41 00 42 00 00 00 give "AB". Without a zero unit the whole section is taken as the name,
// and an odd last byte is left out.
std::u16string NameOf(const std::vector<BYTE>& section) {
    std::u16string name;
    for (std::size_t i = 0; i + 1 < section.size(); i += 2) {
        auto unit = static_cast<char16_t>(section[i] | section[i + 1] << 8);
        if (!unit)
            break;
        name += unit;
    }
    return name;
}

const directory::AttributeDefinition& ExtensionData() {
    return *directory::FindStandardAttribute(directory::kAttrExtensionData);
}

// Hands out copies, so the sections stay usable after the read has ended. A missing agent gives an
// empty list, just as an agent without values does.
Sections ReadSections() {
    directory::DirectorySchema().Ensure();
    return world::World::Current().Read([](world::Db& db) {
        Sections sections;
        auto agent = directory::FindObject(db, kAgentDn);
        if (agent)
            for (const auto& value : directory::ReadValues(db, *agent, ExtensionData()))
                if (const auto* bytes = std::get_if<directory::Bytes>(&value))
                    sections.emplace_back(bytes->begin(), bytes->end());
        return sections;
    });
}

// The result points into the caller's list, so the callers keep that list in a local variable for
// as long as they use the section. The first section of the name wins.
const std::vector<BYTE>* Find(const Sections& sections, LPCWSTR name) {
    for (const auto& section : sections)
        if (NameOf(section) == name)
            return &section;
    return nullptr;
}

// The program's host functions over the agent's "Extension-Data".
DWORD DirectorySize(HWND, LPCWSTR name, ULONG* size) {
    // A section that is not there is reported as size 0 with a return of success; the failure code
    // is left to DirectoryRead.
    Sections sections = ReadSections();
    const auto* section = Find(sections, name);
    *size = section ? static_cast<ULONG>(section->size()) : 0;
    return 0;
}

DWORD DirectoryRead(HWND, LPCWSTR name, BYTE* data, ULONG size) {
    Sections sections = ReadSections();
    const auto* section = Find(sections, name);
    // The size has to be exactly the stored one, as DirectorySize gave it. If the section is gone
    // or has changed its length since, the call returns 1 and leaves the buffer untouched.
    if (!section || section->size() != size)
        return 1;
    std::copy(section->begin(), section->end(), data);
    return 0;
}

DWORD DirectoryWrite(HWND, const BYTE* packed, ULONG size, BOOL newSection) {
    const std::vector<BYTE> bytes(packed, packed + size);
    // Noted before the directory is touched, so the attempt counts even when the agent is not
    // found and the call returns 1.
    g_store.writes.push_back({bytes, newSection});
    return world::World::Current().Write([&](world::Db& db) -> DWORD {
        auto agent = directory::FindObject(db, kAgentDn);
        if (!agent)
            return 1;
        // The whole list is read, changed and written back in one write, which keeps the agent's
        // other sections.
        std::vector<directory::Value> values = directory::ReadValues(db, *agent, ExtensionData());
        bool replaced = false;
        for (auto& value : values)
            if (auto* old = std::get_if<directory::Bytes>(&value);
                old && !newSection &&
                NameOf(std::vector<BYTE>(old->begin(), old->end())) == NameOf(bytes)) {
                *old = directory::Bytes(bytes.begin(), bytes.end());
                replaced = true;
            }
        // Reached with newSection set, or when no value carries the name. A new section is thus
        // added even beside one of the same name, which the test would notice by its count of
        // sections.
        if (!replaced)
            values.emplace_back(directory::Bytes(bytes.begin(), bytes.end()));
        directory::WriteValues(db, *agent, ExtensionData(), values);
        return 0;
    });
}

bool Logged(DWORD eventId) {
    for (const win32::EventLogEntry& entry : win32::ReadEventLog("EXSRV1"))
        if (entry.source == "KSVELLORA" && entry.eventId == eventId)
            return true;
    return false;
}

bool WaitFor(DWORD eventId) {
    // Polls every 100 ms for up to 90 seconds and returns at once if the event is already in the
    // log. The steady clock keeps the limit unaffected by changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Logged(eventId))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class ServiceApplyTest : public AdminHostTest {
protected:
    void SetUp() override {
        const char* dist = std::getenv("VL_DIST_DIR");
        const char* bin = std::getenv("VL_BIN_DIR");
        if (!dist || !bin || !std::filesystem::exists(std::filesystem::path(dist) / "VELLORA.EXE"))
            GTEST_SKIP() << "no built service program in VL_DIST_DIR";
        std::string pattern = std::filesystem::temp_directory_path() / "vl-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        // The default world with the product installed on EXSRV1 as setup installs it.
        const std::string vlworld = "VL_WORLD='" + (m_folder / "world").string() + "' '" +
                                    (std::filesystem::path(bin) / "vlworld").string() + "' ";
        const std::string log = " >>'" + (m_folder / "vlworld.log").string() + "' 2>&1";
        ASSERT_EQ(std::system((vlworld + "init --force" + log).c_str()), 0);
        world::World::SetCurrent(m_folder / "world");
        ASSERT_EQ(vl::setup_runner::InstallWithSetup({}), "");
        ActAs("ADMIN1", "ACME\\Administrator");
        g_store = SectionStore{};
        // Set last: after a skip or a failed assertion above it stays false, and TearDown, which
        // runs even then, leaves the page and the service alone.
        m_started = true;
    }
    void TearDown() override {
        if (m_started) {
            ClosePage();
            win32::StopServiceOn("EXSRV1", "KSVELLORA", 30000);
        }
        AdminHostTest::TearDown();
    }

    bool m_started = false;
};

TEST_F(ServiceApplyTest, AnApplyReachesTheRunningServiceAsEvent107) {
    ASSERT_EQ(win32::StartServiceOn("EXSRV1", "KSVELLORA"), 0u);
    ASSERT_TRUE(WaitFor(100)) << "the service did not start";
    // Shows that the start alone does not log 107, so the later wait cannot be met by an old
    // entry.
    EXPECT_FALSE(Logged(107));

    Initialize();
    // The callbacks are in place before the pages load, so the page works on the agent's object
    // from its first read.
    m_host.pfnGetObjectDataSize = DirectorySize;
    m_host.pfnGetObjectData = DirectoryRead;
    m_host.pfnSetObjectData = DirectoryWrite;
    LoadPages();
    ASSERT_NE(OpenPage(), nullptr);
    Page().SetText(IDC_REMINDER, "9");
    ASSERT_TRUE(Apply());
    ASSERT_EQ(g_store.writes.size(), 1u);
    EXPECT_FALSE(g_store.writes[0].newSection);

    EXPECT_TRUE(WaitFor(107)) << "the running service did not report the new settings";
    EXPECT_FALSE(Logged(103));
    Sections sections = ReadSections();
    // Still one section: the apply replaced the one that was there, in line with newSection being
    // false. The eighth of its nine values holds the 9 typed into the reminder field.
    ASSERT_EQ(sections.size(), 1u);
    auto values = Unpack(sections[0]);
    ASSERT_EQ(values.size(), 9u);
    EXPECT_EQ(values[7].number, 9);
}

}  // namespace
}  // namespace vl::admin::testing
