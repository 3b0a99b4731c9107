/*
 * Checks that events land in the log of the machine they are reported to, and that their
 * descriptions are built from the message file registered there. The tests act from a workstation
 * in a temporary world with two servers. An event goes through a source handle into a machine's
 * log, is read back as an entry and is then formatted with the message file found through that
 * machine's registry. Fault rules stored in the world make machines or single calls fail.
 */
#include "win32/eventlog.h"

#include "win32/errors.h"
#include "win32/last_error.h"
#include "win32/registry.h"
#include "world/builder.h"
#include "world/faults.h"
#include "world/paths.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

using vl::world::Db;
using vl::world::World;

// ADMIN1 is the machine the tests run on, so a null or empty machine name means ADMIN1. The
// servers are the remote ones.
class EventLog : public ::testing::Test {
protected:
    void SetUp() override {
        m_world.emplace();
        m_world->Builder()
            .Site("East")
            .Server("EXSRV1", "East")
            .Server("EXSRV2", "East")
            .Workstation("ADMIN1")
            .Account({"Administrator", "admin", "Administrator"})
            .DefaultMachine("ADMIN1")
            .DefaultAccount("ADMIN1", "ACME\\Administrator");
    }
    void TearDown() override { m_world.reset(); }

    // The rule holds for every matching call on that machine until the world is dropped, so tests
    // add it only where calls should begin to fail.
    static void AddRule(const char* machine, const char* operation, DWORD code) {
        World::Current().Write([&](Db& db) {
            vl::world::AddFaultRule(db, {0, std::string(machine), operation, std::nullopt,
                                         vl::world::FaultWhen::Always, 1, code});
        });
    }

