// Worlds for the library's tests: two Exchange servers of one site and a workstation, each test
// in a fresh temporary folder; the directory API's message library sits on the servers only.
#pragma once

#include <organization/organization_test.h>

namespace vl::library::testing {

class LibraryWorld : public organization::testing::OrganizationTest {
protected:
    void SetUp() override {
        OrganizationTest::SetUp();
        m_organization->Site("East")
            .Server("EXSRV1", "East")
            .Server("EXSRV2", "East")
            .Workstation("WKS1")
            .Account({"jdoe", "secret", "John Doe"});
        RunAs("EXSRV1");
    }
};

}  // namespace vl::library::testing
