/*
 * Checks the registry calls against a temporary world with two servers, a workstation and two
 * accounts, built afresh for each Registry test so that nothing written in one reaches the next.
 * The tests reach keys mainly through helpers that return a self-closing Key, and compare the
 * returned codes, sizes and bytes with exact values. ScopedIdentity switches the machine and
 * account for a block, and fault rules make chosen calls fail. Some results are checked by a
 * second route: the vl::win32 functions that take a machine name and a path, or a separate program
 * started in the same world.
 */
#include "win32/registry.h"

#include "win32/errors.h"
#include "world/builder.h"
#include "world/faults.h"
#include "world/identity.h"
#include "world/programs.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using vl::world::Db;

struct KeyCloser {
    // Closing is itself a check: a handle that was already closed by hand fails the test here. An
    // empty Key holds null, for which unique_ptr does not call this.
    void operator()(HKEY__* key) const { EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS); }
};
using Key = std::unique_ptr<HKEY__, KeyCloser>;

Key Create(HKEY parent, const char* path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one. After a failure the test goes on, and the path shows which key was meant.
    EXPECT_EQ(RegCreateKeyEx(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                             &key, nullptr),
              ERROR_SUCCESS)
        << path;
    return Key(key);
}

Key Open(HKEY parent, const char* path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(parent, path, 0, access, &key), ERROR_SUCCESS) << path;
    return Key(key);
}

// Gives back just the code: a key that opens is closed at once, and a failed open must leave the
// handle null.
LONG OpenStatus(HKEY parent, const char* path) {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyEx(parent, path, 0, KEY_READ, &key);
    if (rc == ERROR_SUCCESS)
        RegCloseKey(key);
    else
        EXPECT_EQ(key, nullptr);
    return rc;
}

LONG SetBytes(HKEY key, const char* name, DWORD type, const std::vector<BYTE>& data) {
    // Stores the bytes as given and adds no terminator, so a test can store a string that lacks
    // one.
    return RegSetValueEx(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

LONG SetString(HKEY key, const char* name, std::string_view text) {
    // RegistryString supplies the terminator, so "abc" is stored as 4 bytes.
    return SetBytes(key, name, REG_SZ, vl::win32::RegistryString(text));
}

LONG SetNumber(HKEY key, const char* name, DWORD number) {
    // The number is stored as its four bytes in memory order, which is low byte first on the
    // machines Windows data is laid out for.
    return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                         sizeof number);
}

// Reads a string the way the product does: into a zeroed buffer one byte larger than it says.
LONG ReadString(HKEY key, const char* name, std::string& text, DWORD bufferSize = 255) {
    // The spare zero byte is not told to the call. With a size of 255 the buffer has 256 bytes, so
    // even a value that fills it without a terminator ends as a C string.
    std::vector<BYTE> buffer(bufferSize + 1, 0);
    DWORD size = bufferSize;
    LONG rc = RegQueryValueEx(key, name, nullptr, nullptr, buffer.data(), &size);
    // Set on failure too, from whatever the buffer then holds, so callers look at the code first.
    text = reinterpret_cast<const char*>(buffer.data());
    return rc;
}

// Folds both outcomes into one string, so a failed comparison shows the reason: a missing value
// gives "error 2".
std::string ReadStringOrCode(HKEY key, const char* name) {
    std::string text;
    LONG rc = ReadString(key, name, text);
    return rc == ERROR_SUCCESS ? text : "error " + std::to_string(rc);
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        // The world lives in an optional so that it can be built here and ended in TearDown, not
        // with the fixture object.
        m_world.emplace();
        m_world->Builder()
            .Site("East")
            .Server("EXSRV1", "East")
            .Server("EXSRV2", "East")
            .Workstation("WKS1")
            .Account({"jdoe", "secret", "John Doe"})
            .Account({"asmith", "secret", "Ann Smith"})
            .DefaultMachine("WKS1")
            .DefaultAccount("WKS1", "ACME\\jdoe");
    }
    // Keys local to a test body are destroyed before this runs, so their closing calls still have
    // a world to work in.
    void TearDown() override { m_world.reset(); }

    // Each rule here names a machine. With nullopt as the match it applies whatever the path is,
    // while a pattern such as *\Parameters\SiteDN narrows it to one value.
    static void AddFault(const char* operation, std::optional<std::string> machine,
                         std::optional<std::string> match, DWORD code) {
        vl::world::FaultRule rule;
        rule.operation = operation;
        rule.machine = std::move(machine);
        rule.match = std::move(match);
        rule.code = code;
        // The rule is stored in the world itself, which is why its call count can be read back
        // later.
        vl::world::World::Current().Write([&](Db& db) { vl::world::AddFaultRule(db, rule); });
    }

    std::optional<vl::world::TemporaryWorld> m_world;
};

