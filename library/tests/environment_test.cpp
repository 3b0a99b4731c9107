// MAPI start-up and its end, in every build of the environment.
#include "library/environment.h"

#include "environment_world.h"

#include <mapi/errors.h>
#include <win32/errors.h>
#include <world/identity.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vl::library {
namespace {

class MapiStartUp : public testing::EnvironmentWorld {};

TEST_F(MapiStartUp, InitializesMapiUntilTheObjectEnds) {
    // The service flag must make no difference to whether MAPI is initialized or to its end with
    // the object.
    for (bool service : {false, true}) {
        // The state belongs to the process, so each round has to begin without MAPI; otherwise the
        // check inside the block would pass by itself.
        ASSERT_FALSE(MapiIsInitialized());
        {
            CEnvironment environment;
            EXPECT_TRUE(environment.InitializeMapi(service)) << environment.GetErrorText();
            EXPECT_EQ(environment.GetErrorText(), "");
            EXPECT_TRUE(MapiIsInitialized());
        }
        EXPECT_FALSE(MapiIsInitialized()) << service;
    }
}

// MAPI counts its initializations. Had the later calls added to the count, the single undo at the
// end of the object would leave MAPI initialized and the last check would fail.
TEST_F(MapiStartUp, ASecondCallInitializesNoMoreAndTheEndUndoesItOnce) {
    {
        CEnvironment environment;
        ASSERT_TRUE(environment.InitializeMapi(false));
        EXPECT_TRUE(environment.InitializeMapi(false));
        EXPECT_TRUE(environment.InitializeMapi(true));
    }
    EXPECT_FALSE(MapiIsInitialized());
}

TEST_F(MapiStartUp, EachObjectUndoesOnlyItsOwnInitialization) {
    // Held by pointer so that the test decides when each object ends.
    auto first = std::make_unique<CEnvironment>();
    auto second = std::make_unique<CEnvironment>();
    ASSERT_TRUE(first->InitializeMapi(false));
    ASSERT_TRUE(second->InitializeMapi(false));
    first.reset();
    // Two initializations less one leaves one, so MAPI must still answer here; it stops only when
    // the second object ends.
    EXPECT_TRUE(MapiIsInitialized());
    second.reset();
    EXPECT_FALSE(MapiIsInitialized());
}

TEST_F(MapiStartUp, WithoutTheMessagingLibraryTheLoadFailureIsReportedBeforeMapi) {
    // BARE is set up without the messaging library, so loading MAPI32.DLL fails with system code
    // 126.
    m_organization->World().Workstation("BARE", world::Platform::NT, false);
    // The identity must be in place before the environment is used, since it decides on which
    // machine the calls run.
    world::ScopedIdentity onBare("BARE", "ACME\\jdoe");
    // A failing MAPIInitialize would give another text; this one is never reached.
    AddFault({.operation = "MAPIInitialize", .code = 0x80040111});
    {
        CEnvironment environment;
        EXPECT_FALSE(environment.InitializeMapi(false));
        EXPECT_EQ(environment.GetErrorText(),
                  "Could not load MAPI32.DLL.\nThe specified module could not be found. (126)");
        EXPECT_FALSE(MapiIsInitialized());
    }
    EXPECT_FALSE(MapiIsInitialized());
}

TEST_F(MapiStartUp, AFailedInitializationGivesTheMapiTextAndMayBeRepeated) {
    // The rule is limited by count: it fails the first call and lets the repeat through.
    AddFault({.operation = "MAPIInitialize", .code = 0x80040111, .when = world::FaultWhen::Count});
    {
        CEnvironment environment;
        EXPECT_FALSE(environment.InitializeMapi(true));
        EXPECT_EQ(environment.GetErrorText(),
                  "Could not initialize MAPI.\nMAPI failed to login. (80040111)");
        EXPECT_FALSE(MapiIsInitialized());
        // The repeat on the same object succeeds, so a failed attempt must not be remembered as an
        // initialization.
        EXPECT_TRUE(environment.InitializeMapi(true));
        // The service's and the forms' builds clear the text of the failure before they try
        // again; the administration programs keep it.
        EXPECT_EQ(environment.GetErrorText(),
                  kBuildKind == BuildKind::Administration
                      ? "Could not initialize MAPI.\nMAPI failed to login. (80040111)"
                      : "");
    }
    EXPECT_FALSE(MapiIsInitialized());
}

TEST_F(MapiStartUp, AnObjectThatNeverInitializedLeavesAnotherObjectsMapiAlone) {
    CEnvironment holder;
    // The holder's initialization is the only one. If the idle object undid one it never made, the
    // count would drop from one to zero and the check below would fail.
    ASSERT_TRUE(holder.InitializeMapi(false));
    { CEnvironment idle; }
    EXPECT_TRUE(MapiIsInitialized());
}

}  // namespace
}  // namespace vl::library
