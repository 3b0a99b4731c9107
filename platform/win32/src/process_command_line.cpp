// Command line splitting by the rules Windows programs follow.
#include "process_command_line.h"

namespace vl::win32 {

namespace {

// Only space and tab separate tokens; a line break is an ordinary character of an argument.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimLeadingBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

}  // namespace

// Backslashes have no special meaning in the program token, unlike in SplitArguments, so a quoted
// folder path may end in one.
CommandLineParts SplitProgramToken(std::string_view commandLine) {
    std::string_view text = TrimLeadingBlanks(commandLine);
    CommandLineParts parts;
    std::size_t end;
    if (!text.empty() && text.front() == '"') {
        std::size_t close = text.find('"', 1);
        if (close == std::string_view::npos) {
            // Without a closing quote everything after the opening one is the program and no
            // arguments remain.
            parts.program = text.substr(1);
            return parts;
        }
        parts.program = text.substr(1, close - 1);
        // Text directly after the closing quote belongs to the rest even without a blank: "a"b
        // gives the program a and the rest b.
        end = close + 1;
    } else {
        end = 0;
        while (end < text.size() && !IsBlank(text[end]))
            ++end;
        parts.program = text.substr(0, end);
    }
    parts.rest = TrimLeadingBlanks(text.substr(end));
    return parts;
}

std::vector<std::string> SplitArguments(std::string_view text) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i >= text.size())
            break;
        std::string argument;
        // Quotes only switch this flag and add no text, so a lone "" still yields an empty
        // argument. A quote left open runs to the end of the text.
        bool quoted = false;
        while (i < text.size() && (quoted || !IsBlank(text[i]))) {
            char c = text[i];
            if (c == '\\') {
                std::size_t count = 0;
                while (i < text.size() && text[i] == '\\') {
                    ++count;
                    ++i;
                }
                if (i < text.size() && text[i] == '"') {
                    // Three backslashes and a quote add one backslash and a literal quote. Two add
                    // one backslash and leave the quote unread, so the next pass opens or closes
                    // with it.
                    argument.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(count, '\\');
                }
            } else if (c == '"') {
                if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                argument += c;
                ++i;
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

}  // namespace vl::win32
