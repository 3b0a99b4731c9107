// Where the site list's scroll bar goes for a scroll code: six rows a page.
#pragma once

#include <mfc/window_messages.h>

namespace vl::setup {

inline constexpr int kSiteRows = 6;

// The highest position at which a full page still fits: the site count less a page, at least 0.
int SiteListLimit(int siteCount);
// The new position for the code (line, page, thumb, top, bottom) from the current one, within
// 0 and the limit; any other code keeps the position.
int ScrollPosition(UINT code, int thumbPosition, int position, int limit);

}  // namespace vl::setup