TEST_F(Registry, AStringFitsABufferOfItsSizeWithTerminatorAndOneByteLessFailsWithMoreData) {
    struct Case {
        // Counts the terminator, so the text written is one character shorter: 255 bytes are 254
        // characters.
        std::size_t valueBytes;
        DWORD bufferSize;
        LONG expected;
    } cases[] = {
        {255, 255, ERROR_SUCCESS},                           // 254 characters and the terminator
        {256, 255, ERROR_MORE_DATA}, {4, 4, ERROR_SUCCESS},  // "abc" and its terminator
        {5, 4, ERROR_MORE_DATA},     {1, 1, ERROR_SUCCESS},  // the empty string
    };
    Key key = Create(HKEY_LOCAL_MACHINE, "Software\\Kestrane\\Vellora");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valueBytes);
        std::string text(c.valueBytes - 1, 'x');
        // The same value is overwritten in each round, so its size must follow the new text, from
        // 256 bytes down to 4 and up again to 5.
        ASSERT_EQ(SetString(key.get(), "AppDir", text), ERROR_SUCCESS);
        // Exactly as large as the call is told, with no spare zero byte, so the comparison below
        // relies on the stored terminator having been copied.
        std::vector<BYTE> buffer(c.bufferSize, 0);
        DWORD size = c.bufferSize;
        DWORD type = REG_NONE;
        EXPECT_EQ(RegQueryValueEx(key.get(), "AppDir", nullptr, &type, buffer.data(), &size),
                  c.expected);
        // For 256 bytes and a buffer of 255 the call fails but still says 256, which lets a caller
        // allocate and try again.
        EXPECT_EQ(size, c.valueBytes);  // the size read, or the size needed
        EXPECT_EQ(type, REG_SZ);
        if (c.expected == ERROR_SUCCESS) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data())), text);
        }
    }
}

