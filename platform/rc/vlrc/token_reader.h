// The parser's view of a script: tokens with lookahead, and the pieces every statement is made
// of (keywords, strings, names, integer expressions, styles with NOT).
#pragma once

#include "preprocessor.h"
#include "rc/resource_name.h"
#include "token.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace vl::rc {

class TokenReader {
public:
    explicit TokenReader(Preprocessor& preprocessor) : m_preprocessor(preprocessor) {}

    const Token& Peek(std::size_t ahead = 0);
    Token Take();
    bool AtEnd() { return Peek().kind == TokenKind::kEnd; }

    // Keywords compare without regard to letter case, as in the usual resource compiler.
    bool IsKeyword(std::string_view keyword, std::size_t ahead = 0);
    bool TakeKeyword(std::string_view keyword);
    bool TakePunctuation(char c);
    void Expect(char c);
    void ExpectComma() { Expect(','); }

    // BEGIN or {, END or }.
    void ExpectBegin();
    bool IsBegin();
    bool TakeEnd();

    bool IsString() { return Peek().kind == TokenKind::kString; }
    // One string literal or several adjacent ones, joined.
    std::string String();
    // A numeric id (an expression), or a string name given as a string or as a bare word.
    ResourceName Name();

    // An integer expression (| & + - ~, parentheses, numbers, defined names) whose value must
    // lie in min..max; what names it in the message if not.
    std::int64_t Ranged(std::int64_t min, std::int64_t max, std::string_view what);
    // Whether the last expression held a number with an L suffix.
    bool LastExpressionWasLong() const { return m_sawLong; }
    std::int16_t Coordinate() {
        return static_cast<std::int16_t>(Ranged(-32768, 32767, "coordinate"));
    }
    // Terms joined by |, each a value to add or NOT value to remove, starting from initial.
    std::uint32_t Style(std::uint32_t initial);
    // The arguments of LANGUAGE: primary language, sublanguage.
    std::uint16_t LanguageArguments();
    // Memory options of old scripts (DISCARDABLE, MOVEABLE, ...), which mean nothing here.
    void SkipMemoryOptions();

    [[noreturn]] void Fail(const Token& at, const std::string& message);
    [[noreturn]] void Unexpected(const std::string& expected);

private:
    bool IsExpressionStart();
    std::int64_t Expression();
    std::int64_t Or();
    std::int64_t And();
    std::int64_t Sum();
    std::int64_t Unary();
    // Reports why the next token does not start an expression.
    [[noreturn]] void NotAnExpression(const std::string& expected);

    Preprocessor& m_preprocessor;
    std::deque<Token> m_ahead;
    bool m_sawLong = false;
};

}  // namespace vl::rc
