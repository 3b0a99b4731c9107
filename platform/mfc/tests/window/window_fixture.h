// Tests of the window library run under automation: a modal loop that no script drives is
// cancelled and fails the test, as does a message box nobody expected.
#pragma once

#include "mfc/automation.h"
#include "mfc/geometry.h"

#include <organization/organization_test.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const CRect& rect, std::ostream* out) {
    *out << "(" << rect.left << ", " << rect.top << ")-(" << rect.right << ", " << rect.bottom
         << ")";
}
inline void PrintTo(const CPoint& point, std::ostream* out) {
    *out << "(" << point.x << ", " << point.y << ")";
}
inline void PrintTo(const CSize& size, std::ostream* out) {
    *out << size.cx << " x " << size.cy;
}

namespace vl::mfc::testing {

// The automation's checks on top of a fixture with or without a world.
template <class Fixture>
class AutomatedTest : public Fixture {
protected:
    void TearDown() override {
        EXPECT_EQ(m_automation.Failures(), std::vector<std::string>{});
        EXPECT_EQ(m_automation.Unused(), std::vector<std::string>{});
        Fixture::TearDown();
    }

    // The failures so far, forgotten (for tests whose point is a failure).
    std::vector<std::string> TakeFailures() {
        std::vector<std::string> failures = m_automation.Failures();
        m_automation.ClearFailures();
        return failures;
    }

    vl::ui::Automation m_automation;
};

class WindowTest : public AutomatedTest<::testing::Test> {};

// With a world, for what the world keeps (the clipboard of the machine).
class WindowWorldTest : public AutomatedTest<vl::organization::testing::OrganizationTest> {
protected:
    void SetUp() override {
        OrganizationTest::SetUp();
        m_organization->Site("East").Server("EXSRV1", "East").Workstation("WKS1");
        RunAs("WKS1");
    }
};

}  // namespace vl::mfc::testing
