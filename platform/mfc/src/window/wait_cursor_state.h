// The wait cursor shared by CWaitCursor, the command targets and the application object.
#pragma once

namespace vl::mfc::detail {

// 1 shows it (one more level), -1 ends one level, 0 shows it again at the current level.
void ChangeWaitCursor(int code);

}  // namespace vl::mfc::detail
