// Trailing backslashes, replacing every occurrence of a text, bracketed captions.
#include "library/text_helpers.h"

namespace vl::library {

void AddBackslash(std::string& text) {
    if (!text.ends_with('\\'))
        text += '\\';
}

void RemoveBackslash(std::string& text) {
    if (text.ends_with('\\'))
        text.pop_back();
}

void ReplaceAll(std::string& text, std::string_view search, std::string_view replacement) {
    // An empty search would match at every position without ever moving on.
    if (search.empty())
        return;
    std::string result;
    std::size_t position = 0;
    while (position < text.size()) {
        if (std::string_view(text).substr(position, search.size()) == search) {
            result += replacement;
            position += search.size();
        } else {
            result += text[position++];
        }
    }
    text = std::move(result);
}

std::string MakeBracketedCaption(std::string_view name, std::string_view value) {
    constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
    std::size_t first = name.find_first_not_of(kWhiteSpace);
    std::string_view trimmed;
    if (first != std::string_view::npos)
        trimmed = name.substr(first, name.find_last_not_of(kWhiteSpace) - first + 1);
    return std::string(trimmed) + " - [" + std::string(value) + "]";
}

}  // namespace vl::library
