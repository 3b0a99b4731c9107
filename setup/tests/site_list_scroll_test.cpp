// The site list's scroll positions.
#include "setup/site_list_scroll.h"

#include <gtest/gtest.h>

namespace vl::setup {
namespace {

TEST(SiteListScroll, PositionsStayWithinTheLastFullPage) {
    EXPECT_EQ(SiteListLimit(0), 0);
    EXPECT_EQ(SiteListLimit(6), 0);
    EXPECT_EQ(SiteListLimit(13), 7);

    // 13 sites, page down twice: the top row shows site 8, not site 13.
    int limit = SiteListLimit(13);
    int position = ScrollPosition(SB_PAGEDOWN, 0, 0, limit);
    EXPECT_EQ(position, 6);
    EXPECT_EQ(ScrollPosition(SB_PAGEDOWN, 0, position, limit), 7);

    struct Case {
        UINT code;
        int thumb;
        int position;
        int expected;
    } cases[] = {
        {SB_LINEUP, 0, 0, 0},         {SB_LINEUP, 0, 3, 2}, {SB_LINEDOWN, 0, 7, 7},
        {SB_LINEDOWN, 0, 3, 4},       {SB_PAGEUP, 0, 5, 0}, {SB_THUMBTRACK, 5, 1, 5},
        {SB_THUMBPOSITION, 99, 1, 7}, {SB_TOP, 0, 6, 0},    {SB_BOTTOM, 0, 0, 7},
        {SB_ENDSCROLL, 0, 4, 4},      {12345, 0, 4, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollPosition(c.code, c.thumb, c.position, limit), c.expected) << c.code;
    // Nothing to scroll: always the top.
    EXPECT_EQ(ScrollPosition(SB_PAGEDOWN, 0, 0, SiteListLimit(4)), 0);
}

}  // namespace
}  // namespace vl::setup