TEST_F(Registry, ANullDataBufferAsksForTheSizeAndType) {
    Key key = Create(HKEY_LOCAL_MACHINE, "Software\\Vellora\\Last Verified");
    ASSERT_EQ(SetBytes(key.get(), "blob", REG_BINARY, std::vector<BYTE>(300, 7)), ERROR_SUCCESS);
    DWORD size = 0;
    DWORD type = REG_NONE;
    // The size goes in as 0 for a value of 300 bytes and this still succeeds: without a buffer the
    // incoming size is not a limit.
    EXPECT_EQ(RegQueryValueEx(key.get(), "blob", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 300u);
    EXPECT_EQ(type, REG_BINARY);
    // With no outputs at all the call only tells whether the value exists.
    EXPECT_EQ(RegQueryValueEx(key.get(), "blob", nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    BYTE data[4];
    // A buffer without a size is refused, since the call could not know that only 4 of the 300
    // bytes fit.
    EXPECT_EQ(RegQueryValueEx(key.get(), "blob", nullptr, nullptr, data, nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, MissingKeysAndValuesFailWithFileNotFound) {
    Key key = Create(HKEY_LOCAL_MACHINE, "Software\\Vellora");
    EXPECT_EQ(OpenStatus(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Exchange\\Client\\Extensions"),
              ERROR_FILE_NOT_FOUND);
    // The path is relative to an open key here, and to a predefined root in the check above; both
    // give the same code.
    EXPECT_EQ(OpenStatus(key.get(), "Last Verified"), ERROR_FILE_NOT_FOUND);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key.get(), "AppDir", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    // A null name means the default value, which a new key does not have until it is set.
    EXPECT_EQ(RegQueryValueEx(key.get(), nullptr, nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValue(key.get(), "Kestrane Vellora"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(key.get(), "Deleted Profiles"), ERROR_FILE_NOT_FOUND);
    // A missing hive of another user is as empty as a missing key.
    vl::world::ScopedIdentity other("WKS1", "ACME\\asmith");
    EXPECT_EQ(OpenStatus(HKEY_CURRENT_USER, "Software"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, CreatingMakesTheMissingParentsAndReportsWhetherTheKeyIsNew) {
    const char* path = "System\\CurrentControlSet\\Services\\KSVELLORA\\Parameters";
    DWORD disposition = 0;
    HKEY key = nullptr;
    // Called directly and not through Create, because the disposition is wanted.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    // This key was made only as a parent of Parameters, and is named in lower case here. It must
    // count as existing all the same.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "system\\currentcontrolset\\services\\ksvellora",
                             0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                             &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
    EXPECT_EQ(OpenStatus(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services"), ERROR_SUCCESS);
    Key created;
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, path, &key), ERROR_SUCCESS);
    // Hands the handle to an owner, so key is free to serve as an output again below.
    created.reset(key);
    EXPECT_EQ(SetString(created.get(), "HomeDSA", "EXSRV1"), ERROR_SUCCESS);
    // A path must not begin with a backslash, even directly under a root.
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "\\Software", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_BAD_PATHNAME);
}

TEST_F(Registry, EnumerationEndsWithNoMoreItems) {
    Key key = Create(HKEY_LOCAL_MACHINE, "Software\\Vellora");
    // The returned Key is dropped at once, which closes the handle; the sub-key itself stays.
    for (const char* name : {"beta", "Alpha", "GAMMA"})
        Create(key.get(), name);
    ASSERT_EQ(SetString(key.get(), "Zulu", "1"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), "alpha", "2"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.get(), "ZULU", "3"), ERROR_SUCCESS);  // keeps its place and case

    std::vector<std::string> keys;
    char name[64];
    DWORD index = 0;
    LONG rc;
    // The caller learns the end from the code alone: indexes 0 to 2 succeed and index 3 stops the
    // loop.
    while ((rc = RegEnumKey(key.get(), index, name, sizeof name)) == ERROR_SUCCESS) {
        keys.push_back(name);
        ++index;
    }
    EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
    // Sub-keys come in alphabetical order without regard to case, not in the order of creation. An
    // order by byte value would put GAMMA before beta.
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "GAMMA"}));
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumKeyEx(key.get(), 3, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    std::vector<std::string> values;
    for (index = 0;; ++index) {
        // The call replaces both sizes with the lengths it found, so they are set anew each round.
        // After "Zulu" the size would be 4, too small for "alpha".
        DWORD nameSize = sizeof name;
        char data[16] = {};
        DWORD dataSize = sizeof data;
        rc = RegEnumValue(key.get(), index, name, &nameSize, nullptr, nullptr,
                          reinterpret_cast<BYTE*>(data), &dataSize);
        if (rc != ERROR_SUCCESS)
            break;
        // The length that comes back leaves out the terminator, although the size passed in must
        // have room for it.
        EXPECT_EQ(nameSize, std::strlen(name));
        values.push_back(std::string(name) + "=" + data);
    }
    EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
    // Values, unlike sub-keys, keep their order of creation. Writing "ZULU" replaced the data of
    // "Zulu" and added no third value.
    EXPECT_EQ(values, (std::vector<std::string>{"Zulu=3", "alpha=2"}));
}

TEST_F(Registry, AnEnumeratedNameThatDoesNotFitWithItsTerminatorFailsWithMoreData) {
    Key key = Create(HKEY_LOCAL_MACHINE, "Software\\Vellora");
    Create(key.get(), "Profiles");  // 8 characters
    ASSERT_EQ(SetString(key.get(), "Language", "x"), ERROR_SUCCESS);
    char name[16];
    // A buffer of 8 bytes holds the 8 letters but not the terminator, so one more byte decides
    // between failure and success.
    EXPECT_EQ(RegEnumKey(key.get(), 0, name, 8), ERROR_MORE_DATA);
    EXPECT_EQ(RegEnumKey(key.get(), 0, name, 9), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Profiles");
    // Goes in as the buffer's size and comes back as the name's length, so it is set again before
    // each call: 9 in, 8 out.
    DWORD length = 8;
    EXPECT_EQ(RegEnumKeyEx(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    length = 9;
    EXPECT_EQ(RegEnumKeyEx(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(length, 8u);
    length = 8;
    EXPECT_EQ(RegEnumValue(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    length = 9;
    // The name "Language" now fits in 9 bytes, so the failure comes from the data: "x" with its
    // terminator needs 2 bytes and there is 1.
    BYTE data[1];
    DWORD dataSize = sizeof data;
    EXPECT_EQ(RegEnumValue(key.get(), 0, name, &length, nullptr, nullptr, data, &dataSize),
              ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, 2u);
}

TEST_F(Registry, AKeyWithSubKeysCannotBeDeletedUntilTheyAreGone) {
    const char* profiles =
        "Software\\Microsoft\\Windows NT\\CurrentVersion\\"
        "Windows Messaging Subsystem\\Profiles";
    Key parent = Create(HKEY_CURRENT_USER, profiles);
    Key profile = Create(parent.get(), "KSVELLORA");
    // This sub-key is what blocks the deletion of KSVELLORA below.
    Create(profile.get(), "0a0d020000000000c000000000000046");
    ASSERT_EQ(SetString(profile.get(), "Value", "x"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(parent.get(), "KSVELLORA"), ERROR_ACCESS_DENIED);
    // The refused deletion must leave the key in place, not half removed.
    EXPECT_EQ(OpenStatus(parent.get(), "KSVELLORA"), ERROR_SUCCESS);
    char name[261];
    // Index 0 suits a loop that deletes as it goes, because the next sub-key moves to the front
    // after each deletion.
    ASSERT_EQ(RegEnumKey(profile.get(), 0, name, sizeof name), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(profile.get(), name), ERROR_SUCCESS);
    EXPECT_EQ(RegEnumKey(profile.get(), 0, name, sizeof name), ERROR_NO_MORE_ITEMS);
    // A remaining value does not block the deletion, only sub-keys do. The handle in profile is
    // still open, and closing it must succeed although its key is gone.
    EXPECT_EQ(RegDeleteKey(parent.get(), "ksvellora"), ERROR_SUCCESS);
    EXPECT_EQ(OpenStatus(parent.get(), "KSVELLORA"), ERROR_FILE_NOT_FOUND);
    // The empty path names the root itself.
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);  // a hive stays
}

TEST_F(Registry, AKeyRefusesWhatItWasNotOpenedFor) {
    // Makes the parent keys too, and gives the enumeration at index 0 something to find in every
    // case.
    Create(HKEY_LOCAL_MACHINE, "Software\\Vellora\\Last Verified\\Existing");
    struct Case {
        REGSAM access;
        // The code expected from each kind of call under the given access. Deleting a value needs
        // the same right as setting one, so both are compared with set.
        LONG query, set, enumerate, createNew, openExisting;
    } cases[] = {
        {KEY_READ, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED,
         ERROR_SUCCESS},
        {KEY_WRITE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_SUCCESS,
         ERROR_SUCCESS},
        {KEY_QUERY_VALUE, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED,
         ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        {KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, ERROR_SUCCESS, ERROR_SUCCESS,
         ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS},
        {KEY_ENUMERATE_SUB_KEYS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_SUCCESS,
         ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        {KEY_ALL_ACCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
    };
    int caseNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.access);
        // A second handle with full access puts the value back each round, because a case that may
        // set values also deletes this one.
        Key full = Open(HKEY_LOCAL_MACHINE, "Software\\Vellora\\Last Verified");
        ASSERT_EQ(SetNumber(full.get(), "user", 1), ERROR_SUCCESS);
        Key key = Open(HKEY_LOCAL_MACHINE, "Software\\Vellora\\Last Verified", c.access);
        DWORD size = 0;
        // Even asking only for the size needs the right to query.
        EXPECT_EQ(RegQueryValueEx(key.get(), "user", nullptr, nullptr, nullptr, &size), c.query);
        EXPECT_EQ(SetNumber(key.get(), "user", 0), c.set);
        EXPECT_EQ(RegDeleteValue(key.get(), "user"), c.set);
        char name[64];
        EXPECT_EQ(RegEnumKey(key.get(), 0, name, sizeof name), c.enumerate);
        DWORD nameSize = sizeof name;
        // Cases that may delete have removed the value by now, so the code can be success or no
        // more items. The check below therefore compares only whether access was denied.
        LONG enumValue =
            RegEnumValue(key.get(), 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(enumValue == ERROR_ACCESS_DENIED, c.query == ERROR_ACCESS_DENIED);
        HKEY sub = nullptr;
        // A new name for each case, New0, New1 and so on, since a name left by an earlier case
        // would be opened and not created.
        std::string fresh = "New" + std::to_string(caseNumber++);
        EXPECT_EQ(RegCreateKeyEx(key.get(), fresh.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &sub,
                                 nullptr),
                  c.createNew);
        if (sub)
            RegCloseKey(sub);
        // Opening an existing key through the create call needs no right to create, so this
        // succeeds even for a parent opened with KEY_READ.
        EXPECT_EQ(
            RegCreateKeyEx(key.get(), "Existing", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr),
            c.openExisting);
        if (sub)
            RegCloseKey(sub);
    }
}

TEST_F(Registry, AConnectedRegistryIsThatMachines) {
    {
        // Inside this block the local machine is EXSRV1. At its end the identity goes back to
        // WKS1, where the same path must be a different key.
        vl::world::ScopedIdentity server("EXSRV1", "ACME\\ExchSvc");
        Key local = Create(HKEY_LOCAL_MACHINE, "Software\\Vellora");
        ASSERT_EQ(SetString(local.get(), "Server", "on EXSRV1"), ERROR_SUCCESS);
    }
    Key mine = Create(HKEY_LOCAL_MACHINE, "Software\\Vellora");
    ASSERT_EQ(SetString(mine.get(), "Server", "on WKS1"), ERROR_SUCCESS);

    // The name is accepted with or without the leading backslashes and in either case.
    for (const char* name : {"EXSRV1", "\\\\exsrv1"}) {
        SCOPED_TRACE(name);
        HKEY root = nullptr;
        ASSERT_EQ(RegConnectRegistry(name, HKEY_LOCAL_MACHINE, &root), ERROR_SUCCESS);
        // The connected root is a handle of its own and is closed like any other key.
        Key remote(root);
        Key key = Open(remote.get(), "SOFTWARE\\VELLORA");
        EXPECT_EQ(ReadStringOrCode(key.get(), "Server"), "on EXSRV1");
    }
    HKEY root = nullptr;
    ASSERT_EQ(RegConnectRegistry("EXSRV2", HKEY_LOCAL_MACHINE, &root), ERROR_SUCCESS);
    Key other(root);
    {
        Key key = Create(other.get(), "System\\CurrentControlSet\\Services\\KSVELLORA\\Parameters");
        ASSERT_EQ(SetString(key.get(), "HomeDSA", "EXSRV2"), ERROR_SUCCESS);
    }
    // The key made through the connection must exist on EXSRV2 and not on the machine that made
    // the call.
    EXPECT_EQ(OpenStatus(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\KSVELLORA"),
              ERROR_FILE_NOT_FOUND);
    // Reads by machine name and full path, without any handle, so the check does not lean on the
    // connection it tests.
    auto written = vl::win32::ReadRegistryValue(
        "EXSRV2", "HKLM\\System\\CurrentControlSet\\Services\\KSVELLORA\\Parameters", "HomeDSA");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->data, vl::win32::RegistryString("EXSRV2"));

    // A null machine name means the local machine, so this must find the text written on WKS1.
    ASSERT_EQ(RegConnectRegistry(nullptr, HKEY_LOCAL_MACHINE, &root), ERROR_SUCCESS);
    Key local(root);
    Key key = Open(local.get(), "Software\\Vellora");
    EXPECT_EQ(ReadStringOrCode(key.get(), "Server"), "on WKS1");
}

TEST_F(Registry, ConnectingFailsForAnUnknownOrUnreachableMachineAndForTheCurrentUser) {
    // Two ways to fail: this rule makes the machine unreachable, the next one fails the connecting
    // call itself. Their different codes show which rule took effect.
    AddFault("Reach", "EXSRV2", std::nullopt, ERROR_BAD_NETPATH);
    AddFault("RegConnectRegistry", "EXSRV1", std::nullopt, RPC_S_SERVER_UNAVAILABLE);
    struct Case {
        const char* machine;
        HKEY root;
        LONG expected;
    } cases[] = {
        {"NOSUCH", HKEY_LOCAL_MACHINE, ERROR_BAD_NETPATH},
        {"\\\\NOSUCH", HKEY_LOCAL_MACHINE, ERROR_BAD_NETPATH},
        {"EXSRV2", HKEY_LOCAL_MACHINE, ERROR_BAD_NETPATH},
        {"EXSRV1", HKEY_LOCAL_MACHINE, static_cast<LONG>(RPC_S_SERVER_UNAVAILABLE)},
        {"WKS1", HKEY_CURRENT_USER, ERROR_INVALID_HANDLE},
        {"WKS1", HKEY_USERS, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        // Starts as a value that is not null, so the check for null proves that a failed call
        // cleared it. The number is never used as a handle.
        HKEY root = reinterpret_cast<HKEY>(1);
        // HKEY_CURRENT_USER depends on who is calling and cannot be connected to, while HKEY_USERS
        // on the same machine can.
        EXPECT_EQ(RegConnectRegistry(c.machine, c.root, &root), c.expected);
        if (c.expected == ERROR_SUCCESS)
            RegCloseKey(root);
        else
            EXPECT_EQ(root, nullptr);
    }
}

TEST_F(Registry, EachAccountHasItsOwnCurrentUserHive) {
    const char* path = "Software\\Microsoft\\Office\\9.0\\Outlook";
    // Both accounts write before either one reads. With a shared hive, jdoe would later read 1036
    // in place of 1031.
    for (auto [account, language] : {std::pair{"ACME\\jdoe", 1031u}, {"ACME\\asmith", 1036u}}) {
        vl::world::ScopedIdentity as("WKS1", account);
        Key key = Create(HKEY_CURRENT_USER, path);
        ASSERT_EQ(SetNumber(key.get(), "LastUILanguage", language), ERROR_SUCCESS);
    }
    for (auto [account, language] : {std::pair{"ACME\\jdoe", 1031u}, {"ACME\\asmith", 1036u}}) {
        vl::world::ScopedIdentity as("WKS1", account);
        // Opened, not created, so a hive that was lost between the two loops fails here.
        Key key = Open(HKEY_CURRENT_USER, path, KEY_QUERY_VALUE);
        DWORD value = 0;
        DWORD size = sizeof value;
        EXPECT_EQ(RegQueryValueEx(key.get(), "LastUILanguage", nullptr, nullptr,
                                  reinterpret_cast<BYTE*>(&value), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(value, language) << account;
    }
    // An account that wrote nothing finds no key, even though two others have it on the same
    // machine.
    vl::world::ScopedIdentity third("WKS1", "ACME\\nobody");
    EXPECT_EQ(OpenStatus(HKEY_CURRENT_USER, path), ERROR_FILE_NOT_FOUND);
    vl::world::ScopedIdentity elsewhere("EXSRV1", "ACME\\jdoe");  // the hive is per machine too
    EXPECT_EQ(OpenStatus(HKEY_CURRENT_USER, path), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, NamesMatchWithoutRegardToCaseAndKeepTheCaseTheyWereCreatedWith) {
    // The first letter is outside ASCII, so matching it with the small letter below needs more
    // than folding A to Z.
    Key key = Create(HKEY_LOCAL_MACHINE, "Software\\Ärger\\Extensions");
    ASSERT_EQ(SetString(key.get(), "Kestrane Vellora", "4.0;x"), ERROR_SUCCESS);
    Key again = Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\ärger\\EXTENSIONS");
    EXPECT_EQ(ReadStringOrCode(again.get(), "KESTRANE VELLORA"), "4.0;x");
    // Written through the second handle with a third spelling: it must replace the data and leave
    // the stored name alone.
    ASSERT_EQ(SetString(again.get(), "kestrane vellora", "4.0;y"), ERROR_SUCCESS);
    char name[64];
    DWORD nameSize = sizeof name;
    ASSERT_EQ(RegEnumValue(key.get(), 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, "Kestrane Vellora");
    // Nothing at index 1 proves that the three spellings made one value and not several.
    EXPECT_EQ(RegEnumValue(key.get(), 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    Key software = Open(HKEY_LOCAL_MACHINE, "software");
    // Keys follow the same rule: the name comes back as created, although it was last opened with
    // a small first letter.
    ASSERT_EQ(RegEnumKey(software.get(), 0, name, sizeof name), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Ärger");
    EXPECT_EQ(RegDeleteValue(again.get(), "KESTRANE vellora"), ERROR_SUCCESS);
    // Both handles stand for one key, so a deletion through one is seen at once through the other.
    EXPECT_EQ(RegDeleteValue(key.get(), "Kestrane Vellora"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ValuesKeepTheirTypeAndExactBytes) {
    struct Case {
        const char* name;
        DWORD type;
        // Includes zeros inside the data, a string without a terminator and no bytes at all, which
        // must come back without anything added or cut.
        std::vector<BYTE> data;
    } cases[] = {
        {"Interval", REG_DWORD, {0x2A, 0x00, 0x00, 0x80}},
        {"Dependencies", REG_MULTI_SZ, {'M', 'S', 'X', 0, 'D', 'S', 0, 0}},
        {"Blob", REG_BINARY, {0x00, 0xFF, 0x00, 0x10}},
        {"Path", REG_EXPAND_SZ, vl::win32::RegistryString("%SystemRoot%\\x")},
        {"Unterminated", REG_SZ, {'a', 'b'}},
        {"Marker", REG_NONE, {}},
    };
    Key key = Create(HKEY_LOCAL_MACHINE, "Software\\Vellora");
    // All values are written before any is read, so one that disturbed another would be found.
    for (const Case& c : cases)
        ASSERT_EQ(SetBytes(key.get(), c.name, c.type, c.data), ERROR_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with a byte that is not zero, so a zero the call failed to copy shows up as 0xCC.
        std::vector<BYTE> data(64, 0xCC);
        DWORD size = static_cast<DWORD>(data.size());
        // Not a type used here. REG_NONE is 0, so starting from 0 would hide a type that was never
        // written.
        DWORD type = 99;
        ASSERT_EQ(RegQueryValueEx(key.get(), c.name, nullptr, &type, data.data(), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        // Cut to the size reported, so the comparison checks length and content together; the
        // empty value leaves nothing.
        data.resize(size);
        EXPECT_EQ(data, c.data);
    }
    DWORD number = 0;
    DWORD size = sizeof number;
    ASSERT_EQ(RegQueryValueEx(key.get(), "Interval", nullptr, nullptr,
                              reinterpret_cast<BYTE*>(&number), &size),
              ERROR_SUCCESS);
    // The bytes 2A 00 00 80 are read low byte first, which puts 80 at the top. The high bit must
    // survive.
    EXPECT_EQ(number, 0x8000002Au);
}

TEST_F(Registry, TheDefaultValueHasNoNameAndClassesRootIsTheMachinesSoftwareClasses) {
    const char* form = "CLSID\\{3C7A52E1-94B0-4D2F-A816-5E0B7D19C244}";
    // The empty name stands for the default value. It is written through a path under HKCR and
    // read back through handles.
    vl::win32::WriteRegistryValue("WKS1", std::string("HKCR\\") + form + "\\Address", "", REG_SZ,
                                  vl::win32::RegistryString("/o=Acme/ou=East/cn=Recipients"));
    Key classKey = Open(HKEY_CLASSES_ROOT, form, KEY_READ);
    Key address = Open(classKey.get(), "Address", KEY_READ);
    // Null and the empty string name the same default value.
    EXPECT_EQ(ReadStringOrCode(address.get(), nullptr), "/o=Acme/ou=East/cn=Recipients");
    EXPECT_EQ(ReadStringOrCode(address.get(), ""), "/o=Acme/ou=East/cn=Recipients");
    // The same key reached through the machine's hive, which shows that HKEY_CLASSES_ROOT is a
    // view and not a separate store.
    Key viaMachine = Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\CLSID", KEY_READ);
    EXPECT_EQ(OpenStatus(viaMachine.get(), "{3C7A52E1-94B0-4D2F-A816-5E0B7D19C244}\\Address"),
              ERROR_SUCCESS);
    ASSERT_EQ(SetString(address.get(), nullptr, "x"), ERROR_ACCESS_DENIED);  // opened to read
}

TEST_F(Registry, AHandleOfADeletedKeyFailsWithKeyDeletedEvenAfterTheNameIsReused) {
    Key parent = Create(HKEY_CURRENT_USER, "Software\\Deleted Profiles");
    Key stale = Create(parent.get(), "KSVELLORA");
    ASSERT_EQ(SetString(stale.get(), "Value", "x"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKey(parent.get(), "KSVELLORA"), ERROR_SUCCESS);
    // Same parent and same name, but a new key. If a handle only remembered its path, the stale
    // one would now reach this key.
    Key reused = Create(parent.get(), "KSVELLORA");

    std::string text;
    EXPECT_EQ(ReadString(stale.get(), "Value", text), ERROR_KEY_DELETED);
    EXPECT_EQ(SetString(stale.get(), "Value", "y"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteValue(stale.get(), "Value"), ERROR_KEY_DELETED);
    char name[16];
    EXPECT_EQ(RegEnumKey(stale.get(), 0, name, sizeof name), ERROR_KEY_DELETED);
    DWORD nameSize = sizeof name;
    EXPECT_EQ(RegEnumValue(stale.get(), 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_KEY_DELETED);
    HKEY sub = nullptr;
    // An empty path asks for the key itself again, and that too fails once the key is deleted.
    EXPECT_EQ(RegOpenKeyEx(stale.get(), "", 0, KEY_READ, &sub), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCreateKey(stale.get(), "Sub", &sub), ERROR_KEY_DELETED);
    // The new key starts empty: the value "Value" of its predecessor is not inherited.
    EXPECT_EQ(ReadString(reused.get(), "Value", text), ERROR_FILE_NOT_FOUND);

    // Takes the handle away from its owner, because it is closed by hand below and KeyCloser would
    // otherwise close it once more and fail.
    HKEY closed = stale.release();
    EXPECT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    // A closed handle gives another code than an open handle of a deleted key, which was
    // ERROR_KEY_DELETED above.
    EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
    EXPECT_EQ(ReadString(closed, "Value", text), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetString(nullptr, "Value", "x"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);  // predefined keys stay open
}

TEST_F(Registry, AFaultRuleFailsTheMatchingWriteOnlyAndCountsIt) {
    // Limited in three ways: by call, by machine and by the path ending in the value's name.
    AddFault("RegSetValueEx", "EXSRV1", std::string("*\\Parameters\\SiteDN"), ERROR_ACCESS_DENIED);
    HKEY root = nullptr;
    ASSERT_EQ(RegConnectRegistry("EXSRV1", HKEY_LOCAL_MACHINE, &root), ERROR_SUCCESS);
    Key remote(root);
    Key key = Create(remote.get(), "System\\CurrentControlSet\\Services\\KSVELLORA\\Parameters");
    // Same call, machine and key as the next line but another value name, so the rule must let it
    // pass.
    EXPECT_EQ(SetString(key.get(), "HomeDSA", "EXSRV1"), ERROR_SUCCESS);
    EXPECT_EQ(SetString(key.get(), "SiteDN", "/o=Acme/ou=East"), ERROR_ACCESS_DENIED);
    const char* path = "HKLM\\System\\CurrentControlSet\\Services\\KSVELLORA\\Parameters";
    EXPECT_TRUE(vl::win32::ReadRegistryValue("EXSRV1", path, "HomeDSA"));
    // A write that failed must not have stored anything.
    EXPECT_FALSE(vl::win32::ReadRegistryValue("EXSRV1", path, "SiteDN"));
    // The same value on another machine is not covered by the rule.
    Key local = Create(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\X\\Parameters");
    EXPECT_EQ(SetString(local.get(), "SiteDN", "/o=Acme/ou=East"), ERROR_SUCCESS);
    auto rules =
        vl::world::World::Current().Read([](Db& db) { return vl::world::ListFaultRules(db); });
    ASSERT_EQ(rules.size(), 1u);
    // Three values were set, but only the one the rule matched is counted.
    EXPECT_EQ(rules[0].calls, 1);
}

TEST_F(Registry, AnotherProgramOfTheWorldSeesTheValues) {
    Key machine = Create(HKEY_LOCAL_MACHINE, "Software\\Kestrane\\Vellora");
    ASSERT_EQ(SetString(machine.get(), "AppDir", "C:\\Vellora\\"), ERROR_SUCCESS);
    {
        // The number goes into asmith's hive on WKS1; the cases below read it as asmith and look
        // for it in vain as jdoe.
        vl::world::ScopedIdentity as("WKS1", "ACME\\asmith");
        Key user = Create(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\9.0\\Outlook");
        ASSERT_EQ(SetNumber(user.get(), "LastUILanguage", 1036), ERROR_SUCCESS);
    }
    struct Case {
        const char* account;
        std::vector<std::string> arguments;
        // The reader passes small registry codes on as its exit status, so a missing key or value
        // arrives here as 2.
        int exitCode;
        std::string output;
    } cases[] = {
        {"ACME\\jdoe", {"HKLM", "SOFTWARE\\kestrane\\VELLORA", "AppDir"}, 0, "C:\\Vellora\\"},
        {"ACME\\asmith",
         {"HKCU", "Software\\Microsoft\\Office\\9.0\\Outlook", "LastUILanguage"},
         0,
         "1036"},
        {"ACME\\jdoe",
         {"HKCU", "Software\\Microsoft\\Office\\9.0\\Outlook", "LastUILanguage"},
         ERROR_FILE_NOT_FOUND,
         ""},
        {"ACME\\jdoe", {"HKLM", "Software\\Kestrane\\Vellora", "Server"}, ERROR_FILE_NOT_FOUND, ""},
    };
    // The reader is expected in the folder of the running test program, so the current folder does
    // not matter.
    auto helper = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "registry_reader";
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account + (" " + c.arguments[2]));
        vl::world::SpawnRequest request;
        // The real file to run, while program below is the name it goes by inside the world.
        request.hostProgram = helper;
        request.program = "C:\\TOOLS\\REGREAD.EXE";
        request.arguments = c.arguments;
        request.machine = "WKS1";
        request.account = c.account;
        // One output file per run, so text left by an earlier case cannot be taken for this one's.
        request.outputFile = m_world->Folder() / ("reader" + std::to_string(run++) + ".out");
        vl::world::Spawned child = vl::world::SpawnProgram(request);
        int status = 0;
        // The output is read only after the child has ended, when it is complete. Waiting also
        // collects the exit status.
        ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
        // A child ended by a signal has no exit code, so this must hold before the code is
        // compared.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
        std::ifstream output(*request.outputFile);
        std::string text((std::istreambuf_iterator<char>(output)),
                         std::istreambuf_iterator<char>());
        // The reader prints no line end, so the text must match exactly; after a failure it is
        // empty.
        EXPECT_EQ(text, c.output);
    }
}

TEST_F(Registry, TheListingShowsEveryKeyBeforeItsSubKeysWithItsValues) {
    vl::win32::CreateRegistryKey("WKS1", "HKLM\\Software\\Microsoft\\Exchange\\Client\\Extensions");
    // The account given last decides whose hive HKCU means, here asmith's and not the default
    // user's.
    vl::win32::WriteRegistryValue("WKS1", "HKCU\\Software\\Vellora", "Name", REG_SZ,
                                  vl::win32::RegistryString("x"), "ACME\\asmith");
    Key key = Open(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Exchange\\Client\\Extensions");
    ASSERT_EQ(SetNumber(key.get(), "Count", 3), ERROR_SUCCESS);
    // Uses the form that takes the database, inside one write to the world. The value belongs to
    // EXSRV1 and must stay out of the listing below.
    vl::world::World::Current().Write([](Db& db) {
        vl::win32::WriteRegistryValue(db, "EXSRV1", "HKEY_LOCAL_MACHINE\\Software\\Vellora",
                                      "Server", REG_SZ, vl::win32::RegistryString("EXSRV1"));
    });

    std::vector<std::string> lines;
    // The machine's name is given in small letters and must still be found.
    for (const vl::win32::RegistryKey& listed : vl::win32::ListRegistry("wks1")) {
        lines.push_back(listed.path);
        for (const vl::win32::RegistryValue& value : listed.values)
            lines.push_back("  " + value.name + " = " +
                            vl::win32::DescribeRegistryData(value.type, value.data));
    }
    // Each parent stands before its sub-keys. The account appears as ACME/asmith with a slash,
    // because a backslash would split it into two keys.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "HKEY_LOCAL_MACHINE",
                         "HKEY_LOCAL_MACHINE\\Software",
                         "HKEY_LOCAL_MACHINE\\Software\\Microsoft",
                         "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Exchange",
                         "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Exchange\\Client",
                         "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Exchange\\Client\\Extensions",
                         "  Count = REG_DWORD 0x00000003 (3)",
                         "HKEY_USERS",
                         "HKEY_USERS\\ACME/asmith",
                         "HKEY_USERS\\ACME/asmith\\Software",
                         "HKEY_USERS\\ACME/asmith\\Software\\Vellora",
                         "  Name = REG_SZ \"x\"",
                     }));
    auto server = vl::win32::ReadRegistryValue("EXSRV1", "HKLM\\SOFTWARE\\VELLORA", "server");
    ASSERT_TRUE(server);
    // The lookup used small letters, but the value returned carries the name as it was stored.
    EXPECT_EQ(server->name, "Server");
    EXPECT_EQ(
        vl::win32::ReadRegistryValue("WKS1", "HKU\\acme/ASMITH\\Software\\Vellora", "Name")->data,
        vl::win32::RegistryString("x"));
    // Without an account HKCU is not asmith's hive, so the value is not found there.
    EXPECT_FALSE(vl::win32::ReadRegistryValue("WKS1", "HKCU\\Software\\Vellora", "Name"));
    // A missing value gives an empty result, but a root that does not exist is an error in the
    // path and throws.
    EXPECT_THROW(vl::win32::ReadRegistryValue("WKS1", "HKEY_NOWHERE\\x", "y"),
                 vl::world::WorldError);
}

// Needs no world, since it only turns a type and bytes into text.
TEST(RegistryData, IsDescribedOnOneLineByType) {
    struct Case {
        DWORD type;
        std::vector<BYTE> data;
        // A line break becomes \x0A, so the text stays on one line. A REG_DWORD of two bytes is no
        // number and is shown as plain bytes, and a type without a name is shown by its number, as
        // in "type 42 01".
        const char* text;
    } cases[] = {
        {REG_SZ, vl::win32::RegistryString("C:\\WINNT"), "REG_SZ \"C:\\WINNT\""},
        {REG_SZ, {'a', '\n', 'b'}, "REG_SZ \"a\\x0Ab\""},
        {REG_EXPAND_SZ, vl::win32::RegistryString("%x%"), "REG_EXPAND_SZ \"%x%\""},
        {REG_MULTI_SZ, {'a', 0, 'b', 'c', 0, 0}, "REG_MULTI_SZ \"a\" \"bc\""},
        {REG_DWORD, {0xFF, 0, 0, 0}, "REG_DWORD 0x000000FF (255)"},
        {REG_DWORD, {1, 2}, "REG_DWORD 01 02"},
        {REG_BINARY, {0, 0xAB}, "REG_BINARY 00 ab"},
        {REG_NONE, {}, "REG_NONE"},
        {42, {1}, "type 42 01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vl::win32::DescribeRegistryData(c.type, c.data), c.text);
}

}  // namespace
