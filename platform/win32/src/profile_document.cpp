// INI file lines and their edits.
#include "profile_document.h"

#include "world/text.h"

namespace vl::win32::profile {

namespace {

constexpr std::size_t npos = std::string::npos;
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text) {
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == npos)
        return {};
    std::size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

std::string_view Unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

IniDocument::IniDocument(std::string_view text) {
    m_byteOrderMark = text.substr(0, 3) == kByteOrderMark;
    if (m_byteOrderMark)
        text.remove_prefix(3);
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        m_lines.push_back(Parse(std::string(line)));
        if (end == npos)
            break;
        text.remove_prefix(end + 1);
    }
}

IniDocument::Line IniDocument::Parse(std::string text) {
    Line line;
    std::string_view trimmed = Trim(text);
    if (!trimmed.empty() && trimmed.front() == '[') {
        line.kind = Kind::Section;
        std::string_view inner = trimmed.substr(1);
        line.name = std::string(Trim(inner.substr(0, inner.find(']'))));
    } else if (!trimmed.empty() && trimmed.front() != ';') {
        std::size_t equals = trimmed.find('=');
        if (equals != npos && !Trim(trimmed.substr(0, equals)).empty()) {
            line.kind = Kind::Key;
            line.name = std::string(Trim(trimmed.substr(0, equals)));
            line.value = std::string(Trim(trimmed.substr(equals + 1)));
        }
    }
    line.text = std::move(text);
    return line;
}

std::string IniDocument::Text() const {
    std::string text(m_byteOrderMark ? kByteOrderMark : "");
    for (const Line& line : m_lines)
        text += line.text + "\r\n";
    return text;
}

std::size_t IniDocument::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Kind::Section && world::EqualsNoCase(m_lines[i].name, section))
            return i;
    return npos;
}

std::size_t IniDocument::SectionEnd(std::size_t header) const {
    std::size_t end = header + 1;
    while (end < m_lines.size() && m_lines[end].kind != Kind::Section)
        ++end;
    return end;
}

std::optional<std::string> IniDocument::Value(std::string_view section,
                                              std::string_view key) const {
    std::size_t header = FindSection(section);
    if (header == npos)
        return std::nullopt;
    for (std::size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
        if (m_lines[i].kind == Kind::Key && world::EqualsNoCase(m_lines[i].name, key))
            return std::string(Unquoted(m_lines[i].value));
    return std::nullopt;
}

std::vector<std::string> IniDocument::SectionNames() const {
    std::vector<std::string> names;
    for (const Line& line : m_lines) {
        if (line.kind != Kind::Section)
            continue;
        bool seen = false;
        for (const auto& name : names)
            seen = seen || world::EqualsNoCase(name, line.name);
        if (!seen)
            names.push_back(line.name);
    }
    return names;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    std::size_t header = FindSection(section);
    if (header == npos)
        return names;
    for (std::size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
        if (m_lines[i].kind == Kind::Key)
            names.push_back(m_lines[i].name);
    return names;
}

bool IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    std::size_t header = FindSection(section);
    if (header == npos) {
        m_lines.push_back(Parse("[" + std::string(section) + "]"));
        m_lines.push_back(Parse(std::string(key) + "=" + std::string(value)));
        return true;
    }
    std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        Line& line = m_lines[i];
        if (line.kind != Kind::Key || !world::EqualsNoCase(line.name, key))
            continue;
        // The key keeps the case it has in the file.
        std::string text = line.name + "=" + std::string(value);
        if (text == line.text)
            return false;
        line = Parse(std::move(text));
        return true;
    }
    // After the section's last line that is not blank, so that a blank line between two
    // sections stays between them.
    std::size_t at = end;
    while (at > header + 1 && Trim(m_lines[at - 1].text).empty())
        --at;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at),
                   Parse(std::string(key) + "=" + std::string(value)));
    return true;
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
    std::size_t header = FindSection(section);
    if (header == npos)
        return false;
    bool changed = false;
    for (std::size_t i = header + 1, end = SectionEnd(header); i < end;) {
        if (m_lines[i].kind == Kind::Key && world::EqualsNoCase(m_lines[i].name, key)) {
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
            --end;
            changed = true;
        } else {
            ++i;
        }
    }
    return changed;
}

// Every section of that name goes, so that no older copy of it shows through afterwards.
bool IniDocument::DeleteSection(std::string_view section) {
    bool changed = false;
    for (std::size_t header = FindSection(section); header != npos; header = FindSection(section)) {
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(header),
                      m_lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
        changed = true;
    }
    return changed;
}

}  // namespace vl::win32::profile
