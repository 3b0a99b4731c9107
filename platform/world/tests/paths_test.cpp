/*
 * Checks how Windows paths are parsed, resolved to files on the host and mapped back. Resolve runs
 * ResolvePath in a write transaction and yields either an error code or a path in its Windows,
 * machine-local and host forms. The FolderEntries tests cover the case-blind name lookup, whose
 * index of a folder must stay right while files change on the host. They look names up first to
 * fill the index, then change the folder and look again; without that first lookup there would be
 * no index to go stale.
 */
#include "world/faults.h"
#include "world/machines.h"
#include "world/paths.h"
#include "world_fixture.h"

#include <cstdio>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vl::world {
namespace {

class Paths : public testing::WorldTest {
protected:
    // A drive path is read on the machine given by from, while a UNC path names its own machine.
    PathResult Resolve(std::string_view path, std::string_view from = "WKS1") {
        return world().Write([&](Db& db) { return ResolvePath(db, path, from); });
    }
};

TEST_F(Paths, ParsesDriveAndUncPathsAndAppliesDots) {
    struct Case {
        const char* text;
        const char* normalized;
    };
    // Slashes become backslashes, the drive letter is capitalised and other names keep their case.
    // In the second case the single dot is dropped and ".." removes x. Going up stops at the root,
    // which for a UNC path is the share, so ADD-INS survives two "..". A trailing backslash is
    // kept.
    const Case cases[] = {
        {"C:\\WINNT\\system32", "C:\\WINNT\\system32"},
        {"c:/winnt/./x/../system32", "C:\\winnt\\system32"},
        {"C:\\..\\..\\boot", "C:\\boot"},
        {"\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\", "\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\"},
        {"\\\\EXSRV1\\ADD-INS\\..\\..\\x", "\\\\EXSRV1\\ADD-INS\\x"},
        {"C:", "C:\\"},
    };
    for (const Case& c : cases) {
        auto parsed = ParseWindowsPath(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->Text(), c.normalized) << c.text;
    }
    // Refused are a path with no drive or server, a server without a share, an empty path and a
    // drive that is not a letter.
    for (const char* bad : {"relative\\path", "\\\\server", "", "1:\\x"})
        EXPECT_FALSE(ParseWindowsPath(bad)) << bad;
}

TEST_F(Paths, ExistingComponentsMatchWithoutRegardToCase) {
    // Resolving works before the file exists: parts not found on disk keep the spelling asked for,
    // which then becomes the real one when the file is created below.
    auto created = Resolve("C:\\Program Files\\Vellora\\VELLORA.DAT");
    ASSERT_TRUE(created);
    std::filesystem::create_directories(created.path.host.parent_path());
    std::ofstream(created.path.host) << "East";

    auto found = Resolve("c:\\PROGRAM FILES\\vellora\\Vellora.dat");
    ASSERT_TRUE(found);
    EXPECT_EQ(found.path.host, created.path.host);
    // The answer carries the spelling on disk, not the one in the question.
    EXPECT_EQ(found.path.windows, "C:\\Program Files\\Vellora\\VELLORA.DAT");
}

// Folders whose entries are looked up by name without regard to case, changed behind the
// lookups' back as other processes, the world tool and tests change them: on the host tree.
class FolderEntries : public Paths {
protected:
    void SetUp() override {
        Paths::SetUp();
        m_folder = Resolve("C:\\Work\\Entries").path.host;
        std::filesystem::create_directories(m_folder);
    }
    std::optional<std::string> Find(std::string_view name) {
        return FindEntryNoCase(m_folder, name);
    }
    void Make(const std::filesystem::path& file) { std::ofstream(m_folder / file) << "x"; }

    std::filesystem::path m_folder;
};

TEST_F(FolderEntries, CaseVariantsAreFoundAndTheExactNameWins) {
    // Dup.txt and DUP.txt can stand side by side because the host tells case apart, so the lookup
    // needs a rule for choosing between them.
    for (const char* name : {"Report.TXT", "\xc3\x84rger.ini", "readme", "Dup.txt", "DUP.txt"})
        Make(name);
    std::filesystem::create_directory(m_folder / "Sub");
    struct Case {
        const char* name;
        std::optional<std::string> found;
    };
    // An exact match is preferred, so Dup.txt finds itself. dup.TXT equals neither name; "DUP.txt"
    // wins because U (0x55) sorts before u (0x75).
    const Case cases[] = {
        {"report.txt", "Report.TXT"},
        {"Report.TXT", "Report.TXT"},
        {"\xc3\xa4RGER.INI", "\xc3\x84rger.ini"},  // letters beyond ASCII fold too
        {"README", "readme"},
        {"SUB", "Sub"},
        {"Dup.txt", "Dup.txt"},
        {"dup.TXT", "DUP.txt"},  // of two variants, the first byte-wise
        {"report.tx", std::nullopt},
        {"missing", std::nullopt},
    };
    for (int round = 0; round < 2; ++round)  // listing the folder, then from the index
        for (const Case& c : cases)
            EXPECT_EQ(Find(c.name), c.found) << c.name << " round " << round;
    EXPECT_EQ(FindEntryNoCase(m_folder / "readme", "x"), std::nullopt);  // not a folder
    EXPECT_EQ(FindEntryNoCase(m_folder / "none", "x"), std::nullopt);
}

TEST_F(FolderEntries, EveryChangeAfterTheFolderWasIndexedIsSeen) {
    // Lies beside Work, not inside it, so the cases that move Work away leave it in place.
    const std::filesystem::path elsewhere = m_folder.parent_path().parent_path() / "Elsewhere";
    struct Case {
        const char* change;
        std::function<void()> make;
        std::vector<std::pair<std::string, std::optional<std::string>>> expected;
    };
    const Case cases[] = {
        {"create", [&] { Make("New.txt"); }, {{"NEW.TXT", "New.txt"}}},
        {"delete",
         [&] { std::filesystem::remove(m_folder / "Old.txt"); },
         {{"old.txt", std::nullopt}, {"Keep.txt", "Keep.txt"}}},
        {"rename to another case",
         [&] { std::filesystem::rename(m_folder / "Old.txt", m_folder / "OLD.TXT"); },
         {{"old.txt", "OLD.TXT"}, {"Old.txt", "OLD.TXT"}}},
        {"rename over another file",
         [&] { std::filesystem::rename(m_folder / "Old.txt", m_folder / "Keep.txt"); },
         {{"old.txt", std::nullopt}, {"KEEP.TXT", "Keep.txt"}}},
        {"move in and out",
         [&] {
             std::filesystem::rename(m_folder / "Old.txt", elsewhere / "Old.txt");
             // Written outside and then renamed in, so the folder sees a move and no creation.
             std::ofstream(elsewhere / "Came.txt") << "x";
             std::filesystem::rename(elsewhere / "Came.txt", m_folder / "Came.txt");
         },
         {{"OLD.txt", std::nullopt}, {"came.TXT", "Came.txt"}}},
        // Events name a vanished name last: the index must ask the folder, not trust them.
        {"exchange two names",
         [&] {
             // Swaps the two files in one step. Both names exist before and after, so both must
             // still be found.
             ASSERT_EQ(renameat2(AT_FDCWD, (m_folder / "Old.txt").c_str(), AT_FDCWD,
                                 (m_folder / "Keep.txt").c_str(), RENAME_EXCHANGE),
                       0);
         },
         {{"old.txt", "Old.txt"}, {"keep.txt", "Keep.txt"}}},
        {"create and delete at once",
         [&] {
             // All four changes happen with no lookup between them, so their events wait together.
             // Keep.txt ends up replaced by a name that differs only in case.
             Make("Brief.txt");
             std::filesystem::remove(m_folder / "Brief.txt");
             std::filesystem::remove(m_folder / "Keep.txt");
             Make("KEEP.txt");
         },
         {{"brief.txt", std::nullopt}, {"keep.txt", "KEEP.txt"}}},
        {"folder replaced",
         [&] {
             // The path stays the same but the directory is a new one, and a watch on the old
             // directory would not report Other.txt.
             std::filesystem::remove_all(m_folder);
             std::filesystem::create_directory(m_folder);
             Make("Other.txt");
         },
         {{"old.txt", std::nullopt}, {"other.TXT", "Other.txt"}}},
        // The folder's own watch hears nothing when its parent moves.
        {"parent moved away and another put in its place",
         [&] {
             // Work becomes Work-gone, and a new Work with an empty Entries folder takes its
             // place.
             std::filesystem::rename(m_folder.parent_path(), m_folder.parent_path() += "-gone");
             std::filesystem::create_directories(m_folder);
             Make("Fresh.txt");
         },
         {{"old.txt", std::nullopt}, {"FRESH.txt", "Fresh.txt"}}},
        {"parent moved away, changed and moved back",
         [&] {
             std::filesystem::path away = m_folder.parent_path();
             away += "-away";
             std::filesystem::rename(m_folder.parent_path(), away);
             // Old.txt is removed while the folder goes by another path. Afterwards the same
             // folder is back at its old path, so comparing paths alone would not reveal the
             // change.
             std::filesystem::remove(away / m_folder.filename() / "Old.txt");
             std::filesystem::rename(away, m_folder.parent_path());
         },
         {{"old.txt", std::nullopt}, {"keep.txt", "Keep.txt"}}},
    };
    for (const Case& c : cases) {
        // The cases leave the folder in different states, so each starts again with just Old.txt
        // and Keep.txt.
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        std::filesystem::create_directories(elsewhere);
        Make("Old.txt");
        Make("Keep.txt");
        // These two lookups fill the index before the change. The miss matters too: the first case
        // creates New.txt, so an absent name must not be remembered as absent for good.
        ASSERT_EQ(Find("OLD.TXT"), "Old.txt") << c.change;
        ASSERT_EQ(Find("new.txt"), std::nullopt) << c.change;
        c.make();
        for (const auto& [name, found] : c.expected)
            EXPECT_EQ(Find(name), found) << c.change << ": " << name;
    }
}

TEST_F(FolderEntries, MoreChangesThanTheKernelQueuesAreAllSeen) {
    // Past the queue's limit the index must notice what it lost and list the folder again.
    int queued = 16384;
    // Reads the limit in force on this machine; if the file is missing or unreadable, 16384 is
    // assumed.
    if (FILE* limit = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
        if (std::fscanf(limit, "%d", &queued) != 1)
            queued = 16384;
        std::fclose(limit);
    }
    // With a limit of 16384 this makes 16484 files. The cap keeps a machine with a very large
    // queue from creating files without end.
    const int count = std::min(queued, 30000) + 100;
    // Has to come before the files are made, so that the folder is already indexed when the events
    // start.
    ASSERT_EQ(Find("File0.txt"), std::nullopt);
    // No lookup happens inside the loop, so nothing drains the queue while it fills.
    for (int i = 0; i < count; ++i)
        Make("File" + std::to_string(i) + ".txt");
    // A sample is enough, and the odd step makes it take in even and odd numbers alike.
    for (int i = 0; i < count; i += 97)
        EXPECT_EQ(Find("FILE" + std::to_string(i) + ".TXT"), "File" + std::to_string(i) + ".txt");
    // Removes the even numbers, which leaves File1, File3 and so on.
    for (int i = 0; i < count; i += 2)
        std::filesystem::remove(m_folder / ("File" + std::to_string(i) + ".txt"));
    // The step is odd, so removed and remaining files take turns: 0 is gone, 89 is there, 178 is
    // gone.
    for (int i = 0; i < count; i += 89) {
        std::optional<std::string> expected;
        if (i % 2)
            expected = "File" + std::to_string(i) + ".txt";
        EXPECT_EQ(Find("file" + std::to_string(i) + ".txt"), expected) << i;
    }
    // Numbers run from 0 to count - 1, so this name never existed.
    EXPECT_EQ(Find("file" + std::to_string(count) + ".txt"), std::nullopt);
}

TEST_F(FolderEntries, AForkedChildLeavesItsParentsIndexAlone) {
    ASSERT_EQ(Find("pending.txt"), std::nullopt);
    Make("Pending.txt");  // its event waits for the next lookup
    // A forked child gets a copy of the index but shares the parent's open inotify descriptor, and
    // an event read by either process is gone for the other.
    pid_t child = fork();
    if (child == 0) {
        // The child's lookup must be answered without taking the parent's waiting events.
        _exit(FindEntryNoCase(m_folder, "PENDING.TXT") == "Pending.txt" ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    // Waiting first ensures that the child's lookup is over before the parent does its own, which
    // would otherwise prove nothing.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Find("pending.TXT"), "Pending.txt");
    std::filesystem::remove(m_folder / "Pending.txt");
    EXPECT_EQ(Find("pending.TXT"), std::nullopt);
}

TEST_F(Paths, UncPathsReachTheSharesFolderOnItsMachine) {
    auto viaShare = Resolve("\\\\exsrv1\\add-ins\\VLADMIN");
    ASSERT_TRUE(viaShare);
    // Machine and share come back in their stored spelling, although the question was in lower
    // case.
    EXPECT_EQ(viaShare.path.machine, "EXSRV1");
    EXPECT_EQ(viaShare.path.windows, "\\\\EXSRV1\\ADD-INS\\VLADMIN");
    EXPECT_EQ(viaShare.path.local, "C:\\exchsrvr\\ADD-INS\\VLADMIN");
    auto local = Resolve("C:\\exchsrvr\\ADD-INS\\VLADMIN", "EXSRV1");
    ASSERT_TRUE(local);
    // The share and the drive path on its own machine must lead to one host file, or the two views
    // would drift apart.
    EXPECT_EQ(viaShare.path.host, local.path.host);
}

TEST_F(Paths, NetworkFailuresHaveTheirCodes) {
    struct Case {
        const char* path;
        std::uint32_t error;
    };
    // The code tells how far the path got: an unknown machine gives 53, a known machine without
    // that share 67, a drive the machine lacks 3, and a character not allowed in a name 123.
    const Case cases[] = {
        {"\\\\NOSUCH\\ADD-INS\\x", 53},
        {"\\\\EXSRV1\\NOSHARE\\x", 67},
        {"D:\\nothing", 3},
        {"C:\\bad|name", 123},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Resolve(c.path).error, c.error) << c.path;
}

TEST_F(Paths, AnUnreachableMachineIsAFaultRuleAway) {
    // The rule's code comes back as the error of the path, so the caller sees the same 53 as for a
    // machine that does not exist.
    world().Write([](Db& db) {
        FaultRule rule;
        rule.machine = "EXSRV1";
        rule.operation = "Reach";
        rule.code = 53;
        AddFaultRule(db, rule);
    });
    EXPECT_EQ(Resolve("\\\\EXSRV1\\ADD-INS\\x").error, 53u);
    EXPECT_TRUE(Resolve("C:\\x", "EXSRV1"));  // the machine itself still sees its disk
}

TEST_F(Paths, CombinesRelativePathsWithTheFolder) {
    // Exactly one backslash joins the parts, whether or not the folder ends in one. A leading
    // backslash restarts at the root of the folder's drive or share, which is why \top lands
    // directly under ADD-INS, and a full path replaces the folder altogether.
    EXPECT_EQ(CombineWindowsPath("C:\\WINNT", "system32\\x.dll"), "C:\\WINNT\\system32\\x.dll");
    EXPECT_EQ(CombineWindowsPath("C:\\WINNT\\", "x"), "C:\\WINNT\\x");
    EXPECT_EQ(CombineWindowsPath("\\\\EXSRV1\\ADD-INS\\VLADMIN", "\\top"),
              "\\\\EXSRV1\\ADD-INS\\top");
    EXPECT_EQ(CombineWindowsPath("C:\\WINNT", "D:\\other"), "D:\\other");
}

TEST_F(Paths, HostLocationsMapBackToTheirMachinesPath) {
    auto resolved = Resolve("C:\\WINNT\\system32");
    ASSERT_TRUE(resolved);
    // The host path alone must be enough to tell both the machine and the path on it.
    auto back = WindowsPathOfHost(resolved.path.host);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->first, "WKS1");
    EXPECT_EQ(back->second, "C:\\WINNT\\system32");
}

}  // namespace
}  // namespace vl::world
