// The toolbar class: buttons by command, their enabled state, and images from a module.
#include "mfc/toolbar.h"
#include "mfc/window_api.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QToolBar>

namespace {

using ToolbarTest = vl::mfc::testing::WindowTest;

// Talks to the toolbar through window messages alone. Enabling and querying go by command id,
// while TB_GETBUTTON goes by position, where the separator counts too.
TEST_F(ToolbarTest, ButtonsAreFoundByCommandAndKeepTheirState) {
    HWND frame = CreateWindowEx(0, "STATIC", "Frame", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr,
                                nullptr, nullptr);
    HWND toolbar = CreateWindowEx(0, TOOLBARCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 24,
                                  frame, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    ASSERT_NE(toolbar, nullptr);
    // Each entry gives image, command, state, style, data and string, with -1 for no string.
    // Command 41 starts with state 0, so it is disabled, and carries the value 7 to be read back
    // later.
    TBBUTTON buttons[] = {{0, 40, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, -1},
                          {0, 0, 0, TBSTYLE_SEP, 0, -1},
                          {0, 41, 0, TBSTYLE_BUTTON, 7, -1}};
    ASSERT_TRUE(SendMessage(toolbar, TB_ADDBUTTONS, 3, reinterpret_cast<LPARAM>(buttons)));
    EXPECT_EQ(SendMessage(toolbar, TB_BUTTONCOUNT, 0, 0), 3);
    EXPECT_NE(SendMessage(toolbar, TB_ISBUTTONENABLED, 40, 0), 0);
    EXPECT_EQ(SendMessage(toolbar, TB_ISBUTTONENABLED, 41, 0), 0);

    // The low word of the last argument is the new state. The two calls swap the initial states,
    // so a toolbar that ignored them would fail the checks below.
    EXPECT_TRUE(SendMessage(toolbar, TB_ENABLEBUTTON, 41, MAKELONG(TRUE, 0)));
    EXPECT_TRUE(SendMessage(toolbar, TB_ENABLEBUTTON, 40, MAKELONG(FALSE, 0)));
    EXPECT_NE(SendMessage(toolbar, TB_ISBUTTONENABLED, 41, 0), 0);
    EXPECT_EQ(SendMessage(toolbar, TB_ISBUTTONENABLED, 40, 0), 0);
    // No button has the command (a separator's 0 is no command).
    EXPECT_FALSE(SendMessage(toolbar, TB_ENABLEBUTTON, 99, MAKELONG(TRUE, 0)));
    EXPECT_FALSE(SendMessage(toolbar, TB_ENABLEBUTTON, 0, MAKELONG(TRUE, 0)));

    TBBUTTON third{};
    // Position 2 is command 41, after command 40 and the separator. Its state now reads as
    // enabled, although it was added with 0.
    ASSERT_TRUE(SendMessage(toolbar, TB_GETBUTTON, 2, reinterpret_cast<LPARAM>(&third)));
    EXPECT_EQ(third.idCommand, 41);
    EXPECT_EQ(third.dwData, 7u);
    EXPECT_EQ(third.fsState, TBSTATE_ENABLED);
    // Three buttons have positions 0 to 2, so 3 is past the end and the call fails.
    EXPECT_FALSE(SendMessage(toolbar, TB_GETBUTTON, 3, reinterpret_cast<LPARAM>(&third)));
    // The toolbar is a child of the frame and is destroyed with it.
    DestroyWindow(frame);
}

TEST_F(ToolbarTest, ABitmapThatCannotBeLoadedAddsNoImage) {
    HWND toolbar = CreateWindowEx(0, TOOLBARCLASSNAME, "", WS_POPUP, 0, 0, 300, 24, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(toolbar, nullptr);
    TBADDBITMAP missing{nullptr, 4711};
    // Success would give the index of the first added image, so failure is -1 and not 0. A null
    // structure pointer gets the same answer, and the image count stays 0 after both attempts.
    EXPECT_EQ(SendMessage(toolbar, TB_ADDBITMAP, 1, reinterpret_cast<LPARAM>(&missing)), -1);
    EXPECT_EQ(SendMessage(toolbar, TB_ADDBITMAP, 1, 0), -1);
    EXPECT_EQ(SendMessage(toolbar, TB_GETIMAGECOUNT, 0, 0), 0);
    DestroyWindow(toolbar);
}

TEST_F(ToolbarTest, AButtonsStringIsItsTooltip) {
    HWND frame = CreateWindowEx(0, "STATIC", "Frame", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr,
                                nullptr, nullptr);
    HWND toolbar = CreateWindowEx(0, TOOLBARCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 24,
                                  frame, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    ASSERT_NE(toolbar, nullptr);
    // The button entry holds only a pointer to this text, cast to an integer; static storage keeps
    // the text valid for the whole test.
    static const char kTip[] = "Change Properties";
    TBBUTTON buttons[] = {
        {0, 40, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, -1},
        {0, 41, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, reinterpret_cast<INT_PTR>(kTip)}};
    ASSERT_TRUE(SendMessage(toolbar, TB_ADDBUTTONS, 2, reinterpret_cast<LPARAM>(buttons)));
    // Toolbars of earlier tests may still wait for their deletion: this one is among them.
    bool found = false;
    // The tooltip is checked on the Qt side, where each button is an action of a QToolBar. All
    // widgets of the application are searched, and one matching toolbar is enough.
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* bar = qobject_cast<QToolBar*>(widget)) {
            std::vector<QString> tips;
            for (QAction* action : bar->actions())
                tips.push_back(action->toolTip());
            // Matches only a toolbar with exactly two actions: an empty tooltip for command 40,
            // then the text for command 41. Earlier matches are kept by the "or".
            found = found || tips == std::vector<QString>{QString(), QString(kTip)};
        }
    EXPECT_TRUE(found);
    DestroyWindow(frame);
}

}  // namespace
