/*
 * Checks that the profile chooser returns the profile picked, or nothing on Cancel, with two
 * scripted answers queued first and used in turn.
 */
#include "mfc/messaging_dialogs.h"
#include "mfc/window_messages.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

namespace {

using vl::ui::DialogDriver;
using MessagingDialogsTest = vl::mfc::testing::WindowTest;

TEST_F(MessagingDialogsTest, TheProfileChoiceGivesTheProfileChosenOrNothing) {
    const std::vector<std::string> profiles = {"MS Exchange Settings", "Vellora Agent"};
    m_automation.OnDialog("Choose Profile", [](DialogDriver& d) {
        EXPECT_EQ(d.Text(vl::mfc::kProfileListId), "MS Exchange Settings");
        // The lower-case text still picks the entry, and the result has the spelling of the list.
        d.Choose(vl::mfc::kProfileListId, "vellora agent");
        d.Click(IDOK);
    });
    m_automation.OnDialog("Choose Profile", [](DialogDriver& d) { d.Click(IDCANCEL); });
    EXPECT_EQ(vl::mfc::ShowProfileChooser(nullptr, profiles), "Vellora Agent");
    EXPECT_EQ(vl::mfc::ShowProfileChooser(nullptr, profiles), std::nullopt);
}

}  // namespace