    // Places the test library that carries a message table on a machine and registers it as
    // the message file of a source there.
    static void RegisterMessageFile(const char* machine, const char* source, const char* local,
                                    const std::string& registered) {
        // Turns the machine's path into the place on the host where the file really lies.
        auto host = World::Current().Read(
            [&](Db& db) { return vl::world::HostPathOnMachine(db, machine, local); });
        // Stops the helper before the path is used, but not the test that called it.
        ASSERT_TRUE(host);
        std::filesystem::create_directories(host->parent_path());
        std::filesystem::copy_file(
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "VLFixture.dll", *host);
        // The registered path is separate from the place of the file, so a test can register a
        // network path for a file that was copied to a local one.
        vl::win32::WriteRegistryValue(
            machine,
            std::string("HKLM\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\") +
                source,
            "EventMessageFile", REG_SZ, vl::win32::RegistryString(registered));
    }

    // Writes one event and gives back the entry it made. This relies on the log being read oldest
    // first, with the new entry at the end.
    static vl::win32::EventLogEntry Report(const char* machine, const char* source, DWORD id,
                                           std::vector<const char*> strings) {
        HANDLE handle = RegisterEventSource(machine, source);
        EXPECT_TRUE(handle);
        // An event without strings passes a null array along with the count of 0.
        EXPECT_TRUE(ReportEvent(handle, EVENTLOG_ERROR_TYPE, 0, id, nullptr,
                                static_cast<WORD>(strings.size()), 0,
                                strings.empty() ? nullptr : strings.data(), nullptr));
        DeregisterEventSource(handle);
        // RegisterEventSource takes null for this machine, while ReadEventLog takes an empty name.
        auto entries = vl::win32::ReadEventLog(machine ? machine : "");
        EXPECT_FALSE(entries.empty());
        // The empty case is handled apart because back() on an empty vector is undefined; the test
        // then goes on with a blank entry.
        return entries.empty() ? vl::win32::EventLogEntry{} : entries.back();
    }

    std::optional<vl::world::TemporaryWorld> m_world;
};

TEST_F(EventLog, EntriesAreKeptPerMachineWithTheirStringsAndData) {
    HANDLE local = RegisterEventSource(nullptr, "KSVELLORA");
    HANDLE remote = RegisterEventSource("\\\\EXSRV1", "KSVELLORA");
    ASSERT_TRUE(local && remote);  // no source is registered in any registry of this world
    // The second string holds placeholders, which must be stored as they are and not filled in.
    LPCSTR strings[] = {"first", "line with %2 and %1"};
    ASSERT_TRUE(ReportEvent(local, EVENTLOG_ERROR_TYPE, 3, 101, nullptr, 2, 0, strings, nullptr));
    BYTE data[] = {1, 0, 255};
    // The zero byte in the middle shows that the data is kept by its length and not cut as text
    // would be.
    ASSERT_TRUE(ReportEvent(remote, EVENTLOG_INFORMATION_TYPE, 0, 100, nullptr, 0, sizeof data,
                            nullptr, data));
    EXPECT_TRUE(DeregisterEventSource(local));
    EXPECT_TRUE(DeregisterEventSource(remote));

    auto here = vl::win32::ReadEventLog("ADMIN1");
    ASSERT_EQ(here.size(), 1u);
    EXPECT_EQ(here[0].source, "KSVELLORA");
    EXPECT_EQ(here[0].log, "Application");
    EXPECT_EQ(here[0].machine, "ADMIN1");
    EXPECT_EQ(here[0].eventId, 101u);
    EXPECT_EQ(here[0].type, EVENTLOG_ERROR_TYPE);
    EXPECT_EQ(here[0].category, 3);
    EXPECT_EQ(here[0].strings, (std::vector<std::string>{"first", "line with %2 and %1"}));
    EXPECT_TRUE(here[0].data.empty());
    EXPECT_EQ(here[0].account, "ACME\\Administrator");
    EXPECT_GT(here[0].timeGenerated, 0);

    // The name is given in lower case and without backslashes, yet must find the log written
    // through \\EXSRV1.
    auto there = vl::win32::ReadEventLog("exsrv1");
    ASSERT_EQ(there.size(), 1u);
    EXPECT_EQ(there[0].eventId, 100u);
    EXPECT_TRUE(there[0].strings.empty());
    EXPECT_EQ(there[0].data, (std::vector<BYTE>{1, 0, 255}));
    // The other server's log stays empty, so the remote event went to the named machine alone.
    EXPECT_TRUE(vl::win32::ReadEventLog("EXSRV2").empty());
    // The second argument is the number of the only record there, and that record itself is not
    // given again.
    EXPECT_TRUE(vl::win32::ReadEventLog("ADMIN1", here[0].record).empty());
}

TEST_F(EventLog, TheDescriptionComesFromTheSourcesMessageFileWithTheStringsPutInLiterally) {
    // The file lies on the server's C: drive but is registered by its share, because the reader on
    // ADMIN1 would look for a C: path on its own drive.
    RegisterMessageFile("EXSRV1", "Fixture", "C:\\exchsrvr\\ADD-INS\\TEST\\VLFIXTURE.DLL",
                        "\\\\EXSRV1\\ADD-INS\\TEST\\VLFIXTURE.DLL");
    // In the first case the %2 inside the first string must survive; filling in the strings one
    // after another would turn it into "second". The next two cases leave a placeholder standing
    // when its string is missing, and the last has a string its message does not use.
    struct Case {
        DWORD id;
        std::vector<const char*> strings;
        const char* description;
    } cases[] = {
        {0xC0000101, {"untrusted %2 text", "second"}, "Insert untrusted %2 text then second."},
        {0xC0000101, {"only"}, "Insert only then %2."},
        {0xC0000100, {}, "The fixture object %1 does not exist."},
        {5, {"stored but not shown"}, "The fixture's own text for code 5."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        auto entry = Report("\\\\EXSRV1", "Fixture", c.id, c.strings);
        // The entry keeps the strings as reported, whether or not the message shows them.
        EXPECT_EQ(entry.strings.size(), c.strings.size());
        EXPECT_EQ(vl::win32::FormatEventMessage(entry), c.description);
    }
    // An id the message file lacks is described by what the entry holds.
    auto entry = Report("EXSRV1", "Fixture", 77, {"kept"});
    // Only the id and the string are looked for, so the wording of the fallback text may change.
    std::string text = vl::win32::FormatEventMessage(entry);
    EXPECT_NE(text.find("77"), std::string::npos) << text;
    EXPECT_NE(text.find("kept"), std::string::npos) << text;
}

TEST_F(EventLog, AMessageFileMayBeALocalPathOfThisMachine) {
    // Copied to and registered under the same drive path, which works here because the log's
    // machine is also the reader's.
    RegisterMessageFile("ADMIN1", "LocalFixture", "C:\\Apps\\VLFIXTURE.DLL",
                        "C:\\Apps\\VLFIXTURE.DLL");
    auto entry = Report(nullptr, "LocalFixture", 0xC0000100, {"x"});
    EXPECT_EQ(vl::win32::FormatEventMessage(entry), "The fixture object x does not exist.");
}

TEST_F(EventLog, WithoutAMessageFileTheDescriptionShowsTheStringsLiterally) {
    HANDLE source = RegisterEventSource(nullptr, "Unregistered");
    // The %2 must again stay as it is, now in the text made without a message file, where the
    // strings are joined by a comma and a space.
    LPCSTR strings[] = {"untrusted %2 text", "second"};
    ASSERT_TRUE(
        ReportEvent(source, EVENTLOG_WARNING_TYPE, 0, 102, nullptr, 2, 0, strings, nullptr));
    DeregisterEventSource(source);
    auto entries = vl::win32::ReadEventLog("");
    ASSERT_EQ(entries.size(), 1u);
    std::string text = vl::win32::FormatEventMessage(entries[0]);
    EXPECT_NE(text.find("102"), std::string::npos) << text;
    EXPECT_NE(text.find("Unregistered"), std::string::npos) << text;
    EXPECT_NE(text.find("untrusted %2 text, second"), std::string::npos) << text;
    EXPECT_STREQ(vl::win32::EventTypeName(entries[0].type), "Warning");
}

TEST_F(EventLog, RegisteringFailsForMachinesThatCannotBeReached) {
    // This rule makes the whole machine unreachable, while the next one refuses a single call on a
    // machine that can be reached. The two must give different errors.
    AddRule("EXSRV2", "Reach", ERROR_BAD_NETPATH);
    AddRule("EXSRV1", "RegisterEventSource", ERROR_ACCESS_DENIED);
    // NOSUCH is not in the world at all and gives the same error as a machine that is there but
    // cut off. A missing or empty source name is an error even on this machine.
    struct Case {
        const char* machine;
        const char* source;
        DWORD error;
    } cases[] = {
        {"\\\\NOSUCH", "KSVELLORA", ERROR_BAD_NETPATH},
        {"EXSRV2", "KSVELLORA", ERROR_BAD_NETPATH},
        {"\\\\EXSRV1", "KSVELLORA", ERROR_ACCESS_DENIED},
        {nullptr, nullptr, ERROR_INVALID_PARAMETER},
        {nullptr, "", ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        // A null machine name cannot be printed as a string, so the trace gets a text in its
        // place.
        SCOPED_TRACE(c.machine ? c.machine : "(this machine)");
        EXPECT_EQ(RegisterEventSource(c.machine, c.source), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(EventLog, ReportingChecksItsArguments) {
    HANDLE source = RegisterEventSource(nullptr, "Checked");
    // With a count of 2 the null second string must be found before anything is written.
    LPCSTR withNull[] = {"one", nullptr};
    // Type 3 is not one of the event types, which are single bits. The third case promises a
    // string but gives no array, and the last has good arguments but no handle.
    struct Case {
        HANDLE handle;
        WORD type;
        WORD count;
        LPCSTR* strings;
        DWORD error;
    } cases[] = {
        {source, 3, 0, nullptr, ERROR_INVALID_PARAMETER},
        {source, EVENTLOG_ERROR_TYPE, 2, withNull, ERROR_INVALID_PARAMETER},
        {source, EVENTLOG_ERROR_TYPE, 1, nullptr, ERROR_INVALID_PARAMETER},
        {nullptr, EVENTLOG_ERROR_TYPE, 0, nullptr, ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ReportEvent(c.handle, c.type, 0, 1, nullptr, c.count, 0, c.strings, nullptr));
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Added only after the argument checks, so that its error cannot hide theirs.
    AddRule("ADMIN1", "ReportEvent", ERROR_BUSY);
    EXPECT_FALSE(ReportEvent(source, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 0, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BUSY);
    // None of the refused calls may have left an entry behind.
    EXPECT_TRUE(vl::win32::ReadEventLog("ADMIN1").empty());

    EXPECT_TRUE(DeregisterEventSource(source));
    // The handle is dead after the first call, so closing it again and reporting through it both
    // fail as invalid.
    EXPECT_FALSE(DeregisterEventSource(source));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ReportEvent(source, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 0, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
