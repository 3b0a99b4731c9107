/*
 * Checks how the private profile calls read, change and create INI files, both through the values
 * they return and through the exact bytes they leave. The fixture builds a world with a server and
 * a workstation and makes the folder of one shared INI file that most tests use. A test puts raw
 * contents there or writes keys, then reads back by the profile calls or compares the whole file.
 * Later tests add fault rules to make the server or the disk fail, and the last one lets threads
 * and processes write to the same file at once.
 */
#include "win32/profile.h"

#include "win32/errors.h"
#include "win32/files.h"
#include "win32/last_error.h"

#include "world/builder.h"
#include "world/faults.h"
#include "world/paths.h"
#include "world/programs.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

namespace {

using vl::world::World;

// Gives each test a new world in which the INI file does not exist yet; its helpers default to
// that file.
class Profile : public ::testing::Test {
protected:
    // A share path, so the calls made from WKS1 go to the server's disk.
    static constexpr const char* kFile = "\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\English.ini";

    void SetUp() override {
        m_world.emplace();
        m_world->Builder()
            .Site("East")
            .Server("EXSRV1", "East")
            .Workstation("WKS1")
            .Account({"jdoe", "secret", "John Doe"})
            .DefaultMachine("WKS1")
            .DefaultAccount("WKS1", "ACME\\jdoe");
        // CreateDirectory makes one level at a time, so the parent has to come first.
        ASSERT_TRUE(CreateDirectory("\\\\EXSRV1\\ADD-INS\\VLADMIN", nullptr));
        ASSERT_TRUE(CreateDirectory("\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386", nullptr));
    }
    void TearDown() override { m_world.reset(); }

    // Stores the bytes as given, without the profile calls, so a test controls line ends, blanks
    // and byte order marks exactly.
    static void Put(std::string_view contents, const char* file = kFile) {
        ASSERT_EQ(vl::win32::WriteWorldFile(file, contents), 0u);
    }
    // Gives the raw bytes, which shows line ends and leftover lines that reading single values
    // would hide.
    static std::string Contents(const char* file = kFile) {
        std::string contents;
        EXPECT_EQ(vl::win32::ReadWorldFile(file, contents), 0u);
        return contents;
    }
    // The value as a 1024-character buffer receives it.
    static std::string Read(const char* section, const char* key, const char* fallback = "",
                            const char* file = kFile) {
        char buffer[1024];
        DWORD length = GetPrivateProfileString(section, key, fallback, buffer, sizeof buffer, file);
        // The length returned leaves out the closing zero, and this holds for values that were cut
        // as well.
        EXPECT_EQ(length, std::strlen(buffer));
        return std::string(buffer, length);
    }
    static std::string List(const char* section, DWORD size = 1024, DWORD* length = nullptr) {
        // Filled with x so that a closing zero the call failed to write would show up in the
        // comparison.
        std::vector<char> buffer(size, 'x');
        DWORD got = GetPrivateProfileString(section, nullptr, "", buffer.data(), size, kFile);
        if (length)
            *length = got;
        // Takes one character more than the returned length, to include the second closing zero,
        // but never more than the buffer holds.
        return std::string(buffer.data(), std::min<DWORD>(got + 1, size));
    }
    static void Write(const char* section, const char* key, const char* value,
                      const char* file = kFile) {
        EXPECT_TRUE(WritePrivateProfileString(section, key, value, file));
    }
    // Makes a named operation fail with a given code until the rules are cleared or the world
    // ends. A machine narrows the rule to that machine.
    static void AddFault(std::string operation, std::uint32_t code,
                         std::optional<std::string> machine = std::nullopt) {
        World::Current().Write([&](vl::world::Db& db) {
            vl::world::FaultRule rule;
            rule.operation = std::move(operation);
            rule.code = code;
            rule.machine = std::move(machine);
            vl::world::AddFaultRule(db, rule);
        });
    }

