// Opening keys and reading strings: the operations every build but the service's has.
#include "library/registry_key.h"

#include "library/error_text.h"
#include "registry_world.h"

#include <win32/errors.h>

#include <gtest/gtest.h>

#include <string>

namespace vl::library {
namespace {

using testing::kTestKey;

// A value is stored but no key is opened, because the tests differ in path, access and creation.
// Each one calls Open for itself.
class RegistryKeyReading : public testing::RegistryWorld {
protected:
    void SetUp() override {
        RegistryWorld::SetUp();
        SetString("EXSRV1", kTestKey, "Name", "Vellora");
    }
    CRegistryKey m_key;
};

TEST_F(RegistryKeyReading, OpensAnExistingKeyAndReadsItsString) {
    ASSERT_TRUE(m_key.Open(kTestKey, HKEY_LOCAL_MACHINE, KEY_READ, false)) << m_key.GetErrorText();
    // The old content must be replaced, not kept or added to.
    std::string value = "stale";
    EXPECT_TRUE(m_key.ReadString(value, "Name", true));
    EXPECT_EQ(value, "Vellora");
    EXPECT_EQ(m_key.GetErrorText(), "");
}

// With creation off, a missing path is an error, and the failed attempt must not leave the key
// behind.
TEST_F(RegistryKeyReading, OpenWithoutCreationFailsForAMissingKey) {
    EXPECT_FALSE(m_key.Open("Software\\Kestrane\\Missing", HKEY_LOCAL_MACHINE, KEY_READ, false));
    EXPECT_EQ(m_key.GetErrorText(),
              "Could not access registry information on this machine.\n"
              "The system cannot find the file specified. (2)");
    EXPECT_FALSE(KeyExists("EXSRV1", "Software\\Kestrane\\Missing"));
}

// Neither New nor Deeper exists beforehand, so one call has to create both levels.
TEST_F(RegistryKeyReading, OpenWithCreationMakesTheMissingKeys) {
    ASSERT_TRUE(
        m_key.Open("Software\\Kestrane\\New\\Deeper", HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS, true))
        << m_key.GetErrorText();
    EXPECT_TRUE(KeyExists("EXSRV1", "Software\\Kestrane\\New\\Deeper"));
}

// Arguments are checked before the object gives up its current key. A call with an empty name or a
// null parent is refused, and the key opened earlier can still be read. Creation is on in both
// cases, so the refusal does not depend on that flag.
TEST_F(RegistryKeyReading, OpenChecksItsArgumentsAndKeepsThePreviousKey) {
    ASSERT_TRUE(m_key.Open(kTestKey, HKEY_LOCAL_MACHINE, KEY_READ, false));
    struct Case {
        const char* subKey;
        HKEY parent;
        std::string expected;
    } cases[] = {
        {"", HKEY_LOCAL_MACHINE,
         "An attempt was made to open a registry key without a valid key name.\n\n"},
        {kTestKey, nullptr,
         "An attempt was made to open a registry key without a valid handle to an open key.\n\n"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(m_key.Open(c.subKey, c.parent, KEY_READ, true));
        EXPECT_EQ(m_key.GetErrorText(), c.expected + SupportContactText());
        std::string value;
        // Reading through the object is the proof that its earlier key is still open.
        EXPECT_TRUE(m_key.ReadString(value, "Name", true)) << m_key.GetErrorText();
        EXPECT_EQ(value, "Vellora");
    }
}

// Once the arguments pass, the previous key is closed whether or not the new one opens. After the
// failure the object has no key, so the read complains about that and does not return "Vellora"
// from the old key.
TEST_F(RegistryKeyReading, AFailingOpenOfARealPathClosesThePreviousKey) {
    ASSERT_TRUE(m_key.Open(kTestKey, HKEY_LOCAL_MACHINE, KEY_READ, false));
    EXPECT_FALSE(m_key.Open("Software\\Kestrane\\Missing", HKEY_LOCAL_MACHINE, KEY_READ, false));
    std::string value;
    EXPECT_FALSE(m_key.ReadString(value, "Name", true));
    EXPECT_EQ(m_key.GetErrorText(),
              "An attempt was made to retrieve a string value from the registry without a valid "
              "open registry key.\n\n" +
                  SupportContactText());
}

// The last argument decides only whether a missing value is an error. The string is emptied in
// both cases, so a caller never sees its old content.
TEST_F(RegistryKeyReading, AMissingValueIsEmptyUnlessItIsRequired) {
    ASSERT_TRUE(m_key.Open(kTestKey, HKEY_LOCAL_MACHINE, KEY_READ, false));
    std::string value = "stale";
    EXPECT_TRUE(m_key.ReadString(value, "Missing", false));
    EXPECT_EQ(value, "");
    EXPECT_EQ(m_key.GetErrorText(), "");

    value = "stale";
    EXPECT_FALSE(m_key.ReadString(value, "Missing", true));
    EXPECT_EQ(value, "");
    EXPECT_EQ(m_key.GetErrorText(),
              "Could not read registry information on this machine.\n"
              "The system cannot find the file specified. (2)");
}

// The limit counts the terminator. 254 characters and the zero are 255 bytes and fit; 255
// characters and the zero are 256 and give code 234. The string is then empty rather than cut off.
TEST_F(RegistryKeyReading, ReadsStringsOfUpTo255BytesWithTheirTerminator) {
    SetString("EXSRV1", kTestKey, "Fits", std::string(254, 'x'));
    SetString("EXSRV1", kTestKey, "TooLong", std::string(255, 'y'));
    ASSERT_TRUE(m_key.Open(kTestKey, HKEY_LOCAL_MACHINE, KEY_READ, false));

    std::string value;
    EXPECT_TRUE(m_key.ReadString(value, "Fits", true)) << m_key.GetErrorText();
    EXPECT_EQ(value, std::string(254, 'x'));

    EXPECT_FALSE(m_key.ReadString(value, "TooLong", true));
    EXPECT_EQ(value, "");
    EXPECT_EQ(m_key.GetErrorText(),
              "Could not read registry information on this machine.\n"
              "More data is available. (234)");
}

TEST_F(RegistryKeyReading, ReadsStringsStoredWithoutTheirTerminator) {
    // Writes exactly the bytes of the text. SetString cannot be used here because it adds the
    // terminating zero.
    auto setBare = [&](const char* name, const std::string& text) {
        win32::WriteRegistryValue(
            "EXSRV1", Full(kTestKey), name, REG_SZ,
            std::span<const BYTE>(reinterpret_cast<const BYTE*>(text.data()), text.size()));
    };
    setBare("Short", "abc");
    // 255 bytes without a zero fill the limit completely. The reader cannot count on finding a
    // terminator in the data and must still end the string after the last byte.
    setBare("Full", std::string(255, 'z'));
    ASSERT_TRUE(m_key.Open(kTestKey, HKEY_LOCAL_MACHINE, KEY_READ, false));
    std::string value;
    EXPECT_TRUE(m_key.ReadString(value, "Short", true));
    EXPECT_EQ(value, "abc");
    EXPECT_TRUE(m_key.ReadString(value, "Full", true));
    EXPECT_EQ(value, std::string(255, 'z'));
}

// The value is not required, yet the read fails: that leniency covers a missing value, not other
// system errors.
TEST_F(RegistryKeyReading, AFailedReadReportsTheSystemCode) {
    // The fault names RegQueryValueEx alone, so the Open that follows is not affected.
    AddFault({.operation = "RegQueryValueEx", .code = ERROR_ACCESS_DENIED});
    ASSERT_TRUE(m_key.Open(kTestKey, HKEY_LOCAL_MACHINE, KEY_READ, false));
    std::string value;
    EXPECT_FALSE(m_key.ReadString(value, "Name", false));
    EXPECT_EQ(m_key.GetErrorText(),
              "Could not read registry information on this machine.\nAccess is denied. (5)");
}

TEST_F(RegistryKeyReading, CloseEndsTheKey) {
    ASSERT_TRUE(m_key.Open(kTestKey, HKEY_LOCAL_MACHINE, KEY_READ, false));
    m_key.Close();
    // Closing twice must do no harm, since the object may already have lost its key.
    m_key.Close();
    std::string value;
    // An optional value does not excuse a closed key.
    EXPECT_FALSE(m_key.ReadString(value, "Name", false));
}

}  // namespace
}  // namespace vl::library
