/*
 * Tests a menu bar that comes with a dialog template, a bar set on a dialog later, and pop-up
 * menus. CMenuDialog collects the command ids that reach its message map, which shows whether a
 * choice was returned to the caller or sent to the window. Pop-up choices are scripted through the
 * fixture's automation before the menu is tracked.
 */
#include "mfc/dialog.h"
#include "mfc/menu.h"
#include "window_fixture.h"
#include "window_test_resources.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <vector>

namespace {

class CMenuDialog : public CDialog {
public:
    CMenuDialog() : CDialog(IDD_MENU_OWNER) {}
    std::vector<UINT> m_commands;

protected:
    afx_msg void OnCommandRange(UINT id) { m_commands.push_back(id); }
    DECLARE_MESSAGE_MAP()
};

// The first range takes in the pop-up's ids 101 and 102, the second the ids of the File menu. Both
// lead to one handler, which therefore needs the id as its argument.
BEGIN_MESSAGE_MAP(CMenuDialog, CDialog)
ON_COMMAND_RANGE(100, 199, OnCommandRange)
ON_COMMAND_RANGE(IDM_OPEN, IDM_SAVE, OnCommandRange)
END_MESSAGE_MAP()

class MenuTest : public vl::mfc::testing::WindowTest {
protected:
    void SetUp() override { ASSERT_TRUE(m_dialog.Create(IDD_MENU_OWNER)); }
    void TearDown() override {
        m_dialog.DestroyWindow();
        WindowTest::TearDown();
    }
    CMenuDialog m_dialog;
};

TEST_F(MenuTest, TheTemplatesMenuIsTheDialogsBarAboveItsClientArea) {
    CMenu* bar = m_dialog.GetMenu();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuItemCount(), 1u);
    CMenu* file = bar->GetSubMenu(0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetMenuItemID(0), static_cast<UINT>(IDM_OPEN));
    EXPECT_EQ(file->GetMenuItemID(1), static_cast<UINT>(IDM_SAVE));
    m_dialog.ShowWindow(SW_SHOW);
    CRect window;
    CRect client;
    CRect item;
    m_dialog.GetWindowRect(window);
    m_dialog.GetClientRect(client);
    // The item's rectangle is in screen coordinates, like the window's, so the two can be compared
    // directly.
    ASSERT_TRUE(GetMenuItemRect(m_dialog.m_hWnd, bar->m_hMenu, 0, item));
    EXPECT_GT(item.Height(), 0);
    EXPECT_LT(item.top, window.top + window.Height() - client.Height());
    // The bar takes room inside the window, the client area keeps the template's size.
    CRect size(0, 0, 160, 60);
    // MapDialogRect turns the template's 160 by 60 dialog units into pixels for the dialog's font.
    m_dialog.MapDialogRect(size);
    EXPECT_EQ(client, size);
    EXPECT_GT(window.Height(), client.Height());
    // EnableMenuItem returns the state before the call, so each line checks what the previous one
    // left.
    EXPECT_EQ(file->EnableMenuItem(IDM_SAVE, MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(file->EnableMenuItem(IDM_SAVE, MF_ENABLED), MF_GRAYED);
}

TEST_F(MenuTest, AMenuSetLaterTakesItsRoomFromTheClientArea) {
    CDialog plain;
    ASSERT_TRUE(plain.Create(IDD_DATA));
    plain.ShowWindow(SW_SHOW);
    CRect windowBefore;
    CRect clientBefore;
    plain.GetWindowRect(windowBefore);
    plain.GetClientRect(clientBefore);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDM_MAIN));
    ASSERT_TRUE(plain.SetMenu(&menu));
    CRect window;
    CRect client;
    plain.GetWindowRect(window);
    plain.GetClientRect(client);
    // The outer size stays fixed when a bar is added to an existing window, so the bar's height
    // must come out of the client area.
    EXPECT_EQ(window.Size(), windowBefore.Size());
    EXPECT_LT(client.Height(), clientBefore.Height());
    plain.SetMenu(nullptr);
    plain.GetClientRect(client);
    EXPECT_EQ(client, clientBefore);
    plain.DestroyWindow();
}

TEST_F(MenuTest, APopUpMenuReturnsOrPostsTheCommandChosen) {
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    popup.AppendMenu(MF_STRING, 101, "&Change form...");
    popup.AppendMenu(MF_STRING, 102, "&Validation form...");
    EXPECT_EQ(popup.GetMenuItemCount(), 2u);
    // The choice is queued first because TrackPopupMenu returns only once the menu is closed.
    m_automation.ExpectPopupMenu(102);
    EXPECT_EQ(popup.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, 10, 10, &m_dialog), 102);
    EXPECT_TRUE(m_dialog.m_commands.empty());
    // Without TPM_RETURNCMD the command comes to the window as WM_COMMAND, after the call.
    m_automation.ExpectPopupMenu(101);
    // Here the result means success and is not the command id.
    EXPECT_TRUE(popup.TrackPopupMenu(TPM_LEFTALIGN, 10, 10, &m_dialog));
    EXPECT_TRUE(m_dialog.m_commands.empty());
    // The posted command waits in the event queue until this call delivers it to the dialog.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_dialog.m_commands, std::vector<UINT>{101});
    // A menu nobody expected is dismissed and fails.
    EXPECT_EQ(popup.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &m_dialog), 0);
    EXPECT_EQ(TakeFailures(), std::vector<std::string>{"unexpected pop-up menu"});
}

}  // namespace