    std::optional<vl::world::TemporaryWorld> m_world;
};

TEST_F(Profile, SectionsAndKeysAreFoundWithoutRegardToCaseAndKeepTheirCase) {
    Put("[Form]\r\nSendButton=Send it\r\n[REPLY MESSAGE]\r\nHeading=Dear %s,\r\n");
    EXPECT_EQ(Read("FORM", "sendbutton"), "Send it");
    EXPECT_EQ(Read("reply message", "HEADING"), "Dear %s,");
    Write("FORM", "SENDBUTTON", "Send");
    Write("form", "NewKey", "x");
    // The replaced value stands under the old spelling SendButton, and NewKey joins the existing
    // [Form] instead of starting a section called [form].
    EXPECT_EQ(Contents(),
              "[Form]\r\nSendButton=Send\r\nNewKey=x\r\n[REPLY MESSAGE]\r\nHeading=Dear %s,\r\n");
}

TEST_F(Profile, ValuesLoseSurroundingBlanksAndOnePairOfMatchingQuotes) {
    // Blanks around the value go first and then one pair of equal quotes, so blanks inside the
    // quotes survive. Quotes that do not match, or a single one, stay. For ""twice"" only the
    // outer pair goes, leaving "twice". An empty value is returned as such and not replaced by the
    // default.
    struct Case {
        const char* line;
        const char* value;
    };
    const Case cases[] = {
        {"Key=plain", "plain"},
        {"  Key  =  spaced out \t", "spaced out"},
        {"Key=\"Custom 1\"", "Custom 1"},
        {"Key='single'", "single"},
        {"Key=\" inner blanks \"", " inner blanks "},
        {"Key=\"mixed'", "\"mixed'"},
        {"Key=\"\"", ""},
        {"Key=\"", "\""},
        {"Key=a \"b\"", "a \"b\""},
        {"Key=\"\"twice\"\"", "\"twice\""},
        {"Key=", ""},
    };
    for (const Case& c : cases) {
        Put(std::string("[S]\r\n") + c.line + "\r\n");
        EXPECT_EQ(Read("S", "key", "default"), c.value) << c.line;
    }
}

TEST_F(Profile, AValueIsCutToTheBufferLessOne) {
    std::string mask(1500, 'm');
    Write("Title", "Mask", mask.c_str());
    // The buffer has 1024 characters and one is for the closing zero, so 1023 of the 1500 arrive.
    EXPECT_EQ(Read("Title", "Mask"), mask.substr(0, 1023));
    // The longest value that fits is then written and must come back uncut.
    Write("Title", "Mask", mask.substr(0, 1023).c_str());
    EXPECT_EQ(Read("Title", "Mask"), mask.substr(0, 1023));

    char small[5];
    EXPECT_EQ(GetPrivateProfileString("Title", "Mask", "", small, sizeof small, kFile), 4u);
    EXPECT_STREQ(small, "mmmm");
    // The default is cut by the same rule: "defaults" in a buffer of 5 gives "defa" and a length
    // of 4.
    EXPECT_EQ(GetPrivateProfileString("Title", "Missing", "defaults", small, sizeof small, kFile),
              4u);
    EXPECT_STREQ(small, "defa");
}

TEST_F(Profile, AMissingKeySectionOrFileGivesTheDefault) {
    Put("[FORM]\r\nSendButton=\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* fallback;
        const char* file;
        const char* value;
    };
    const char* missing = "\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\GERMAN.INI";
    // The last error is the same for a missing key, section or file, so it cannot tell them apart.
    // A null default counts as an empty one, and blanks at the end of a default are dropped.
    const Case cases[] = {
        {"FORM", "OKButton", "OK", kFile, "OK"},
        {"Other", "SendButton", "Send", kFile, "Send"},
        {"FORM", "SendButton", "Send", missing, "Send"},
        {"FORM", "OKButton", nullptr, kFile, ""},
        {"FORM", "OKButton", "trailing  \t ", kFile, "trailing"},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so that the code checked afterwards comes from this read.
        SetLastError(0);
        EXPECT_EQ(Read(c.section, c.key, c.fallback, c.file), c.value) << c.key;
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << c.key;
    }
    // A key that is present with an empty value is found: the default does not apply.
    EXPECT_EQ(Read("FORM", "SendButton", "Send"), "");
}

TEST_F(Profile, NullSectionListsSectionsAndNullKeyListsKeys) {
    Put("[FORM]\r\nOKButton=OK\r\nCancelButton=Cancel\r\n\r\n[REPLY MESSAGE]\r\nCommit=Done\r\n"
        "[form]\r\nLater=x\r\n");
    DWORD length = 0;
    // Each name ends in a zero and one more zero ends the list. FORM and REPLY MESSAGE take 5 + 14
    // = 19 characters, which is the length returned; the twentieth is the final zero. The second
    // section, [form], differs only in case and is not listed again.
    EXPECT_EQ(List(nullptr, 1024, &length), std::string("FORM\0REPLY MESSAGE\0\0", 20));
    EXPECT_EQ(length, 19u);
    char buffer[1024];
    length = GetPrivateProfileString("form", nullptr, "", buffer, sizeof buffer, kFile);
    // The key Later is absent: only the first of two sections with the same name is read.
    EXPECT_EQ(std::string(buffer, length + 1), std::string("OKButton\0CancelButton\0\0", 23));

    // A list that does not fit is cut and still ends in two zeros.
    std::vector<char> small(8, 'x');
    // With 8 characters two are kept for the zeros, so 6 remain and OKButton is cut to OKButt.
    EXPECT_EQ(GetPrivateProfileString("FORM", nullptr, "", small.data(), 8, kFile), 6u);
    EXPECT_EQ(std::string(small.data(), 8), std::string("OKButt\0\0", 8));
    // No file: an empty list.
    EXPECT_EQ(
        GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, "C:\\Missing.ini"),
        0u);
    // The buffer still held the key list from before, so the two zeros prove that the call wrote
    // an empty list.
    EXPECT_EQ(std::string(buffer, 2), std::string("\0\0", 2));
}

