// Writing strings and values and connecting to other machines: the administration programs'
// build of the registry key.
#include "library/registry_key.h"

#include "library/error_text.h"
#include "registry_world.h"

#include <win32/errors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace vl::library {
namespace {

using testing::kTestKey;

// No key is opened in advance. Each test picks Open for a key on this machine or Connect for the
// root of another one, and a test that does neither works on a closed key.
class RegistryKeyWriting : public testing::RegistryWorld {
protected:
    std::string Support() const { return SupportContactText(); }
    CRegistryKey m_key;
};

TEST_F(RegistryKeyWriting, WritesAStringWithItsTerminatingZero) {
    ASSERT_TRUE(m_key.Open(kTestKey, HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS, true));
    EXPECT_TRUE(m_key.WriteString("Name", "abc")) << m_key.GetErrorText();
    EXPECT_EQ(m_key.GetErrorText(), "");
    // The value is fetched straight from the hive, not through ReadString, so a mistake shared by
    // writing and reading could not hide itself.
    auto value = Value("EXSRV1", kTestKey, "Name");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, REG_SZ);
    // Three characters and the zero make four bytes; the stored length counts the terminator.
    EXPECT_EQ(value->data, (std::vector<BYTE>{'a', 'b', 'c', 0}));
}

TEST_F(RegistryKeyWriting, WritesAnEmptyStringAsItsTerminatorAlone) {
    ASSERT_TRUE(m_key.Open(kTestKey, HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS, true));
    EXPECT_TRUE(m_key.WriteString("Empty", ""));
    // An empty string is one zero byte, not a value without data.
    EXPECT_EQ(Value("EXSRV1", kTestKey, "Empty")->data, (std::vector<BYTE>{0}));
}

TEST_F(RegistryKeyWriting, StringOperationsNeedAKeyAndAValueName) {
    const std::string read = "An attempt was made to retrieve a string value from the registry ";
    const std::string write = "An attempt to write a string value in the registry was made ";
    const std::string noKey = "without a valid open registry key.\n\n";
    const std::string noName = "without a valid registry value name.\n\n";
    std::string value;

    // No key is open yet and both names are valid, so the texts can only be about the key. The
    // calls below turn this round: the key is open and the name is empty.
    EXPECT_FALSE(m_key.WriteString("Name", "abc"));
    EXPECT_EQ(m_key.GetErrorText(), write + noKey + Support());
    EXPECT_FALSE(m_key.ReadString(value, "Name", false));
    EXPECT_EQ(m_key.GetErrorText(), read + noKey + Support());

    ASSERT_TRUE(m_key.Open(kTestKey, HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS, true));
    EXPECT_FALSE(m_key.WriteString("", "abc"));
    EXPECT_EQ(m_key.GetErrorText(), write + noName + Support());
    // In this build an empty name is an error for reading as well, even with the value not
    // required. The forms' build reads the default value instead.
    EXPECT_FALSE(m_key.ReadString(value, "", false));
    EXPECT_EQ(m_key.GetErrorText(), read + noName + Support());
    // The refused write must not have ended up in the key's default value.
    EXPECT_FALSE(Value("EXSRV1", kTestKey, ""));
}

TEST_F(RegistryKeyWriting, AFailedWriteReportsTheSystemText) {
    SetString("EXSRV1", kTestKey, "Name", "old");
    // KEY_READ gives no right to set values, so opening succeeds and only the write is denied. The
    // old data must survive the failed attempt.
    ASSERT_TRUE(m_key.Open(kTestKey, HKEY_LOCAL_MACHINE, KEY_READ, false));
    EXPECT_FALSE(m_key.WriteString("Name", "new"));
    EXPECT_EQ(m_key.GetErrorText(), "Could not update the registry Access is denied. (5)");
    EXPECT_EQ(Value("EXSRV1", kTestKey, "Name")->data, win32::RegistryString("old"));
}

