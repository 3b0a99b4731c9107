/*
 * Checks the buffer allocator by its count of live buffers, which the leak tests read first and
 * compare at the end, so buffers held elsewhere do not disturb the result. Buffers form trees: one
 * is allocated, more are linked to it, and freeing the first releases them together. The property
 * tests measure a set of values, allocate one buffer of that size and copy into it. One further
 * test runs a separate program that ends while it still allocates.
 */
#include "mapi/memory.h"

#include "mapi/property.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace vl::mapi {
namespace {

// The buffers' bookkeeping lasts until the process's very end: a thread that allocates while
// the process ends finds it whole. The sanitizer build reports a use of freed bookkeeping on
// the program's output, and may then hang in its leak check: the wait is bounded.
TEST(Memory, AProcessMayEndWhileAnotherOfItsThreadsAllocates) {
    std::filesystem::path program =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "mapi_end_while_allocating";
    // The process ID in the name keeps test processes that run at the same time from writing to
    // the same file. The ten runs share the file, and each child truncates it on opening.
    std::filesystem::path output =
        std::filesystem::temp_directory_path() / ("mapi-end-" + std::to_string(getpid()) + ".txt");
    for (int run = 0; run < 10; ++run) {
        pid_t child = fork();
        if (child == 0) {
            std::FILE* file = std::freopen(output.c_str(), "w", stderr);
            // Standard output joins standard error in the file, so a report is found whichever of
            // the two it is written to.
            if (file)
                dup2(fileno(file), 1);
            execl(program.c_str(), "mapi_end_while_allocating", nullptr);
            // Reached only when execl fails. The status 127 makes the exit check below fail, and
            // _exit skips the exit handlers and stream buffers that the child inherited from the
            // test process.
            _exit(127);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        pid_t ended = 0;
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             (ended = waitpid(child, &status, WNOHANG)) == 0 &&
             std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ended == 0) {
            // The variable ended stays 0 here, which marks the run as hung for the checks below.
            // The blocking wait collects the killed child and leaves its signal in status.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        std::ifstream file(output);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_NE(ended, 0) << run << ": it did not end\n" << text;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run << ": " << status;
        EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << run << ":\n" << text;
        // Without this, a program that hangs each time would cost 10 runs of 60 seconds, ten
        // minutes in all.
        if (::testing::Test::HasFailure())
            break;
    }
    std::filesystem::remove(output);
}

TEST(Memory, FreeingABufferFreesWhatWasAllocatedMoreOnIt) {
    std::size_t before = LiveBufferCount();
    void* parent = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(16, &parent), S_OK);
    void* child = nullptr;
    ASSERT_EQ(MAPIAllocateMore(32, parent, &child), S_OK);
    void* grandchild = nullptr;
    // Linked to a linked buffer: it still goes with the first one.
    ASSERT_EQ(MAPIAllocateMore(8, child, &grandchild), S_OK);
    std::memset(grandchild, 0x5A, 8);
    EXPECT_EQ(LiveBufferCount(), before + 3);
    MAPIFreeBuffer(parent);
    EXPECT_EQ(LiveBufferCount(), before);
}

TEST(Memory, ALinkedBufferFreedAloneStaysUntilItsParentGoes) {
    std::size_t before = LiveBufferCount();
    void* parent = nullptr;
    void* child = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(4, &parent), S_OK);
    ASSERT_EQ(MAPIAllocateMore(4, parent, &child), S_OK);
    EXPECT_EQ(MAPIFreeBuffer(child), 0u);
    EXPECT_EQ(LiveBufferCount(), before + 2);
    MAPIFreeBuffer(parent);
    EXPECT_EQ(LiveBufferCount(), before);
}

TEST(Memory, FreeingNullOrAForeignPointerIsHarmless) {
    std::size_t before = LiveBufferCount();
    int local = 0;
    EXPECT_EQ(MAPIFreeBuffer(nullptr), 0u);
    EXPECT_EQ(MAPIFreeBuffer(&local), 0u);
    void* buffer = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(4, &buffer), S_OK);
    MAPIFreeBuffer(buffer);
    EXPECT_EQ(MAPIFreeBuffer(buffer), 0u);  // a second free is ignored
    EXPECT_EQ(LiveBufferCount(), before);
}

