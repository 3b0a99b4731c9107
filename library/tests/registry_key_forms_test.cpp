// The forms' build of the registry key: default values and numbers.
#include "library/registry_key.h"

#include "library/error_text.h"
#include "registry_world.h"

#include <win32/errors.h>

#include <gtest/gtest.h>

#include <string>

namespace vl::library {
namespace {

using testing::kTestKey;

// The key is opened read-only over two stored values, one under the empty name, which is the key's
// default value. The tests therefore start with an open m_key and no error text.
class RegistryKeyForms : public testing::RegistryWorld {
protected:
    void SetUp() override {
        RegistryWorld::SetUp();
        SetString("EXSRV1", kTestKey, "", "/o=Acme/ou=East/cn=Recipients/cn=KSVELLORA");
        SetNumber("EXSRV1", kTestKey, "LastUILanguage", 0x0407);
        ASSERT_TRUE(m_key.Open(kTestKey, HKEY_LOCAL_MACHINE, KEY_READ, false));
    }
    CRegistryKey m_key;
};

TEST_F(RegistryKeyForms, ReadStringOfAnEmptyNameReadsTheDefaultValue) {
    std::string value;
    EXPECT_TRUE(m_key.ReadString(value, "", true)) << m_key.GetErrorText();
    EXPECT_EQ(value, "/o=Acme/ou=East/cn=Recipients/cn=KSVELLORA");
}

TEST_F(RegistryKeyForms, ReadNumberReadsFourBytes) {
    // Starts at 99, so a read that leaves the number untouched cannot pass for one that set it.
    DWORD number = 99;
    EXPECT_TRUE(m_key.ReadNumber(number, "LastUILanguage", true)) << m_key.GetErrorText();
    EXPECT_EQ(number, 0x0407u);
    EXPECT_EQ(m_key.GetErrorText(), "");
}

TEST_F(RegistryKeyForms, ReadNumberOfAMissingValueIsZeroUnlessItIsRequired) {
    DWORD number = 99;
    EXPECT_TRUE(m_key.ReadNumber(number, "Missing", false));
    EXPECT_EQ(number, 0u);
    EXPECT_EQ(m_key.GetErrorText(), "");

    // The first read left 0 behind, so the number is set back to 99 to prove that the failing read
    // clears it too.
    number = 99;
    EXPECT_FALSE(m_key.ReadNumber(number, "Missing", true));
    EXPECT_EQ(number, 0u);
    EXPECT_EQ(m_key.GetErrorText(),
              "Could not read registry information on this machine.\n"
              "The system cannot find the file specified. (2)");
}

// SetString stores the terminating zero as well. "A" is two bytes, 41 00, and fits into a DWORD;
// the result is exactly 0x41 only if the two bytes not read are zero. "ABCD" is five bytes, one
// more than fits, and gives code 234 with the number cleared.
TEST_F(RegistryKeyForms, ReadNumberTakesAShortValueAndRefusesALongerOne) {
    SetString("EXSRV1", kTestKey, "Short", "A");
    SetString("EXSRV1", kTestKey, "Long", "ABCD");
    DWORD number = 99;
    EXPECT_TRUE(m_key.ReadNumber(number, "Short", true));
    EXPECT_EQ(number, static_cast<DWORD>('A'));
    EXPECT_FALSE(m_key.ReadNumber(number, "Long", true));
    EXPECT_EQ(number, 0u);
    EXPECT_EQ(m_key.GetErrorText(),
              "Could not read registry information on this machine.\n"
              "More data is available. (234)");
}

// Passing false for the last argument excuses a missing value, not a misuse. An empty name is
// refused here, although ReadString in this build takes it as the default value.
TEST_F(RegistryKeyForms, ReadNumberNeedsAKeyAndAValueName) {
    const std::string attempt = "An attempt was made to retrieve a number value from the registry ";
    DWORD number = 99;
    EXPECT_FALSE(m_key.ReadNumber(number, "", false));
    EXPECT_EQ(m_key.GetErrorText(),
              attempt + "without a valid registry value name.\n\n" + SupportContactText());
    // The name is valid this time, so the closed key is the only thing left to complain about.
    m_key.Close();
    EXPECT_FALSE(m_key.ReadNumber(number, "LastUILanguage", false));
    EXPECT_EQ(m_key.GetErrorText(),
              attempt + "without a valid open registry key.\n\n" + SupportContactText());
}

}  // namespace
}  // namespace vl::library