// After Connect the object holds a root key on the other machine, and WriteValues takes its path
// relative to that root. The last check makes sure nothing was written to the same path on EXSRV1.
TEST_F(RegistryKeyWriting, ConnectsToTheRegistryOfAnotherMachine) {
    ASSERT_TRUE(m_key.Connect("EXSRV2", HKEY_LOCAL_MACHINE)) << m_key.GetErrorText();
    ASSERT_TRUE(m_key.WriteValues(kTestKey, std::array<std::string, 1>{"Where"},
                                  std::array<std::string, 1>{"remote"}))
        << m_key.GetErrorText();
    EXPECT_EQ(Value("EXSRV2", kTestKey, "Where")->data, win32::RegistryString("remote"));
    EXPECT_FALSE(Value("EXSRV1", kTestKey, "Where"));
}

TEST_F(RegistryKeyWriting, AFailedConnectionNamesTheMachineAndLeavesNoKey) {
    // A key is opened first to show that a failed Connect gives it up. If it stayed open, the
    // WriteString below would succeed and write to a machine the caller had meant to leave.
    ASSERT_TRUE(m_key.Open(kTestKey, HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS, true));
    EXPECT_FALSE(m_key.Connect("NOSUCH", HKEY_LOCAL_MACHINE));
    EXPECT_EQ(m_key.GetErrorText(),
              "Could not connect to the registry on the machine NOSUCH.\n"
              "The network path was not found. (53)");
    EXPECT_FALSE(m_key.WriteString("Name", "abc"));

    // EXSRV2 is a machine the other tests reach. The fault makes it unreachable, and the text must
    // be the same as for a name that does not exist.
    AddFault({.operation = "Reach", .code = ERROR_BAD_NETPATH, .machine = "EXSRV2"});
    EXPECT_FALSE(m_key.Connect("EXSRV2", HKEY_LOCAL_MACHINE));
    EXPECT_EQ(m_key.GetErrorText(),
              "Could not connect to the registry on the machine EXSRV2.\n"
              "The network path was not found. (53)");
}

TEST_F(RegistryKeyWriting, WriteValuesWritesEveryPairIntoTheSubKey) {
    ASSERT_TRUE(m_key.Connect("EXSRV2", HKEY_LOCAL_MACHINE));
    std::vector<std::string> names = {"Server", "Site", "Language"};
    // There may be more values than names: the names set the number of pairs, so the fourth value
    // is never written. The opposite case, a name without a value, is refused.
    std::vector<std::string> values = {"EXSRV2", "East", "ENGLISH", "extra value is ignored"};
    std::string path = ServiceKeyPath("KSVELLORA") + "\\Parameters";
    ASSERT_TRUE(m_key.WriteValues(path, names, values)) << m_key.GetErrorText();
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(Value("EXSRV2", path, names[i])->data, win32::RegistryString(values[i]));
    auto listed = win32::ListRegistry("EXSRV2");
    // The key is looked up by the end of its path, so the check does not depend on how the listing
    // spells the beginning.
    auto key = std::find_if(listed.begin(), listed.end(), [](const win32::RegistryKey& key) {
        return key.path.ends_with("\\KSVELLORA\\Parameters");
    });
    ASSERT_NE(key, listed.end());
    // Exactly three values, in the order of the names, show that the surplus value left no trace.
    ASSERT_EQ(key->values.size(), 3u);
    EXPECT_EQ(key->values[0].name, "Server");
    EXPECT_EQ(key->values[2].name, "Language");
}

// The sub-key is created before any pair is looked at, so empty lists still leave an empty key
// behind.
TEST_F(RegistryKeyWriting, WriteValuesWithNoPairsCreatesTheSubKey) {
    ASSERT_TRUE(m_key.Connect("EXSRV1", HKEY_LOCAL_MACHINE));
    EXPECT_TRUE(m_key.WriteValues(kTestKey, {}, {})) << m_key.GetErrorText();
    EXPECT_TRUE(KeyExists("EXSRV1", kTestKey));
}

