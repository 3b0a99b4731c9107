// The service's build of the registry key: removing a key with its sub-keys.
#include "library/registry_key.h"

#include "library/error_text.h"
#include "registry_world.h"

#include <win32/errors.h>

#include <gtest/gtest.h>

#include <string>

namespace vl::library {
namespace {

// Both paths are relative to HKEY_LOCAL_MACHINE, which the tests pass separately as the parent.
constexpr const char* kProfiles = "Software\\Kestrane\\Profiles";
constexpr const char* kProfile = "Software\\Kestrane\\Profiles\\KSVELLORA-1";

// The tree is a profile key with a value and two sub-keys, next to a sibling called Other. The
// sub-keys have no children of their own, which is the depth that DeleteKeyTree can remove.
class RegistryKeyRemoval : public testing::RegistryWorld {
protected:
    void SetUp() override {
        RegistryWorld::SetUp();
        SetString("EXSRV1", kProfile, "Name", "profile");
        SetString("EXSRV1", std::string(kProfile) + "\\0a0d0200", "Service", "a");
        SetString("EXSRV1", std::string(kProfile) + "\\13dbb0c8", "Service", "b");
        SetString("EXSRV1", std::string(kProfiles) + "\\Other", "Name", "other");
    }
    CRegistryKey m_key;
};

TEST_F(RegistryKeyRemoval, RemovesTheKeyWithItsSubKeysAndNothingBeside) {
    // m_key has not been opened: DeleteKeyTree works from the parent and the name it is given.
    EXPECT_TRUE(m_key.DeleteKeyTree(kProfile, HKEY_LOCAL_MACHINE)) << m_key.GetErrorText();
    EXPECT_EQ(m_key.GetErrorText(), "");
    EXPECT_FALSE(KeyExists("EXSRV1", kProfile));
    EXPECT_FALSE(KeyExists("EXSRV1", std::string(kProfile) + "\\0a0d0200"));
    // The sibling shares the parent key, so its survival shows that the removal stayed below the
    // profile.
    EXPECT_TRUE(KeyExists("EXSRV1", std::string(kProfiles) + "\\Other"));
}

// A missing key is success without an error text, so a removal can be repeated or run where
// nothing was installed.
TEST_F(RegistryKeyRemoval, AKeyThatDoesNotExistCountsAsRemoved) {
    EXPECT_TRUE(m_key.DeleteKeyTree("Software\\Kestrane\\Profiles\\Missing", HKEY_LOCAL_MACHINE));
    EXPECT_EQ(m_key.GetErrorText(), "");
}

// RegDeleteKey refuses a key that still has sub-keys, with code 5. The sub-keys are deleted
// without looking below them, so Deeper blocks 13dbb0c8, and the profile key then stays as well. A
// failed removal can leave the tree partly deleted.
TEST_F(RegistryKeyRemoval, RemovesOnlyOneLevelOfSubKeys) {
    SetString("EXSRV1", std::string(kProfile) + "\\13dbb0c8\\Deeper", "Name", "deep");
    EXPECT_FALSE(m_key.DeleteKeyTree(kProfile, HKEY_LOCAL_MACHINE));
    EXPECT_EQ(m_key.GetErrorText(),
              "Could not update registry information on this machine.\nAccess is denied. (5)");
    // Sub-keys go in enumeration order; the one before the deep one is gone already.
    EXPECT_FALSE(KeyExists("EXSRV1", std::string(kProfile) + "\\0a0d0200"));
    EXPECT_TRUE(KeyExists("EXSRV1", std::string(kProfile) + "\\13dbb0c8"));
    EXPECT_TRUE(KeyExists("EXSRV1", kProfile));
}

TEST_F(RegistryKeyRemoval, AFailureToRemoveTheKeyItselfHasItsOwnText) {
    // The pattern ends with the profile's own name, so deleting its sub-keys still works and only
    // the last step fails. The expected text says "the registry information", while a failing
    // sub-key gives "registry information"; that word tells the two steps apart.
    AddFault({.operation = "RegDeleteKey",
              .code = ERROR_ACCESS_DENIED,
              .match = "*\\Profiles\\KSVELLORA-1"});
    EXPECT_FALSE(m_key.DeleteKeyTree(kProfile, HKEY_LOCAL_MACHINE));
    EXPECT_EQ(m_key.GetErrorText(),
              "Could not update the registry information on this machine.\n"
              "Access is denied. (5)");
    EXPECT_FALSE(KeyExists("EXSRV1", std::string(kProfile) + "\\0a0d0200"));
    EXPECT_TRUE(KeyExists("EXSRV1", kProfile));
}

// The key has to be opened before its sub-keys can be listed, so a failure here comes before
// anything is deleted.
TEST_F(RegistryKeyRemoval, AFailureToOpenTheKeyIsReported) {
    AddFault({.operation = "RegOpenKey", .code = ERROR_ACCESS_DENIED});
    EXPECT_FALSE(m_key.DeleteKeyTree(kProfile, HKEY_LOCAL_MACHINE));
    EXPECT_EQ(m_key.GetErrorText(),
              "Could not access the registry on this machine.\nAccess is denied. (5)");
    EXPECT_TRUE(KeyExists("EXSRV1", std::string(kProfile) + "\\0a0d0200"));
}

// Only the end of the list may finish the enumeration quietly. Any other code has to stop the loop
// with an error; going on would meet the same fault again and again.
TEST_F(RegistryKeyRemoval, AnEnumerationFailureEndsTheRemovalOnce) {
    AddFault({.operation = "RegEnumKey", .code = ERROR_ACCESS_DENIED});
    EXPECT_FALSE(m_key.DeleteKeyTree(kProfile, HKEY_LOCAL_MACHINE));
    EXPECT_EQ(m_key.GetErrorText(),
              "Could not read registry information on this machine.\nAccess is denied. (5)");
    EXPECT_TRUE(KeyExists("EXSRV1", kProfile));
    // Deleting again after the fault is gone still works: no key was left half-open.
    ClearFaults();
    EXPECT_TRUE(m_key.DeleteKeyTree(kProfile, HKEY_LOCAL_MACHINE)) << m_key.GetErrorText();
    EXPECT_FALSE(KeyExists("EXSRV1", kProfile));
}

// Each call has one bad argument, so each text belongs to one check. Both are refused before the
// registry is changed.
TEST_F(RegistryKeyRemoval, NeedsAKeyNameAndAParentKey) {
    const std::string attempt = "An attempt was made to remove a registry key ";
    EXPECT_FALSE(m_key.DeleteKeyTree("", HKEY_LOCAL_MACHINE));
    EXPECT_EQ(m_key.GetErrorText(),
              attempt + "without a valid key name.\n\n" + SupportContactText());
    EXPECT_FALSE(m_key.DeleteKeyTree(kProfile, nullptr));
    EXPECT_EQ(m_key.GetErrorText(),
              attempt + "without a valid open registry key.\n\n" + SupportContactText());
    EXPECT_TRUE(KeyExists("EXSRV1", kProfile));
}

}  // namespace
}  // namespace vl::library
