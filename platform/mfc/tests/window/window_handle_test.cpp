/*
 * Checks how window handles relate to processes and threads. A handle carries the id of the
 * process that made it, so it can be tested against this process, against a forked child and from
 * a second thread.
 */
#include "mfc/dialog.h"
#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/last_error.h"
#include "win32/sync.h"
#include "win32/thread.h"
#include "window_fixture.h"
#include "window_test_resources.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using WindowHandleTest = vl::mfc::testing::WindowTest;

// The process id fills the upper 32 bits and the process's own number the lower 32: process 1000
// with number 7 gives 0x000003E800000007. The id is taken as 64 bits so that the shift keeps it.
HWND HandleOf(std::uint64_t pid, std::uint32_t local) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>((pid << 32) | local));
}

TEST_F(WindowHandleTest, AHandleNamesTheProcessThatMadeTheWindow) {
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_DATA));
    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(dialog.m_hWnd, &pid), 0u);
    EXPECT_EQ(pid, GetCurrentProcessId());
    auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(dialog.m_hWnd));
    EXPECT_EQ(value >> 32, GetCurrentProcessId());
    // Children have handles of their own.
    EXPECT_NE(dialog.GetDlgItem(IDC_NAME)->m_hWnd, dialog.m_hWnd);
    dialog.DestroyWindow();
    // Rebuilds the old handle from the value saved before the window was destroyed, since the
    // dialog's own member need not hold it any more.
    EXPECT_FALSE(IsWindow(HandleOf(GetCurrentProcessId(), static_cast<std::uint32_t>(value))));
}

TEST_F(WindowHandleTest, AnotherProcesssHandleAnswersWhileThatProcessRuns) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child only sleeps until it is killed. _exit keeps it from running on into the test
    // framework if pause ever returns.
    if (child == 0) {
        pause();
        _exit(0);
    }
    HWND foreign = HandleOf(static_cast<std::uint64_t>(child), 7);
    // The child has made no window and 7 is an arbitrary number; the handle is accepted because
    // its process is running.
    EXPECT_TRUE(IsWindow(foreign));
    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(foreign, &pid), static_cast<DWORD>(child));
    EXPECT_EQ(pid, static_cast<DWORD>(child));
    EXPECT_NE(CWnd::FromHandle(foreign), nullptr);
    kill(child, SIGKILL);
    // A killed child keeps its process id until it has been waited for, so this must come before
    // the checks that the handle is dead.
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(IsWindow(foreign));
    // A value that is neither 0 nor the child's id shows that the failing call really writes 0.
    pid = 99;
    EXPECT_EQ(GetWindowThreadProcessId(foreign, &pid), 0u);
    EXPECT_EQ(pid, 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowHandleTest, WindowsOfAnotherThreadAreHandledOnTheirOwn) {
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_DATA));
    HWND edit = dialog.GetDlgItem(IDC_NAME)->m_hWnd;
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](LPVOID parameter) -> DWORD {
            // Runs on the worker, with the edit's handle passed in as the thread parameter.
            SetWindowText(static_cast<HWND>(parameter), "from the worker");
            return 0;
        },
        edit, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    // The worker's call waits for this thread's loop, as SendMessage does.
    while (WaitForSingleObject(worker, 0) == WAIT_TIMEOUT)
        QCoreApplication::processEvents();
    CloseHandle(worker);
    CString text;
    dialog.GetDlgItemText(IDC_NAME, text);
    EXPECT_EQ(text, "from the worker");
    dialog.DestroyWindow();
}

}  // namespace
