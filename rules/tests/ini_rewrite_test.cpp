// Writing the rule files as a whole: a write that fails on the way must say so and leave the
// file exactly as it was, with no copy left beside it.
#include "rules/property_rules.h"
#include "rules/property_user_lists.h"

#include "rules_world.h"

#include "win32/errors.h"
#include "win32/files.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using vl::rules::testing::kProductFolder;
using vl::world::FaultWhen;

// One of the two tables, filled so that its write touches many keys, and how it writes.
struct Writer {
    const char* name;
    const char* fileName;
    // Returns what WriteIni returned, so the tests can treat both tables alike.
    std::function<bool(const char* server)> write;
};

// GoogleTest finds this overload through the argument's type and shows the name in its messages
// instead of the raw bytes.
void PrintTo(const Writer& writer, std::ostream* out) {
    *out << writer.name;
}

bool WriteRules(const char* server) {
    CPropertyRules rules;
    CStringList items;
    vl::rules::testing::Fill(items, {"Sales", "Support", "Service"});
    // The remainder runs through the input types 0 to 4, giving each of them six of the thirty
    // slots.
    for (int slot = 0; slot < 30; ++slot)
        rules.SetRule(slot, slot % 5, items, "###");
    return rules.WriteIni(server, "ENGLISH", false);
}

bool WriteUserLists(const char* server) {
    CPropertyUserLists lists;
    CStringList users;
    vl::rules::testing::Fill(users, {"/o=Acme/cn=ann", "/o=Acme/cn=bob"});
    for (int slot = 0; slot < 30; ++slot)
        lists.SetList(slot, users);
    return lists.WriteIni(server, false);
}

class FailedWrites : public vl::rules::testing::RulesWorld,
                     public ::testing::WithParamInterface<Writer> {};

TEST_P(FailedWrites, ReportFalseAndLeaveTheOldFileAsItWas) {
    const std::string target = InProductFolder(GetParam().fileName);
    // The FORM section belongs to neither table and has to survive a successful write; the Title
    // section gives the rewrite older content to deal with.
    const std::string old = "[FORM]\r\nCaption=Request\r\n[Title]\r\nType=4\r\nItem1=Old\r\n";
    // The wildcard ties a fault to paths ending in the target's name, so that calls on a working
    // copy under another name are not hit.
    const std::string match = std::string("*") + GetParam().fileName;
    struct Case {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"a write part-way through fails",
         [] { AddFault("WriteFile", ERROR_DISK_FULL, std::nullopt, FaultWhen::Nth, 25); }},
        {"the file cannot be replaced", [&] { AddFault("WriteFile", ERROR_ACCESS_DENIED, match); }},
        {"the copy onto the file fails",
         [&] { AddFault("CopyFile", ERROR_SHARING_VIOLATION, match); }},
        {"the working copy cannot be made", [] { AddFault("CopyFile", ERROR_DISK_FULL); }},
        {"the server cannot be reached",
         [] {
             AddFault("Reach", ERROR_BAD_NETPATH, std::nullopt, FaultWhen::Always, 1, "EXSRV1");
         }},
        {"the file is read-only",
         [&] { ASSERT_TRUE(SetFileAttributes(target.c_str(), FILE_ATTRIBUTE_READONLY)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the old content again, because the case before it ended with a
        // write that succeeded.
        PutFile(target, old);
        c.arrange();
        EXPECT_FALSE(GetParam().write("EXSRV1"));
        // Faults are cleared before the checks, so that reading the file and listing the folder
        // are not disturbed by them.
        ClearFaults();
        EXPECT_EQ(FileBytes(target), old);
        // The target as the sole entry shows that no working copy was left behind.
        EXPECT_EQ(FilesIn(kProductFolder), std::vector<std::string>{GetParam().fileName});

        // Once the fault is gone the same write goes through.
        ASSERT_TRUE(SetFileAttributes(target.c_str(), FILE_ATTRIBUTE_NORMAL));
        EXPECT_TRUE(GetParam().write("EXSRV1"));
        EXPECT_NE(FileBytes(target), old);
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // file still begins with the FORM section.
        EXPECT_EQ(FileBytes(target).rfind("[FORM]\r\nCaption=Request\r\n", 0), 0u);
        EXPECT_EQ(FilesIn(kProductFolder), std::vector<std::string>{GetParam().fileName});
    }
}

TEST_P(FailedWrites, AWriteIntoAMissingFolderFailsAndCreatesNothing) {
    EXPECT_FALSE(GetParam().write("NOSUCHSERVER"));
    // RemoveDirectory succeeds only on an empty folder, so this also shows that nothing was there
    // before the second write, which then has no folder to go to.
    ASSERT_TRUE(RemoveDirectory("\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386"));
    EXPECT_FALSE(GetParam().write("EXSRV1"));
    EXPECT_TRUE(FilesIn("\\\\EXSRV1\\ADD-INS\\VLADMIN\\").empty());
}

TEST_P(FailedWrites, TheFirstWriteCreatesTheFile) {
    EXPECT_TRUE(GetParam().write("EXSRV1"));
    EXPECT_EQ(FilesIn(kProductFolder), std::vector<std::string>{GetParam().fileName});
}

// The last argument names the instances, so a test ends in /Rules or /UserLists instead of a
// number.
INSTANTIATE_TEST_SUITE_P(RuleFiles, FailedWrites,
                         ::testing::Values(Writer{"Rules", "ENGLISH.INI", WriteRules},
                                           Writer{"UserLists", "UserLists.INI", WriteUserLists}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