TEST_F(Profile, ANullValueDeletesTheKeyAndANullKeyTheWholeSection) {
    Put("; rules\r\n[Title]\r\nType=2\r\nMask=\r\nItem1=Sales\r\nItem2=Support\r\n; kept?\r\n"
        "[City]\r\nType=0\r\n");
    EXPECT_TRUE(WritePrivateProfileString("TITLE", "item2", nullptr, kFile));
    EXPECT_EQ(Read("Title", "Item2", "gone"), "gone");
    EXPECT_EQ(Read("Title", "Item1"), "Sales");
    EXPECT_TRUE(WritePrivateProfileString("title", nullptr, nullptr, kFile));
    // The section goes from its header up to the next one, including the comment line inside it.
    // The comment above the header belongs to no section and stays.
    EXPECT_EQ(Contents(), "; rules\r\n[City]\r\nType=0\r\n");
    // Deleting what is not there changes nothing and makes no file.
    EXPECT_TRUE(WritePrivateProfileString("Title", nullptr, nullptr, kFile));
    EXPECT_TRUE(WritePrivateProfileString("S", nullptr, nullptr, "C:\\New.ini"));
    EXPECT_EQ(GetFileAttributes("C:\\New.ini"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Profile, NewKeysGoAtTheEndOfTheirSectionAndNewSectionsAtTheEndOfTheFile) {
    // The file starts with bare line feeds; after the writes each line ends in a carriage return
    // and a line feed.
    Put("[FORM]\nOKButton=OK\n\n[REPLY MESSAGE]\nCommit=Done\n");
    Write("FORM", "CancelButton", "Cancel");
    Write("REPLY MESSAGE", "CommitError", "Failed");
    Write("Title", "Type", "2");
    Write("Title", "Mask", "");
    // CancelButton goes before the blank line that separates the sections, not after it, so the
    // spacing of the file is kept.
    EXPECT_EQ(Contents(),
              "[FORM]\r\nOKButton=OK\r\nCancelButton=Cancel\r\n\r\n"
              "[REPLY MESSAGE]\r\nCommit=Done\r\nCommitError=Failed\r\n"
              "[Title]\r\nType=2\r\nMask=\r\n");
    EXPECT_EQ(Read("Title", "Mask", "none"), "");
}

// A file saved with a byte order mark keeps it, so that a write changes only its line: a line
// that starts with a second mark stays a line of its own and never turns into a section.
TEST_F(Profile, AByteOrderMarkStaysAtTheStartOfAFileThatIsWritten) {
    Put("\xEF\xBB\xBF[Reply]\r\nCommit=Done\r\n");
    Write("Reply", "Commit", "Changed");
    EXPECT_EQ(Contents(), "\xEF\xBB\xBF[Reply]\r\nCommit=Changed\r\n");
    EXPECT_EQ(Read("Reply", "Commit"), "Changed");

    // Only the first mark belongs to the file. The second makes the first line something other
    // than a header, so the key must go under the [A] on the second line.
    Put("\xEF\xBB\xBF\xEF\xBB\xBF[A]\r\n[A]\r\n");
    Write("A", "k", "v");
    EXPECT_EQ(Contents(), "\xEF\xBB\xBF\xEF\xBB\xBF[A]\r\n[A]\r\nk=v\r\n");
    EXPECT_EQ(Read("A", "k"), "v");
}

TEST_F(Profile, TheFileIsMadeOnTheFirstWriteInTheWindowsFolderWhenNamedWithoutOne) {
    Write("Custom 1", "User1", "jdoe@acme.com", "UserLists.INI");
    std::string contents;
    // The name came without a folder, so the file is looked for in C:\WINNT, and its case does not
    // matter.
    EXPECT_EQ(vl::win32::ReadWorldFile("C:\\WINNT\\USERLISTS.INI", contents), 0u);
    EXPECT_EQ(contents, "[Custom 1]\r\nUser1=jdoe@acme.com\r\n");
    EXPECT_EQ(Read("custom 1", "user1", "", "userlists.ini"), "jdoe@acme.com");

    // A write makes a missing file but not a missing folder.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", "C:\\Missing\\x.ini"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(WritePrivateProfileString(nullptr, "k", "v", kFile));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Profile, AValueEndsAtALineBreak) {
    // Everything from the first line break on is dropped, so a value cannot add keys or sections
    // of its own.
    Write("S", "k", "first\r\n[Injected]\r\nx=y");
    EXPECT_EQ(Contents(), "[S]\r\nk=first\r\n");
}

TEST_F(Profile, IntegersTakeTheSignAndLeadingDigits) {
    // Reading stops at the first character that is not a digit: 12abc gives 12 and 0x1A gives 0.
    // Without any digit the default 99 applies, also for an empty value. Numbers wrap at 32 bits,
    // so 4294967297, which is 2^32 + 1, gives 1, and -5 comes back as its unsigned equivalent.
    struct Case {
        const char* value;
        UINT number;
    };
    const Case cases[] = {
        {"2", 2},          {"-5", static_cast<UINT>(-5)},
        {"+7", 7},         {"12abc", 12},
        {"007", 7},        {"\"3\"", 3},
        {"4294967297", 1}, {"abc", 99},
        {"-", 99},         {"0x1A", 0},
        {"", 99},
    };
    for (const Case& c : cases) {
        Put(std::string("[Title]\r\nType=") + c.value + "\r\n");
        EXPECT_EQ(GetPrivateProfileInt("TITLE", "type", 99, kFile), c.number) << c.value;
    }
    EXPECT_EQ(GetPrivateProfileInt("Title", "Missing", 0, kFile), 0u);
    EXPECT_EQ(GetPrivateProfileInt("Title", "Type", -1, "C:\\Missing.ini"), static_cast<UINT>(-1));
}

TEST_F(Profile, AnUnreachableServerReadsAsDefaultsAndRefusesWrites) {
    // The key is stored while the server can still be reached, so the fallback read below is due
    // to the fault and not to a missing key.
    Write("FORM", "OKButton", "OK");
    AddFault("Reach", ERROR_BAD_NETPATH, "EXSRV1");
    // A read has no failure result of its own: it gives the default, and only the last error tells
    // that the server was out of reach.
    EXPECT_EQ(Read("FORM", "OKButton", "fallback"), "fallback");
    EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
    EXPECT_FALSE(WritePrivateProfileString("FORM", "OKButton", "Yes", kFile));
    EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
}

TEST_F(Profile, AReadOnlyFileRefusesWrites) {
    Write("FORM", "OKButton", "OK");
    ASSERT_TRUE(SetFileAttributes(kFile, FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(WritePrivateProfileString("FORM", "OKButton", "Yes", kFile));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The attribute stops writes only, and the refused write has not changed the value.
    EXPECT_EQ(Read("FORM", "OKButton"), "OK");
}

TEST_F(Profile, AFailedWriteLeavesTheWholeOldFileAndNoLeftovers) {
    std::string before = "[FORM]\r\nOKButton=OK\r\nCancelButton=Cancel\r\n";
    Put(before);
    AddFault("WriteFile", ERROR_DISK_FULL);
    EXPECT_FALSE(WritePrivateProfileString("FORM", "OKButton", "Yes", kFile));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    // The rule is lifted before the checks, so that they run without the fault.
    World::Current().Write([](vl::world::Db& db) { vl::world::ClearFaultRules(db); });
    EXPECT_EQ(Contents(), before);
    WIN32_FIND_DATA data;
    // Lists the folder by its Windows names first; the host directory is counted afterwards, which
    // would also reveal a temporary file that the Windows listing leaves out.
    HANDLE search = FindFirstFile("\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\*", &data);
    std::vector<std::string> names;
    do
        names.push_back(data.cFileName);
    while (FindNextFile(search, &data));
    FindClose(search);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "English.ini"}));
    auto host = World::Current().Read([](vl::world::Db& db) {
        return vl::world::HostPathOnMachine(db, "EXSRV1", "C:\\exchsrvr\\ADD-INS\\VLADMIN\\i386");
    });
    ASSERT_TRUE(host);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(*host),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(Profile, ConcurrentWritersOfProcessesAndThreadsLoseNothing) {
    // Four writers with 40 keys each make 160 writes to one section. Each write changes the shared
    // file, so writers that did not take turns would overwrite each other's keys.
    constexpr int kKeys = 40;
    auto helper = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "files_helper";
    std::vector<int> pids;
    for (const char* prefix : {"ProcessA", "ProcessB"}) {
        vl::world::SpawnRequest request;
        request.hostProgram = helper;
        request.program = "C:\\TOOLS\\HELPER.EXE";
        request.arguments = {"ini", kFile, "Custom 1", prefix, std::to_string(kKeys)};
        request.machine = "WKS1";
        request.account = "ACME\\jdoe";
        pids.push_back(vl::world::SpawnProgram(request).pid);
    }
    std::vector<std::thread> threads;
    // The prefix is a string captured by copy, since the loop variable is gone before the thread
    // finishes.
    for (std::string prefix : {"ThreadA", "ThreadB"})
        threads.emplace_back([prefix] {
            for (int i = 1; i <= kKeys; ++i) {
                std::string key = prefix + std::to_string(i);
                EXPECT_TRUE(WritePrivateProfileString("Custom 1", key.c_str(),
                                                      std::to_string(i).c_str(), kFile));
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (int pid : pids) {
        // A starting value of -1 does not count as a normal exit, so a failed waitpid fails the
        // check too.
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Read only after all threads and processes have ended. The numbers start at 1 and the default
    // is 0, so a lost key cannot look like a stored one.
    for (const char* prefix : {"ProcessA", "ProcessB", "ThreadA", "ThreadB"})
        for (int i = 1; i <= kKeys; ++i) {
            std::string key = prefix + std::to_string(i);
            EXPECT_EQ(GetPrivateProfileInt("Custom 1", key.c_str(), 0, kFile), static_cast<UINT>(i))
                << key;
        }
}

}  // namespace
