// Splits script text into tokens: identifiers, numbers, strings with their escapes decoded,
// punctuation, and whole preprocessor lines. Comments and line continuations are skipped.
#pragma once

#include "token.h"

#include <string>
#include <string_view>

namespace vl::rc {

class Lexer {
public:
    // file names the text in locations; it must outlive the lexer and its tokens.
    Lexer(std::string text, const std::string* file, int firstLine = 1);

    Token Next();
    // Skips lines up to the next preprocessor line (the rest of a group that is left out) and
    // returns it, or the end.
    Token NextDirective();

private:
    void SkipSpaceAndComments();
    Token Make(TokenKind kind, std::string text, int line) const;
    Token EndToken() const;
    Token LexDirective();
    Token LexNumber();
    Token LexString(int line);
    [[noreturn]] void Fail(const std::string& message, int line) const;

    char At(std::size_t offset = 0) const {
        return m_pos + offset < m_text.size() ? m_text[m_pos + offset] : '\0';
    }

    std::string m_text;
    const std::string* m_file;
    std::size_t m_pos = 0;
    int m_line;
    bool m_atLineStart = true;
};

}  // namespace vl::rc
