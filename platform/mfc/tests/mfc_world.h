// A fresh world for the class library's tests: a workstation that the tests run on, a server
// with its ADD-INS share, and an empty folder C:\Data on the workstation.
#pragma once

#include "win32/files.h"

#include <organization/organization_test.h>

#include <gtest/gtest.h>

namespace vl::mfc::testing {

class MfcWorldTest : public vl::organization::testing::OrganizationTest {
protected:
    void SetUp() override {
        OrganizationTest::SetUp();
        SmallWorld({"jdoe", "secret", "John Doe"});
        ASSERT_TRUE(CreateDirectory("C:\\Data", nullptr));
    }
};

}  // namespace vl::mfc::testing