// Pairs are written one after another and nothing is rolled back. "First" is already stored when
// the empty second name is refused, and "Third" is not tried. The text is the one WriteString
// gives for an empty name, passed on unchanged.
TEST_F(RegistryKeyWriting, WriteValuesStopsAtTheFirstFailureAndKeepsItsText) {
    ASSERT_TRUE(m_key.Connect("EXSRV1", HKEY_LOCAL_MACHINE));
    std::vector<std::string> names = {"First", "", "Third"};
    std::vector<std::string> values = {"1", "2", "3"};
    EXPECT_FALSE(m_key.WriteValues(kTestKey, names, values));
    EXPECT_EQ(m_key.GetErrorText(),
              "An attempt to write a string value in the registry was made without a valid "
              "registry value name.\n\n" +
                  Support());
    EXPECT_TRUE(Value("EXSRV1", kTestKey, "First"));
    EXPECT_FALSE(Value("EXSRV1", kTestKey, "Third"));
}

TEST_F(RegistryKeyWriting, WriteValuesReportsASystemFailureOfOneValue) {
    ASSERT_TRUE(m_key.Connect("EXSRV1", HKEY_LOCAL_MACHINE));
    // The fault hits the second RegSetValueEx call only. A loop that carried on after the failure
    // would therefore write "Third" successfully and be caught by the last check.
    AddFault({.operation = "RegSetValueEx",
              .code = ERROR_ACCESS_DENIED,
              .when = world::FaultWhen::Nth,
              .n = 2});
    std::vector<std::string> names = {"First", "Second", "Third"};
    std::vector<std::string> values = {"1", "2", "3"};
    EXPECT_FALSE(m_key.WriteValues(kTestKey, names, values));
    EXPECT_EQ(m_key.GetErrorText(), "Could not update the registry Access is denied. (5)");
    EXPECT_TRUE(Value("EXSRV1", kTestKey, "First"));
    EXPECT_FALSE(Value("EXSRV1", kTestKey, "Second"));
    EXPECT_FALSE(Value("EXSRV1", kTestKey, "Third"));
}

// Without Open or Connect there is no parent for the sub-key. The lists are empty, so the missing
// key is reported even when there is nothing to write, and no key appears on EXSRV1.
TEST_F(RegistryKeyWriting, WriteValuesNeedsThisObjectsKey) {
    EXPECT_FALSE(m_key.WriteValues(kTestKey, {}, {}));
    EXPECT_EQ(m_key.GetErrorText(),
              "An attempt was made to open a registry key without a valid handle to an open "
              "key.\n\n" +
                  Support());
    EXPECT_FALSE(KeyExists("EXSRV1", kTestKey));
}

// Two names and one value: the sizes are compared before the sub-key is created, so the call
// leaves neither the key nor "First". An empty name, by contrast, is noticed only when its turn
// comes.
TEST_F(RegistryKeyWriting, WriteValuesRefusesANameWithoutAValue) {
    ASSERT_TRUE(m_key.Connect("EXSRV1", HKEY_LOCAL_MACHINE));
    std::vector<std::string> names = {"First", "Second"};
    std::vector<std::string> values = {"1"};
    EXPECT_FALSE(m_key.WriteValues(kTestKey, names, values));
    EXPECT_EQ(m_key.GetErrorText(),
              "An attempt was made to write registry values without a valid value for each "
              "name.\n\n" +
                  Support());
    EXPECT_FALSE(KeyExists("EXSRV1", kTestKey));
}

// The path has no leading backslash and no root name, because it is used relative to
// HKEY_LOCAL_MACHINE. Callers append further levels, such as "\\Parameters".
TEST(ServiceKeyPath, IsTheServiceKeyBelowTheCurrentControlSet) {
    EXPECT_EQ(ServiceKeyPath("KSVELLORA"), "System\\CurrentControlSet\\Services\\KSVELLORA");
}

}  // namespace
}  // namespace vl::library
