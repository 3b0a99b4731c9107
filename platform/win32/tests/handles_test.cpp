/*
 * Checks that a closed handle is refused and its value not given out again, and that threads keep
 * separate last errors.
 */
#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/last_error.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Adds nothing to KernelObject; AddHandle just needs an object to hold.
struct Dummy : vl::win32::KernelObject {};

TEST(Handles, ClosingAnUnknownOrClosedHandleFailsWithInvalidHandle) {
    HANDLE handle = vl::win32::AddHandle(std::make_shared<Dummy>());
    EXPECT_TRUE(CloseHandle(handle));
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(nullptr));
}

TEST(Handles, HandleValuesAreNeverReused) {
    HANDLE first = vl::win32::AddHandle(std::make_shared<Dummy>());
    CloseHandle(first);
    HANDLE second = vl::win32::AddHandle(std::make_shared<Dummy>());
    EXPECT_NE(first, second);
    // With reuse, the stale value would find the second object.
    EXPECT_EQ(vl::win32::FindHandle(first), nullptr);
    CloseHandle(second);
}

TEST(LastError, IsKeptPerThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    std::thread other([] {
        // A new thread starts at 0, not with its creator's error.
        EXPECT_EQ(GetLastError(), 0u);
        SetLastError(ERROR_FILE_NOT_FOUND);
    });
    other.join();
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
