// A fresh world for the class library's tests: a workstation that the tests run on, a server
// with its ADD-INS share, and an empty folder C:\Data on the workstation.
#pragma once

#include "win32/files.h"
#include "world/builder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace vl::mfc::testing {

class MfcWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_world.emplace();
        m_world->Builder()
            .Site("East")
            .Server("EXSRV1", "East")
            .Workstation("WKS1")
            .Account({"jdoe", "secret", "John Doe"})
            .DefaultMachine("WKS1")
            .DefaultAccount("WKS1", "ACME\\jdoe");
        ASSERT_TRUE(CreateDirectory("C:\\Data", nullptr));
    }
    void TearDown() override { m_world.reset(); }

    static void PutFile(std::string_view path, std::string_view bytes) {
        ASSERT_EQ(vl::win32::WriteWorldFile(path, bytes), 0u) << path;
    }
    static std::string FileBytes(std::string_view path) {
        std::string bytes;
        EXPECT_EQ(vl::win32::ReadWorldFile(path, bytes), 0u) << path;
        return bytes;
    }

    std::optional<vl::world::TemporaryWorld> m_world;
};

}  // namespace vl::mfc::testing