TEST(Memory, AllocateMoreNeedsAMessagingBuffer) {
    int local = 0;
    // Starts as a non-null value so that the null check below proves that the failing call cleared
    // it.
    void* result = reinterpret_cast<void*>(1);
    EXPECT_EQ(MAPIAllocateMore(4, &local, &result), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(MAPIAllocateMore(4, nullptr, &result), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(MAPIAllocateBuffer(4, nullptr), MAPI_E_INVALID_PARAMETER);
}

TEST(Memory, BuffersComeZeroed) {
    void* buffer = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(64, &buffer), S_OK);
    auto* bytes = static_cast<BYTE*>(buffer);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(bytes[i], 0);
    MAPIFreeBuffer(buffer);
}

TEST(Memory, FreeProwsFreesEveryRowAndTheSet) {
    std::size_t before = LiveBufferCount();
    void* buffer = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(CbNewSRowSet(2), &buffer), S_OK);
    auto* rows = static_cast<LPSRowSet>(buffer);
    // The set is built from the outside in: its own buffer first, then a value array for each row.
    // Arrays that FreeProws left behind would keep the count above its starting value.
    rows->cRows = 2;
    for (ULONG i = 0; i < 2; ++i) {
        std::vector<Property> values = {Property::String(PR_SUBJECT, "row"),
                                        Property::Long(PR_IMPORTANCE, 1)};
        ASSERT_EQ(ToPropValueArray(values, &rows->aRow[i].cValues, &rows->aRow[i].lpProps), S_OK);
    }
    FreeProws(rows);
    FreeProws(nullptr);
    EXPECT_EQ(LiveBufferCount(), before);
}

// Holds four values that differ in how they keep their data: a string and a byte array behind one
// pointer, a number held in place, and a list of strings behind two levels of pointers. A copy has
// to move all but the number and redirect the pointers. The values point into the fixture's own
// members, so a test can change the originals after copying.
class CopyProps : public ::testing::Test {
protected:
    void SetUp() override {
        m_binary = {1, 2, 3};
        m_values[0].ulPropTag = PR_SUBJECT;
        m_values[0].Value.lpszA = m_text;
        m_values[1].ulPropTag = PR_ENTRYID;
        m_values[1].Value.bin = {static_cast<ULONG>(m_binary.size()), m_binary.data()};
        m_values[2].ulPropTag = PR_IMPORTANCE;
        m_values[2].Value.l = 2;
        m_values[3].ulPropTag = PROP_TAG(PT_MV_STRING8, 0x6810);
        m_values[3].Value.MVszA = {2, m_list};
    }

    char m_text[8] = "Subject";
    char m_first[4] = "one";
    char m_second[4] = "two";
    LPSTR m_list[2] = {m_first, m_second};
    std::vector<BYTE> m_binary;
    SPropValue m_values[4] = {};
};

TEST_F(CopyProps, TheCopyLivesInTheOneBufferItWasCounted) {
    ULONG size = 0;
    ASSERT_EQ(ScCountProps(4, m_values, &size), S_OK);
    // Beside the four structures come 8 bytes for "Subject" with its terminator, 3 for the binary,
    // two string pointers, and 4 + 4 = 8 for "one" and "two". It is a lower bound, since padding
    // for alignment may add to it.
    EXPECT_GE(size, 4 * sizeof(SPropValue) + 8 + 3 + 2 * sizeof(LPSTR) + 8);
    void* buffer = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(size, &buffer), S_OK);
    ULONG used = 0;
    ASSERT_EQ(ScCopyProps(4, m_values, buffer, &used), S_OK);
    // The two functions must agree to the byte: the caller allocates by the count, and a copy that
    // used more would run past the buffer.
    EXPECT_EQ(used, size);
    // The originals change; the copy does not, and all its pointers lie inside the buffer.
    std::strcpy(m_text, "Changed");
    m_binary[0] = 9;
    m_first[0] = 'X';
    auto* copy = static_cast<LPSPropValue>(buffer);
    auto* begin = static_cast<BYTE*>(buffer);
    auto inside = [&](const void* pointer) {
        auto* at = static_cast<const BYTE*>(pointer);
        return at >= begin && at < begin + size;
    };
    EXPECT_STREQ(copy[0].Value.lpszA, "Subject");
    EXPECT_TRUE(inside(copy[0].Value.lpszA));
    EXPECT_EQ(copy[1].Value.bin.lpb[0], 1);
    EXPECT_TRUE(inside(copy[1].Value.bin.lpb));
    EXPECT_EQ(copy[2].Value.l, 2);
    EXPECT_STREQ(copy[3].Value.MVszA.lppszA[0], "one");
    EXPECT_STREQ(copy[3].Value.MVszA.lppszA[1], "two");
    EXPECT_TRUE(inside(copy[3].Value.MVszA.lppszA));
    EXPECT_TRUE(inside(copy[3].Value.MVszA.lppszA[1]));
    MAPIFreeBuffer(buffer);
}

TEST_F(CopyProps, AValueOfAnUnknownTypeIsRefused) {
    m_values[2].ulPropTag = PROP_TAG(0x0048, 0x6811);  // a type the system never uses
    ULONG size = 0;
    // The refused value is the third, behind two good ones, so a single bad type fails the whole
    // call.
    EXPECT_EQ(ScCountProps(4, m_values, &size), MAPI_E_INVALID_PARAMETER);
    BYTE target[512];
    EXPECT_EQ(ScCopyProps(4, m_values, target, nullptr), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(ScCountProps(-1, m_values, &size), MAPI_E_INVALID_PARAMETER);
}

}  // namespace
}  // namespace vl::mapi
