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
        m_organization->Site("East")
            .Server("EXSRV1", "East")
            .Workstation("WKS1")
            .Account({"jdoe", "secret", "John Doe"});
        RunAs("WKS1", "ACME\\jdoe");
        ASSERT_TRUE(CreateDirectory("C:\\Data", nullptr));
    }
};

}  // namespace vl::mfc::testing
