// Form configuration files: INI-like sections whose lines are "Key = Value" or "Key=Value".
// Keys and section names are read without regard to case; values stand as written, "%"
// included, apart from the blanks around them.
#include "form_config.h"

#include "mapi/error_info.h"
#include "world/paths.h"
#include "world/text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>

namespace vl::mapi {

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A file is first split into sections with their entries in file order; the description, the
// platforms, their files and their links are then picked out of that list by name. Repeated
// sections and repeated keys all stay in the list, and the lookups settle them by taking the first
// match. What a form cannot do without ends in Invalid when it is missing, so a caller gets a
// whole configuration or an exception.
struct Section {
    std::string name;
    Entries entries;
};

std::string_view Trim(std::string_view text) {
    // The carriage return counts as a blank, so a line cut at LF from a CR LF file loses its CR
    // here. The result is a view into text and lives no longer than what text refers to.
    std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos)
        return {};
    std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Does not return, so callers may use a pointer right after the null check that led here.
[[noreturn]] void Invalid(const std::string& text) {
    throw MapiFailure(MAPI_E_INVALID_PARAMETER, "The form configuration " + text);
}

std::vector<Section> ReadSections(std::string_view text) {
    std::vector<Section> sections;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // On a last line without LF, end is npos: the substr above takes all that is left, and the
        // emptied text ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ';')
            continue;
        // A lone "[" fails the test for "]", so the line has at least two characters and size() -
        // 2 cannot wrap. "[ Platforms ]" gets the name "Platforms".
        if (line.front() == '[' && line.back() == ']') {
            sections.push_back({std::string(Trim(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        // The first equals sign divides: "Registry1 = Color = red" has the key "Registry1" and the
        // value "Color = red", which ReadPlatformLines divides once more.
        std::size_t equals = line.find('=');
        // Lines outside a section, and lines that are no key, say nothing.
        if (equals == std::string_view::npos || sections.empty())
            continue;
        sections.back().entries.emplace_back(std::string(Trim(line.substr(0, equals))),
                                             std::string(Trim(line.substr(equals + 1))));
    }
    return sections;
}

// The pointer leads into sections, so the vector must not change while it is in use.
const Section* FindSection(const std::vector<Section>& sections, std::string_view name) {
    for (const Section& section : sections)
        if (world::EqualsNoCase(section.name, name))
            return &section;
    return nullptr;
}

// The first value of the key, as profile readers take it.
std::optional<std::string> Value(const Section& section, std::string_view key) {
    for (const auto& [name, value] : section.entries)
        if (world::EqualsNoCase(name, key))
            return value;
    return std::nullopt;
}

// The values of the keys prefix + number ("File1", "Platform.2"), in the order of the numbers.
std::vector<std::pair<std::string, std::string>> Numbered(const Section& section,
                                                          std::string_view prefix) {
    // Ordering by number puts "Platform.2" before "Platform.10", which an ordering by text would
    // not.
    std::map<long, std::pair<std::string, std::string>> found;
    for (const auto& [name, value] : section.entries) {
        // Something must follow the prefix: all_of is true for an empty range, so a bare "File"
        // would otherwise pass as a numbered key.
        if (name.size() <= prefix.size() ||
            !world::EqualsNoCase(name.substr(0, prefix.size()), prefix))
            continue;
        std::string_view digits = std::string_view(name).substr(prefix.size());
        if (!std::all_of(digits.begin(), digits.end(),
                         [](unsigned char c) { return std::isdigit(c) != 0; }))
            continue;
        // "File1" and "File01" are both number 1, and try_emplace keeps the one that stands first
        // in the section. strtol stops at the largest long, so keys with numbers beyond it fall
        // together as well.
        found.try_emplace(std::strtol(std::string(digits).c_str(), nullptr, 10), name, value);
    }
    std::vector<std::pair<std::string, std::string>> ordered;
    for (auto& [number, entry] : found)
        ordered.push_back(std::move(entry));
    return ordered;
}

bool IsClassId(std::string_view text) {
    // The braces at 0 and 37 enclose groups of 8, 4, 4, 4 and 12 hexadecimal digits. The first
    // group fills positions 1 to 8, which puts its dash at 9.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    for (std::size_t i = 1; i < 37; ++i) {
        bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

FormDescription ReadDescription(const std::vector<Section>& sections) {
    const Section* section = FindSection(sections, "Description");
    if (!section)
        Invalid("has no [Description] section.");
    // A missing key and an empty value read alike: both fail the checks of class and identifier,
    // and both leave the other texts empty.
    auto text = [&](std::string_view key) { return Value(*section, key).value_or(""); };
    FormDescription description;
    description.messageClass = text("MessageClass");
    if (description.messageClass.empty())
        Invalid("gives no message class.");
    description.clsid = text("Clsid");
    if (!IsClassId(description.clsid))
        Invalid("gives no class identifier in braces (\"" + description.clsid + "\").");
    description.displayName = text("DisplayName");
    description.comment = text("Comment");
    description.largeIcon = text("LargeIcon");
    description.smallIcon = text("SmallIcon");
    description.version = text("Version");
    // "1" sets the flag; "0", a word such as "yes" and a missing key all convert to 0 and leave it
    // unset.
    description.hidden = std::strtol(text("Hidden").c_str(), nullptr, 10) != 0;
    return description;
}

std::string FileNameOf(std::string_view path) {
    // Either slash ends a folder: "bin\order.exe" gives "order.exe". A path that ends in a slash
    // gives an empty name, which ReadPlatformLines refuses.
    std::size_t slash = path.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void ReadPlatformLines(const Section& section, FormPlatform& platform, std::string_view folder) {
    for (auto& [key, path] : Numbered(section, "File")) {
        FormFile file{FileNameOf(path), world::CombineWindowsPath(folder, path), {}};
        // The library and the workstations keep the file under this name in a folder of their
        // own, where "." and ".." would name folders.
        if (file.name.empty() || file.name == "." || file.name == "..")
            Invalid("names no file in " + key + " of [" + section.name + "].");
        // The files of one platform are copied into one folder under their bare names, so
        // "a\order.dll" and "b\Order.dll" would claim the same place.
        for (const FormFile& other : platform.files)
            if (world::EqualsNoCase(other.name, file.name))
                Invalid("lists two files named " + file.name + " in [" + section.name + "].");
        platform.files.push_back(std::move(file));
    }
    for (auto& [key, line] : Numbered(section, "Registry")) {
        std::size_t equals = line.find('=');
        // "=red" is refused for its empty name, while "Color=" passes with an empty value.
        if (equals == std::string::npos || Trim(std::string_view(line).substr(0, equals)).empty())
            Invalid("gives no registration name in " + key + " of [" + section.name + "].");
        platform.registrations.push_back(
            {std::string(Trim(std::string_view(line).substr(0, equals))),
             std::string(Trim(std::string_view(line).substr(equals + 1)))});
    }
}

}  // namespace

FormConfiguration ParseFormConfiguration(std::string_view text, std::string_view configPath) {
    std::vector<Section> sections = ReadSections(text);
    FormConfiguration configuration;
    configuration.description = ReadDescription(sections);
    // The folder keeps its slash: "C:\forms\order.cfg" gives "C:\forms\". Without a slash npos + 1
    // wraps to 0 and the folder is empty.
    std::string_view folder = configPath.substr(0, configPath.find_last_of("\\/") + 1);
    const Section* platforms = FindSection(sections, "Platforms");
    // "Platform.1 = Desk" names a platform described in [Platform.Desk]. The order of the numbers
    // fixes its place in the list, and the installation picks the folder for its files by that
    // place.
    if (platforms)
        for (auto& [key, name] : Numbered(*platforms, "Platform."))
            configuration.platforms.push_back({name, {}, {}, {}});
    if (configuration.platforms.empty())
        Invalid("names no platform in a [Platforms] section.");
    for (FormPlatform& platform : configuration.platforms) {
        const Section* section = FindSection(sections, "Platform." + platform.name);
        if (!section)
            Invalid("has no section [Platform." + platform.name + "].");
        platform.linkTo = Value(*section, "LinkTo").value_or("");
        // File and Registry lines of a linked platform are neither read nor checked.
        if (platform.linkTo.empty())
            ReadPlatformLines(*section, platform, folder);
    }
    // A link leads to a platform with files of its own, never on to a further link.
    for (const FormPlatform& platform : configuration.platforms) {
        // Links are checked in a loop of their own because a link may name a platform further down
        // the list, whose section must have been read first.
        if (platform.linkTo.empty())
            continue;
        auto target = std::find_if(configuration.platforms.begin(), configuration.platforms.end(),
                                   [&](const FormPlatform& other) {
                                       return world::EqualsNoCase(other.name, platform.linkTo);
                                   });
        // A platform linked to itself is refused too, since the target it finds has a link.
        if (target == configuration.platforms.end() || !target->linkTo.empty())
            Invalid("links the platform " + platform.name + " to " + platform.linkTo +
                    ", which is no platform with files of its own.");
    }
    return configuration;
}

}  // namespace vl::mapi
