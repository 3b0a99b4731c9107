/*
 * Checks that text on the clipboard is shared by the processes of one machine, kept apart between
 * machines and guarded by opening and closing, and that global memory blocks count their locks.
 * The clipboard tests run in a temporary world with two workstations, each holding a copy of a
 * child program. They put and take text in this process, or start the child to act as another one.
 * The child answers through its exit code and a report file whose path it finds in the
 * environment.
 */
#include "win32/clipboard.h"

#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/last_error.h"
#include "win32/process.h"
#include "win32/sync.h"

#include <world/builder.h>
#include <world/faults.h>
#include <world/identity.h>
#include <world/paths.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Size 0 means just enough for the text and its terminator. A larger block keeps unset bytes
// behind the terminator; a size below the text's length would be overrun by the copy.
HGLOBAL TextBlock(const char* text, SIZE_T size = 0) {
    std::size_t length = std::strlen(text) + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : length);
    std::memcpy(GlobalLock(block), text, length);
    GlobalUnlock(block);
    return block;
}

// Puts text on the clipboard as an editor's cut does.
void PutText(const char* text) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    // A successful call hands the block over to the clipboard, so it is not freed here.
    ASSERT_NE(SetClipboardData(CF_TEXT, TextBlock(text)), nullptr);
    ASSERT_TRUE(CloseClipboard());
}

// The clipboard's text as a paste takes it; nullopt when it holds none.
std::optional<std::string> TakeText() {
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(OpenClipboard(nullptr));
    std::optional<std::string> text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        // The text is copied into the string while the block is locked and the clipboard open; the
        // pointer is not to be used later.
        text = static_cast<const char*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    EXPECT_TRUE(CloseClipboard());
    return text;
}

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override {
        m_world.emplace();
        m_world->Builder()
            .Workstation("WKS1")
            .Workstation("WKS2")
            .Account({"jdoe", "secret", "John Doe"})
            .DefaultMachine("WKS1")
            .DefaultAccount("WKS1", "ACME\\jdoe")
            .DefaultAccount("WKS2", "ACME\\jdoe");
        // Both machines need the program, since RunChild starts it from the C: drive of whichever
        // machine is current.
        for (const char* machine : {"WKS1", "WKS2"}) {
            auto host = vl::world::World::Current().Read([&](vl::world::Db& db) {
                return *vl::world::HostPathOnMachine(db, machine, "C:\\TOOLS\\CHILD.EXE");
            });
            fs::create_directories(host.parent_path());
            // The child program must lie beside the test's own executable, which is found through
            // /proc, not the working directory.
            fs::copy_file(fs::read_symlink("/proc/self/exe").parent_path() / "process_child", host);
        }
        m_report = m_world->Folder() / "report.txt";
        // The child is started without an environment of its own, so it inherits this variable.
        setenv("VL_TEST_REPORT", m_report.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VL_TEST_REPORT");
        m_world.reset();
    }

    // Runs the test program on the current machine and gives its exit code.
    DWORD RunChild(std::string arguments) {
        // CreateProcess takes a writable command line, so it needs a string of its own. A failed
        // start gives the last error plus 1000, for instance 1002 for error 2, which keeps it
        // apart from the small exit codes the tests expect.
        std::string commandLine = "C:\\TOOLS\\CHILD.EXE " + arguments;
        STARTUPINFO startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcess(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           nullptr, &startup, &started))
            return GetLastError() + 1000;
        WaitForSingleObject(started.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(started.hProcess, &code);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
        return code;
    }
    // Gives the first line and removes the file, so a later check cannot pass on an old report.
    // Without a file the result is empty.
    std::string ChildReport() {
        std::ifstream file(m_report);
        std::string line;
        std::getline(file, line);
        fs::remove(m_report);
        return line;
    }

    // Optional, so that SetUp and TearDown decide when the world begins and ends for each test.
    std::optional<vl::world::TemporaryWorld> m_world;
    fs::path m_report;
};

TEST_F(Clipboard, TextTravelsBetweenTheProcessesOfOneMachine) {
    PutText("Sales & Marketing");
    EXPECT_EQ(RunChild("clipboard-get"), 0u);
    EXPECT_EQ(ChildReport(), "Sales & Marketing");
    // The inner quotes keep the words together as one argument.
    EXPECT_EQ(RunChild("clipboard-set \"from the other process\""), 0u);
    EXPECT_EQ(TakeText(), "from the other process");
}

