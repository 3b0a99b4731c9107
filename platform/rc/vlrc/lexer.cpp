// Script tokenizer.
#include "lexer.h"

#include <cctype>
#include <limits>

namespace vl::rc {

namespace {

// Turns script text into tokens in a single forward pass over m_text. Next skips blanks and
// comments, then picks a token kind by the first character; NextDirective instead jumps from line
// to line until it meets a '#'. Both work on the same m_pos, m_line and m_atLineStart, so a caller
// can switch between them at a directive. Whatever moves past a line break must also count it in
// m_line, or later errors name the wrong line. Faults are thrown as CompileError through Fail.
bool IsIdentifierStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Returns -1 for anything that is no hexadecimal digit, including the '\0' that At gives at the
// end of the text.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

Lexer::Lexer(std::string text, const std::string* file, int firstLine)
    : m_text(std::move(text)), m_file(file), m_line(firstLine) {}

void Lexer::Fail(const std::string& message, int line) const {
    throw CompileError(SourceLocation{m_file, line}, message);
}

Token Lexer::Make(TokenKind kind, std::string text, int line) const {
    Token token;
    token.kind = kind;
    token.text = std::move(text);
    token.where = SourceLocation{m_file, line};
    return token;
}

Token Lexer::EndToken() const {
    // The end of a file that ends with a line break belongs to its last line.
    bool lineBreakLast = !m_text.empty() && m_text.back() == '\n' && m_line > 1;
    return Make(TokenKind::kEnd, "", lineBreakLast ? m_line - 1 : m_line);
}

void Lexer::SkipSpaceAndComments() {
    for (;;) {
        char c = At();
        if (c == '\n') {
            ++m_line;
            ++m_pos;
            m_atLineStart = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            // Blanks leave m_atLineStart as it is, so an indented '#' still starts a directive.
            ++m_pos;
        } else if (c == '\\' && (At(1) == '\n' || (At(1) == '\r' && At(2) == '\n'))) {
            m_pos += At(1) == '\n' ? 2 : 3;
            ++m_line;
        } else if (c == '/' && At(1) == '/') {
            while (m_pos < m_text.size() && At() != '\n') {
                ++m_pos;
            }
        } else if (c == '/' && At(1) == '*') {
            // An unterminated comment runs to the end of the text, so the error names the line
            // where it began.
            int start = m_line;
            m_pos += 2;
            // The position decides the end here, since At returns '\0' both past the end and for a
            // zero byte inside the text.
            while (m_pos < m_text.size() && !(At() == '*' && At(1) == '/')) {
                m_line += At() == '\n' ? 1 : 0;
                ++m_pos;
            }
            if (m_pos >= m_text.size()) {
                Fail("unterminated comment", start);
            }
            m_pos += 2;
        } else {
            return;
        }
    }
}

Token Lexer::Next() {
    SkipSpaceAndComments();
    int line = m_line;
    if (m_pos >= m_text.size()) {
        return EndToken();
    }
    char c = At();
    // Elsewhere on a line a '#' matches no token kind and ends in the error at the bottom.
    if (c == '#' && m_atLineStart) {
        ++m_pos;
        return LexDirective();
    }
    m_atLineStart = false;
    // Tested before identifiers, otherwise the L of L"text" would be taken as a word. The prefix
    // is dropped, so both spellings give the same token.
    if (c == '"' || ((c == 'L' || c == 'l') && At(1) == '"')) {
        m_pos += c == '"' ? 1 : 2;
        return LexString(line);
    }
    if (IsIdentifierStart(c)) {
        std::size_t start = m_pos;
        while (IsIdentifierChar(At())) {
            ++m_pos;
        }
        return Make(TokenKind::kIdentifier, m_text.substr(start, m_pos - start), line);
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
        return LexNumber();
    }
    if (std::string_view(",|&+-~(){}").find(c) != std::string_view::npos) {
        ++m_pos;
        return Make(TokenKind::kPunctuation, std::string(1, c), line);
    }
    Fail(std::string("unexpected character '") + c + "'", line);
}

// Used for groups that are left out. Their lines are passed over without tokenizing, so odd
// characters or open quotes in them raise no error.
Token Lexer::NextDirective() {
    for (;;) {
        if (m_atLineStart) {
            while (At() == ' ' || At() == '\t') {
                ++m_pos;
            }
            if (At() == '#') {
                ++m_pos;
                return LexDirective();
            }
        }
        while (m_pos < m_text.size() && At() != '\n') {
            ++m_pos;
        }
        if (m_pos >= m_text.size()) {
            return EndToken();
        }
        // Steps over the line break the loop above stopped at; after that a '#' may open a
        // directive again.
        ++m_pos;
        ++m_line;
        m_atLineStart = true;
    }
}

// Expects m_pos just behind the '#'. The token's text is the rest of the line without the '#', and
// its location is the line where the directive began, even if it continues over several.
Token Lexer::LexDirective() {
    // The directive runs to the end of the line; continued lines join it and comments in it
    // are left for the line's own tokenizing.
    int line = m_line;
    std::string text;
    while (m_pos < m_text.size() && At() != '\n') {
        if (At() == '\\' && (At(1) == '\n' || (At(1) == '\r' && At(2) == '\n'))) {
            m_pos += At(1) == '\n' ? 2 : 3;
            ++m_line;
            // The joint becomes a space, so words on both sides of it stay apart.
            text += ' ';
            continue;
        }
        if (At() == '/' && At(1) == '*') {
            // A comment may run past the line's end; the directive goes on after it.
            int start = m_line;
            m_pos += 2;
            while (m_pos < m_text.size() && !(At() == '*' && At(1) == '/')) {
                m_line += At() == '\n' ? 1 : 0;
                ++m_pos;
            }
            if (m_pos >= m_text.size()) {
                Fail("unterminated comment", start);
            }
            m_pos += 2;
            text += ' ';
            continue;
        }
        if (At() == '/' && At(1) == '/') {
            while (m_pos < m_text.size() && At() != '\n') {
                ++m_pos;
            }
            break;
        }
        text += At();
        ++m_pos;
    }
    // The line break itself is left unread; the following call counts it, so m_line goes up once.
    m_atLineStart = true;
    return Make(TokenKind::kDirective, std::move(text), line);
}

Token Lexer::LexNumber() {
    int line = m_line;
    std::uint64_t value = 0;
    int base = 10;
    if (At() == '0' && (At(1) == 'x' || At(1) == 'X')) {
        base = 16;
        m_pos += 2;
        if (HexDigit(At()) < 0) {
            Fail("hexadecimal number without digits", line);
        }
    }
    // Leading zeros do not make a number octal: scripts write decimal ids like "0100".
    for (int digit; (digit = HexDigit(At())) >= 0 && digit < base; ++m_pos) {
        // The old value fits in 32 bits, so this step cannot overflow 64 bits. 4294967295 passes
        // and 4294967296 is refused.
        value = value * base + digit;
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            Fail("number does not fit in 32 bits", line);
        }
    }
    Token token = Make(TokenKind::kNumber, "", line);
    // Suffixes may come in any order and number. An L is remembered in isLong, while a U is
    // accepted without effect.
    while (At() == 'L' || At() == 'l' || At() == 'U' || At() == 'u') {
        token.isLong = token.isLong || At() == 'L' || At() == 'l';
        ++m_pos;
    }
    // Catches input such as "12ab", which would otherwise split into a number and a word.
    if (IsIdentifierChar(At())) {
        Fail(std::string("bad character '") + At() + "' in a number", line);
    }
    token.value = static_cast<std::int64_t>(value);
    return token;
}

// Expects m_pos behind the opening quote. The line is passed in so that errors and the token name
// the line where the string starts.
Token Lexer::LexString(int line) {
    std::string text;
    for (;;) {
        // A string has to close on its own line; a line break before the quote is an error.
        if (m_pos >= m_text.size() || At() == '\n') {
            Fail("unterminated string", line);
        }
        char c = At();
        ++m_pos;
        if (c == '"') {
            // A doubled quote continues the string: "a""b" gives a"b as one token, while a space
            // between the quotes gives two tokens.
            if (At() != '"') {
                break;
            }
            text += '"';  // "" stands for one quote
            ++m_pos;
            continue;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        char escape = At();
        ++m_pos;
        switch (escape) {
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            case 'r':
                text += '\r';
                break;
            case '0':
                text += '\0';
                break;
            case '\\':
            case '"':
            case '\'':
                text += escape;
                break;
            case 'x': {
                int value = 0;
                int digits = 0;
                // At most two digits belong to the escape, so "\x41B" is 'A' followed by 'B'.
                for (; digits < 2 && HexDigit(At()) >= 0; ++digits, ++m_pos) {
                    value = value * 16 + HexDigit(At());
                }
                if (digits == 0) {
                    Fail("\\x without hexadecimal digits", line);
                }
                text += static_cast<char>(value);
                break;
            }
            default:
                Fail(std::string("unknown escape sequence '\\") + escape + "'", line);
        }
    }
    return Make(TokenKind::kString, std::move(text), line);
}

}  // namespace vl::rc
