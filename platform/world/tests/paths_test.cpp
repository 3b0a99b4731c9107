#include "world/faults.h"
#include "world/machines.h"
#include "world/paths.h"
#include "world_fixture.h"

#include <fstream>

namespace vl::world {
namespace {

class Paths : public testing::WorldTest {
protected:
    PathResult Resolve(std::string_view path, std::string_view from = "WKS1") {
        return world().Write([&](Db& db) { return ResolvePath(db, path, from); });
    }
};

TEST_F(Paths, ParsesDriveAndUncPathsAndAppliesDots) {
    struct Case {
        const char* text;
        const char* normalized;
    };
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
    for (const char* bad : {"relative\\path", "\\\\server", "", "1:\\x"})
        EXPECT_FALSE(ParseWindowsPath(bad)) << bad;
}

TEST_F(Paths, ExistingComponentsMatchWithoutRegardToCase) {
    auto created = Resolve("C:\\Program Files\\Vellora\\VELLORA.DAT");
    ASSERT_TRUE(created);
    std::filesystem::create_directories(created.path.host.parent_path());
    std::ofstream(created.path.host) << "East";

    auto found = Resolve("c:\\PROGRAM FILES\\vellora\\Vellora.dat");
    ASSERT_TRUE(found);
    EXPECT_EQ(found.path.host, created.path.host);
    EXPECT_EQ(found.path.windows, "C:\\Program Files\\Vellora\\VELLORA.DAT");
}

TEST_F(Paths, UncPathsReachTheSharesFolderOnItsMachine) {
    auto viaShare = Resolve("\\\\exsrv1\\add-ins\\VLADMIN");
    ASSERT_TRUE(viaShare);
    EXPECT_EQ(viaShare.path.machine, "EXSRV1");
    EXPECT_EQ(viaShare.path.windows, "\\\\EXSRV1\\ADD-INS\\VLADMIN");
    EXPECT_EQ(viaShare.path.local, "C:\\exchsrvr\\ADD-INS\\VLADMIN");
    auto local = Resolve("C:\\exchsrvr\\ADD-INS\\VLADMIN", "EXSRV1");
    ASSERT_TRUE(local);
    EXPECT_EQ(viaShare.path.host, local.path.host);
}

TEST_F(Paths, NetworkFailuresHaveTheirCodes) {
    struct Case {
        const char* path;
        std::uint32_t error;
    };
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
    EXPECT_EQ(CombineWindowsPath("C:\\WINNT", "system32\\x.dll"), "C:\\WINNT\\system32\\x.dll");
    EXPECT_EQ(CombineWindowsPath("C:\\WINNT\\", "x"), "C:\\WINNT\\x");
    EXPECT_EQ(CombineWindowsPath("\\\\EXSRV1\\ADD-INS\\VLADMIN", "\\top"),
              "\\\\EXSRV1\\ADD-INS\\top");
    EXPECT_EQ(CombineWindowsPath("C:\\WINNT", "D:\\other"), "D:\\other");
}

TEST_F(Paths, HostLocationsMapBackToTheirMachinesPath) {
    auto resolved = Resolve("C:\\WINNT\\system32");
    ASSERT_TRUE(resolved);
    auto back = WindowsPathOfHost(resolved.path.host);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->first, "WKS1");
    EXPECT_EQ(back->second, "C:\\WINNT\\system32");
}

}  // namespace
}  // namespace vl::world
