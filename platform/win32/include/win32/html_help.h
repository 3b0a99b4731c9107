// The compiled-help viewer. The world has no viewer window: a topic shown is recorded in the
// world, where tests and vlworld see it, as the shell's opens are.
#pragma once

#include "win32/types.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr UINT HH_DISPLAY_TOPIC = 0x0000;

// HH_DISPLAY_TOPIC shows pszFile ("file.chm", or "file.chm::/topic.htm"), with dwData null or
// the topic's name as text. A non-null token when it was shown (no window of the program),
// null with ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND for a help file that is not there and
// ERROR_INVALID_PARAMETER for another command or no file.
HWND HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData);

namespace vl::win32 {

// One topic the viewer showed.
struct HelpView {
    std::int64_t id = 0;
    std::string machine;
    std::string account;
    std::string file;          // the help file's path as the machine sees it
    std::string topic;         // after "::" in the name, or the dwData text; empty for the default
    std::int64_t shownAt = 0;  // the world's clock, seconds since 1970
};

// Every topic shown in the current world, oldest first.
std::vector<HelpView> HelpViews();

}  // namespace vl::win32
