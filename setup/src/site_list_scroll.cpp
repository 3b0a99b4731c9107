// The site list's scrolling.
#include "setup/site_list_scroll.h"

#include <algorithm>

namespace vl::setup {

// Works out the site list's scrolling: SiteListLimit gives the highest position, and
// ScrollPosition turns a scroll code into a new position within it. A list that fits into
// kSiteRows has the limit 0.
int SiteListLimit(int siteCount) {
    return std::max(siteCount - kSiteRows, 0);
}

int ScrollPosition(UINT code, int thumbPosition, int position, int limit) {
    int next = position;
    switch (code) {
        case SB_LINEUP:
            next = position - 1;
            break;
        case SB_LINEDOWN:
            next = position + 1;
            break;
        case SB_PAGEUP:
            next = position - kSiteRows;
            break;
        case SB_PAGEDOWN:
            next = position + kSiteRows;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            next = thumbPosition;
            break;
        case SB_TOP:
            next = 0;
            break;
        case SB_BOTTOM:
            next = limit;
            break;
        default:
            break;
    }
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    // At position 0 a line up gives -1 and ends at 0.
    return std::clamp(next, 0, std::max(limit, 0));
}

}  // namespace vl::setup
