// An INI file as lines: lookups and changes by section and key without regard to case, with
// every other line (comments, blanks, odd lines) kept as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::win32::profile {

class IniDocument {
public:
    // Lines may end in LF or CR LF.
    explicit IniDocument(std::string_view text);
    // Lines end in CR LF; a byte order mark that the text started with stays.
    std::string Text() const;

    // The value of the first such key in the first such section, blanks trimmed and a pair of
    // enclosing quotes (double or single) removed.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view section) const;

    // Each returns whether the text changed. A new key goes after the last line of its
    // section, a new section at the end.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        std::string text;
        Kind kind = Kind::Other;
        std::string name;   // of the section or key
        std::string value;  // of a key, trimmed
    };
    static Line Parse(std::string text);
    // The index of the first line of the named section's header, or npos.
    std::size_t FindSection(std::string_view section) const;
    // One past the last line of the section whose header is at index.
    std::size_t SectionEnd(std::size_t header) const;

    std::vector<Line> m_lines;
    bool m_byteOrderMark = false;
};

}  // namespace vl::win32::profile
