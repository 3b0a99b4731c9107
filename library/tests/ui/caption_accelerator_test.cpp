// Accelerators and fitting of run-time labels, on a static control of a headless dialog. Built
// against both slacks; the fitting cases place the control's width relative to the slack.
#include "library/caption_accelerator.h"

#include <mfc/automation.h>
#include <mfc/dialog.h>
#include <mfc/gdi.h>
#include <rc/styles.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::library {
namespace {

constexpr int kLabelId = 100;

std::string Assigned(CCaptionAccelerator& accelerator, const std::string& text) {
    CString label(text);
    accelerator.AssignAccelerator(label);
    return std::string(label);
}

TEST(CaptionAccelerators, EachLabelTakesTheFirstFreeLetterOrDigit) {
    struct Case {
        const char* label;
        const char* expected;
    };
    const Case cases[] = {
        {"Business", "&Business"},
        {"Business2", "B&usiness2"},
        {"Home", "&Home"},
        {"BUSH", "BU&SH"},   // a letter's case does not matter for the choice, and is kept
        {"é-& .", "é-& ."},  // accented letters, a "&" and punctuation never match
        {"Bus", "Bus"},      // every character already taken
        {"b9", "b&9"},
        {"", ""},
    };
    CCaptionAccelerator accelerator;
    for (const Case& c : cases)
        EXPECT_EQ(Assigned(accelerator, c.label), c.expected) << c.label;
}

TEST(CaptionAccelerators, LabelsAfterAllThirtySixCandidatesGetNone) {
    CCaptionAccelerator accelerator;
    const std::string candidates = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (char c : candidates)
        EXPECT_EQ(Assigned(accelerator, std::string(1, c) + "x"), "&" + std::string(1, c) + "x");
    EXPECT_EQ(Assigned(accelerator, "Zulu 7"), "Zulu 7");
    EXPECT_EQ(Assigned(accelerator, "Alpha"), "Alpha");
}

class FittedCaptions : public ::testing::Test {
protected:
    void SetUp() override {
        rc::DialogTemplate dialog;
        dialog.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
        dialog.cx = 200;
        dialog.cy = 40;
        dialog.font = rc::DialogFont{8, "MS Sans Serif"};
        rc::DialogControl label;
        label.className = "STATIC";
        label.id = kLabelId;
        label.x = 5;
        label.y = 5;
        label.cx = 100;
        label.cy = 10;
        label.style = WS_CHILD | WS_VISIBLE;
        dialog.controls.push_back(label);
        ASSERT_TRUE(m_dialog.CreateIndirect(dialog));
        m_label = m_dialog.GetDlgItem(kLabelId);
        ASSERT_NE(m_label, nullptr);
    }
    void TearDown() override {
        m_dialog.DestroyWindow();
        EXPECT_EQ(m_automation.Failures(), std::vector<std::string>{});
    }

    int Width(const std::string& text) {
        HDC dc = ::GetDC(m_label->GetSafeHwnd());
        SIZE size{};
        GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
        ::ReleaseDC(m_label->GetSafeHwnd(), dc);
        return size.cx;
    }
    // The control's client width becomes width - slack, so a text of width pixels just fits.
    void FitTo(int width) {
        m_label->MoveWindow(5, 5, width - CCaptionAccelerator::kSlack, 20);
        RECT client{};
        m_label->GetClientRect(&client);
        ASSERT_EQ(client.right - client.left, width - CCaptionAccelerator::kSlack);
    }

    ui::Automation m_automation;
    CDialog m_dialog;
    CWnd* m_label = nullptr;
};

TEST_F(FittedCaptions, ALabelThatFitsExactlyGetsItsColon) {
    FitTo(Width("&Telephone number:"));
    CCaptionAccelerator accelerator(m_label);
    EXPECT_EQ(Assigned(accelerator, "Telephone number"), "&Telephone number:");
}

TEST_F(FittedCaptions, OnePixelTooWideIsShortenedFromItsLastCharacter) {
    FitTo(Width("&Telephone number:") - 1);
    CCaptionAccelerator accelerator(m_label);
    std::string expected;
    // The first text tried drops the last character; the result is the first that fits.
    for (int n = static_cast<int>(std::string("&Telephone number").size()) - 1; n > 0; --n) {
        expected = std::string("&Telephone number").substr(0, n) + "... :";
        if (Width(expected) <= Width("&Telephone number:") - 1)
            break;
    }
    EXPECT_EQ(Assigned(accelerator, "Telephone number"), expected);
    EXPECT_LT(expected.size(), std::string("&Telephone number... :").size());
}

// The dashes keep the widths above the wide build's slack.
TEST_F(FittedCaptions, ShorteningMayCutBetweenTheMarkAndItsLetterWhichStaysTaken) {
    FitTo(Width("----------&... :"));
    CCaptionAccelerator accelerator(m_label);
    EXPECT_EQ(Assigned(accelerator, "----------Zed"), "----------&... :");
    EXPECT_EQ(Assigned(accelerator, "Ze").substr(0, 2), "Z&");
}

TEST_F(FittedCaptions, ShorteningMayCutBeforeTheMarkWhoseLetterStaysTaken) {
    FitTo(Width("----------... :"));
    CCaptionAccelerator accelerator(m_label);
    EXPECT_EQ(Assigned(accelerator, "----------Zed"), "----------... :");
    EXPECT_EQ(Assigned(accelerator, "Ze").substr(0, 1), "Z");
}

TEST_F(FittedCaptions, ALabelThatNeverFitsKeepsOneCharacter) {
    if (Width("&... :") <= CCaptionAccelerator::kSlack)
        GTEST_SKIP() << "the slack alone fits the shortest text";
    FitTo(CCaptionAccelerator::kSlack + 1);
    CCaptionAccelerator accelerator(m_label);
    // The mark counts as the label's first character.
    EXPECT_EQ(Assigned(accelerator, "Q"), "&... :");
    EXPECT_EQ(Assigned(accelerator, "Pager"), "&... :");
    EXPECT_EQ(Assigned(accelerator, "."), ".... :");
}

}  // namespace
}  // namespace vl::library
