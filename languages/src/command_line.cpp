/*
 * Splits the argument text into a language name and a list of server names, and checks both before
 * the caller may use them in paths. ValueAfter cuts each value at the first blank, the server
 * value is split at commas, and each part is trimmed. A failure at any step sets the message and
 * returns FALSE, and the language is assigned only once everything has passed.
 */
#include "command_line.h"

#include <string>
#include <string_view>

namespace {

std::string Trimmed(std::string_view text) {
    // Only blanks are stripped, and a text of nothing but blanks gives an empty string.
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// The value after the keyword up to the first blank; nullopt-like empty when the keyword is absent.
bool ValueAfter(const std::string& text, const char* keyword, std::string& value) {
    std::size_t at = text.find(keyword);
    if (at == std::string::npos)
        return false;
    std::string rest = text.substr(at + std::char_traits<char>::length(keyword));
    // Without a following blank, find returns npos and substr takes the whole remainder.
    value = rest.substr(0, rest.find(' '));
    return true;
}

bool HasControlCharacter(std::string_view text) {
    // As unsigned char, bytes from 0x80 up are not negative and so do not count as below 0x20.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

}  // namespace

BOOL ParseLanguageManagerCommandLine(const CString& arguments, CString& language,
                                     CStringList& servers, CString& message) {
    const std::string untrimmed(arguments);
    const std::string text = Trimmed(untrimmed);
    const CString invalid = CString("Invalid command line arguments.\n") + arguments;
    std::string name;
    std::string list;
    // A keyword with nothing behind it fails like a missing one: in "/language= /servers=A" the
    // language value ends at once.
    if (!ValueAfter(text, "/language=", name) || name.empty() ||
        !ValueAfter(text, "/servers=", list) || list.empty()) {
        message = invalid;
        return FALSE;
    }
    if (name.find_first_of("\\/:") != std::string::npos || name.find("..") != std::string::npos ||
        HasControlCharacter(name)) {
        message = CString(("The language name \"" + name +
                           "\" is not a file name: it may not hold \"\\\", \"/\", \":\", \"..\" "
                           "or control characters.")
                              .c_str());
        return FALSE;
    }
    // The caller's list is replaced from here on; the failures above leave it as it was.
    servers.RemoveAll();
    auto add = [&](std::string_view part) {
        std::string server = Trimmed(part);
        if (!server.empty())
            servers.AddTail(CString(server.c_str()));
    };
    std::string_view rest = list;
    // For "A,,B" the loop adds "A" and drops the empty part, and the call after the loop adds "B".
    for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos;
         rest = rest.substr(comma + 1))
        add(rest.substr(0, comma));
    add(rest);
    // A value such as "," is not empty but yields no server.
    if (servers.IsEmpty()) {
        message = invalid;
        return FALSE;
    }
    for (POSITION at = servers.GetHeadPosition(); at;) {
        const std::string server(servers.GetNext(at));
        if (server.find_first_of("\\/") != std::string::npos || HasControlCharacter(server)) {
            message = CString(("The server name \"" + server +
                               "\" is not a machine name: it may not hold \"\\\", \"/\" or "
                               "control characters.")
                                  .c_str());
            // An invalid name empties the whole list, so the caller never gets part of it.
            servers.RemoveAll();
            return FALSE;
        }
    }
    language = name.c_str();
    return TRUE;
}
