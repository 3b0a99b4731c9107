// Text rules of the world: UTF-8 throughout, letter case folded for Unicode letters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vl::world {

// Upper-cases every letter (Unicode-aware); invalid UTF-8 bytes pass through unchanged.
std::string FoldCase(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
// '*' matches any run, '?' one character; letters compared without regard to case.
bool GlobMatchNoCase(std::string_view pattern, std::string_view text);

// UTF-8 <-> UTF-16 for the formats that demand UTF-16.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

std::vector<std::string> SplitString(std::string_view text, char separator);

}  // namespace vl::world