TEST_F(Clipboard, EachMachineHasItsOwnClipboard) {
    PutText("on WKS1");
    // From here to the end of the test this process acts on WKS2, and so do the children it
    // starts.
    vl::world::ScopedIdentity elsewhere("WKS2", "ACME\\jdoe");
    EXPECT_EQ(TakeText(), std::nullopt);
    EXPECT_EQ(RunChild("clipboard-get"), 0u);
    EXPECT_EQ(ChildReport(), "<none>");
    PutText("on WKS2");
    {
        // The inner identity ends with the block, after which WKS2 is current again.
        vl::world::ScopedIdentity back("WKS1", "ACME\\jdoe");
        EXPECT_EQ(TakeText(), "on WKS1");
    }
    EXPECT_EQ(TakeText(), "on WKS2");
}

TEST_F(Clipboard, EmptyingRemovesTheText) {
    PutText("gone soon");
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    // Checked within the same opening, and once more below after closing.
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(TakeText(), std::nullopt);
}

TEST_F(Clipboard, TheTextEndsAtItsTerminatorAndOnlyTextIsKept) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The block has 64 bytes but the text only 6 with its terminator; the paste must not bring the
    // rest along.
    ASSERT_NE(SetClipboardData(CF_TEXT, TextBlock("short", 64)), nullptr);
    SetLastError(0);
    // The refused format must leave the text set just before in place.
    EXPECT_EQ(SetClipboardData(2 /* a bitmap */, TextBlock("x")), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetClipboardData(2), nullptr);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(TakeText(), "short");
}

TEST_F(Clipboard, TheCallsNeedTheClipboardOpen) {
    PutText("kept");
    SetLastError(0);
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    SetLastError(0);
    HGLOBAL block = TextBlock("refused");
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    // A refused block still belongs to the caller, so the test frees it.
    GlobalFree(block);
    SetLastError(0);
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    SetLastError(0);
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_EQ(TakeText(), "kept");
}

TEST_F(Clipboard, AnotherThreadCannotOpenItWhileItIsOpen) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Starts as TRUE, so the check below fails unless the thread really stores a refusal.
    BOOL opened = TRUE;
    DWORD error = 0;
    std::thread([&] {
        opened = OpenClipboard(nullptr);
        // The last error belongs to the thread, so it must be read there and not after the join.
        error = GetLastError();
    }).join();
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseClipboard());
    std::thread([&] {
        opened = OpenClipboard(nullptr);
        // The thread that opened the clipboard closes it again before it ends.
        CloseClipboard();
    }).join();
    EXPECT_TRUE(opened);
}

TEST_F(Clipboard, AFaultRuleKeepsTheClipboardFromOpening) {
    // The rule names no machine or subject. It is stored in the world, not in this process, so the
    // child meets it too.
    vl::world::World::Current().Write([](vl::world::Db& db) {
        vl::world::FaultRule rule;
        rule.operation = "OpenClipboard";
        rule.code = ERROR_ACCESS_DENIED;
        vl::world::AddFaultRule(db, rule);
    });
    SetLastError(0);
    EXPECT_FALSE(OpenClipboard(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RunChild("clipboard-set text"), 2u);  // the child cannot open it either
}

// Uses no fixture, as these calls are to work without a world.
TEST(GlobalMemory, LocksAreCountedAndFreedBlocksAreRefused) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8);
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[7], 0);
    EXPECT_EQ(GlobalLock(block), bytes);
    EXPECT_TRUE(GlobalUnlock(block));  // still locked once
    // A nonzero error is set first, to show that the last unlock clears it. That unlock returns
    // FALSE although it succeeded; only NO_ERROR tells it from a failure.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), NO_ERROR);
    EXPECT_EQ(GlobalFree(block), nullptr);
    // One handle was valid until freed; the other is the address of a local variable and never
    // came from GlobalAlloc.
    for (HGLOBAL bad : {block, static_cast<HGLOBAL>(&bytes)}) {
        SetLastError(0);
        EXPECT_EQ(GlobalLock(bad), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(GlobalUnlock(bad));
        // GlobalFree gives null on success and the handle itself on failure.
        EXPECT_EQ(GlobalFree(bad), bad);
    }
}

}  // namespace
