// The Windows NT check of setup and the forms.
#include "library/environment.h"

#include "environment_world.h"

#include <world/identity.h>

#include <gtest/gtest.h>

namespace vl::library {
namespace {

class WindowsVersion : public testing::EnvironmentWorld {};

TEST_F(WindowsVersion, TellsWindowsNTFromWindows95) {
    m_organization->World().Workstation("WIN95", world::Platform::Win95);
    struct Case {
        const char* machine;
        bool isNT;
    } cases[] = {{"EXSRV1", true}, {"WKS1", true}, {"WIN95", false}};
    for (const Case& c : cases) {
        // The identity is renewed in each round and set before the environment exists, so the
        // version asked for is that of the case's machine.
        world::ScopedIdentity identity(c.machine, "ACME\\jdoe");
        CEnvironment environment;
        // The flag starts as the opposite of the expected answer, so a call that succeeds without
        // setting it is noticed.
        bool isNT = !c.isNT;
        EXPECT_TRUE(environment.IsWindowsNT(isNT)) << c.machine;
        EXPECT_EQ(isNT, c.isNT) << c.machine;
        EXPECT_EQ(environment.GetErrorText(), "");
    }
}

TEST_F(WindowsVersion, AFailedCheckGivesTheSystemTextAndLeavesTheFlagFalse) {
    // System code 5 supplies the second line of the expected text, "Access is denied. (5)".
    AddFault({.operation = "GetVersionEx", .code = 5});
    CEnvironment environment;
    bool isNT = true;
    // The return value tells whether the check could be made and the flag holds the answer.
    // Starting from true shows that a failure sets the flag to false.
    EXPECT_FALSE(environment.IsWindowsNT(isNT));
    EXPECT_FALSE(isNT);
    EXPECT_EQ(environment.GetErrorText(),
              "Could not retrieve information about the version of Windows running on this "
              "machine.\nAccess is denied. (5)");
}

}  // namespace
}  // namespace vl::library
