// Small text helpers: trailing backslashes of folder paths, replacing every occurrence of a
// text, and the bracketed captions of the rule editors.
#pragma once

#include <string>
#include <string_view>

namespace vl::library {

// Appends "\" unless the text already ends with one; an empty text becomes "\".
void AddBackslash(std::string& text);
// Removes one trailing "\" when there is one.
void RemoveBackslash(std::string& text);
// Replaces every non-overlapping occurrence of search, left to right; the inserted text is not
// searched again. An empty search changes nothing.
void ReplaceAll(std::string& text, std::string_view search, std::string_view replacement);
// The name without surrounding white space, then " - [", the value and "]".
std::string MakeBracketedCaption(std::string_view name, std::string_view value);

}  // namespace vl::library
