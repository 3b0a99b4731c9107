// A Windows command line: the program's token and the arguments a started program receives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vl::win32 {

struct CommandLineParts {
    std::string program;  // the first token, without its quotes
    std::string rest;     // everything after it, leading blanks removed
};

// The first token is quoted (up to the next quote) or runs up to the first blank or tab.
CommandLineParts SplitProgramToken(std::string_view commandLine);

// Splits arguments as programs' start-up code does: blanks separate outside quotes; 2n
// backslashes before a quote give n and the quote opens or closes, 2n + 1 give n and a literal
// quote; "" inside quotes is a literal quote; other backslashes are literal.
std::vector<std::string> SplitArguments(std::string_view text);

}  // namespace vl::win32
