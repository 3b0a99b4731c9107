// Token-level reading shared by all statements.
#include "token_reader.h"

#include "rc/resource_name.h"

namespace vl::rc {

// Supplies statement readers with tokens from the preprocessor through the queue m_ahead, which
// Peek fills on demand and Take empties from the front. A reference from Peek is good only until
// that token is taken, so callers copy what they need later. Integer expressions are parsed by
// recursive descent, from Or through And and Sum down to Unary, with Ranged as the checked way in.
// Errors end in Fail, which throws.
const Token& TokenReader::Peek(std::size_t ahead) {
    while (m_ahead.size() <= ahead) {
        m_ahead.push_back(m_preprocessor.Next());
    }
    return m_ahead[ahead];
}

Token TokenReader::Take() {
    Peek();
    Token token = std::move(m_ahead.front());
    m_ahead.pop_front();
    return token;
}

bool TokenReader::IsKeyword(std::string_view keyword, std::size_t ahead) {
    const Token& token = Peek(ahead);
    // Only the token is folded, so callers must pass the keyword in upper case. Quoted strings
    // never match.
    return token.kind == TokenKind::kIdentifier && FoldCase(token.text) == keyword;
}

bool TokenReader::TakeKeyword(std::string_view keyword) {
    if (!IsKeyword(keyword)) {
        return false;
    }
    Take();
    return true;
}

bool TokenReader::TakePunctuation(char c) {
    if (!Peek().IsPunctuation(c)) {
        return false;
    }
    Take();
    return true;
}

void TokenReader::Expect(char c) {
    if (!TakePunctuation(c)) {
        Unexpected(std::string("'") + c + "'");
    }
}

bool TokenReader::IsBegin() {
    return IsKeyword("BEGIN") || Peek().IsPunctuation('{');
}

void TokenReader::ExpectBegin() {
    if (!IsBegin()) {
        Unexpected("BEGIN");
    }
    Take();
}

bool TokenReader::TakeEnd() {
    // Without this check a block lacking its END would keep loops of the form while (!TakeEnd())
    // from reporting the real cause.
    if (AtEnd()) {
        Unexpected("END");
    }
    return TakeKeyword("END") || TakePunctuation('}');
}

std::string TokenReader::String() {
    if (!IsString()) {
        Unexpected("a string");
    }
    Token first = Take();
    std::string text = first.text;
    while (IsString()) {
        text += Take().text;
    }
    // The limit applies to the joined text, not to each literal; the error points to the first
    // one.
    if (text.size() > 0xFFFF) {
        Fail(first, "string longer than 65535 bytes");
    }
    return text;
}

ResourceName TokenReader::Name() {
    const Token& token = Peek();
    if (token.kind == TokenKind::kString || token.kind == TokenKind::kIdentifier) {
        Token name = Take();
        if (name.text.empty()) {
            Fail(name, "a resource name cannot be empty");
        }
        return ResourceName(std::string_view(name.text));
    }
    if (!IsExpressionStart()) {
        Unexpected("a name or number");
    }
    return ResourceName(static_cast<std::uint16_t>(Ranged(0, 0xFFFF, "resource id")));
}

// There is no unary plus, so an expression cannot start with '+'.
bool TokenReader::IsExpressionStart() {
    const Token& token = Peek();
    return token.kind == TokenKind::kNumber || token.IsPunctuation('(') ||
           token.IsPunctuation('-') || token.IsPunctuation('~');
}

std::int64_t TokenReader::Expression() {
    // Reset here and not in Or, because parentheses re-enter Or and would lose an L seen earlier,
    // as in 1L + (2).
    m_sawLong = false;
    return Or();
}

// Precedence follows C: 1 | 6 & 2 + 1 is 1 | (6 & 3), which is 3.
std::int64_t TokenReader::Or() {
    std::int64_t value = And();
    while (TakePunctuation('|')) {
        value |= And();
    }
    return value;
}

std::int64_t TokenReader::And() {
    std::int64_t value = Sum();
    while (TakePunctuation('&')) {
        value &= Sum();
    }
    return value;
}

std::int64_t TokenReader::Sum() {
    std::int64_t value = Unary();
    for (;;) {
        if (TakePunctuation('+')) {
            value += Unary();
        } else if (TakePunctuation('-')) {
            // Applied left to right, so 10 - 3 - 2 is 5.
            value -= Unary();
        } else {
            return value;
        }
    }
}

std::int64_t TokenReader::Unary() {
    // Values are 32-bit words; keeping them in that range stops sums from growing without bound.
    auto word = [](std::int64_t v) {
        // Wraps to a signed 32-bit value: negating 4294967295 gives 1.
        return static_cast<std::int64_t>(static_cast<std::int32_t>(v));
    };
    if (TakePunctuation('-')) {
        return word(-Unary());
    }
    if (TakePunctuation('~')) {
        return word(~Unary());
    }
    if (TakePunctuation('(')) {
        std::int64_t value = Or();
        Expect(')');
        return value;
    }
    const Token& token = Peek();
    if (token.kind == TokenKind::kNumber) {
        // The flag is read before Take, which removes the token this reference points to.
        m_sawLong = m_sawLong || token.isLong;
        return Take().value;
    }
    NotAnExpression("a number");
}

std::int64_t TokenReader::Ranged(std::int64_t min, std::int64_t max, std::string_view what) {
    if (!IsExpressionStart()) {
        NotAnExpression(std::string(what));
    }
    // Kept so that a range error points to the start of the expression, which has been consumed by
    // then.
    Token first = Peek();
    std::int64_t value = Expression();
    if (value < min || value > max) {
        Fail(first, std::string(what) + " " + std::to_string(value) + " is out of range " +
                        std::to_string(min) + " to " + std::to_string(max));
    }
    return value;
}

std::uint32_t TokenReader::Style(std::uint32_t initial) {
    std::uint32_t style = initial;
    do {
        if (TakeKeyword("NOT")) {
            // NOT covers a single operand. Terms apply in order: from 0x50, NOT 0x10 | 0x03 gives
            // 0x40 and then 0x43.
            style &= ~static_cast<std::uint32_t>(Unary());
        } else {
            if (!IsExpressionStart()) {
                NotAnExpression("a style");
            }
            // And leaves the '|' to this loop; Or would swallow it and then fail on a NOT that
            // follows.
            style |= static_cast<std::uint32_t>(And());
        }
    } while (TakePunctuation('|'));
    return style;
}

std::uint16_t TokenReader::LanguageArguments() {
    auto primary = Ranged(0, 0x3FF, "language");
    ExpectComma();
    auto sub = Ranged(0, 0x3F, "sublanguage");
    // The sublanguage takes the upper 6 bits and the primary language the lower 10: 9, 1 gives
    // 0x0409.
    return static_cast<std::uint16_t>((sub << 10) | primary);
}

void TokenReader::SkipMemoryOptions() {
    for (const char* option : {"DISCARDABLE", "MOVEABLE", "FIXED", "PURE", "IMPURE", "PRELOAD",
                               "LOADONCALL", "SHARED", "NONSHARED"}) {
        if (TakeKeyword(option)) {
            // Starting over after each match accepts the options in any order and number.
            SkipMemoryOptions();
            return;
        }
    }
}

void TokenReader::NotAnExpression(const std::string& expected) {
    const Token& token = Peek();
    // Defined names were already replaced by the preprocessor, so a word found here has no
    // definition.
    if (token.kind == TokenKind::kIdentifier) {
        Fail(token, "'" + token.text + "' is not defined");
    }
    Unexpected(expected);
}

void TokenReader::Fail(const Token& at, const std::string& message) {
    throw CompileError(at.where, message);
}

void TokenReader::Unexpected(const std::string& expected) {
    const Token& token = Peek();
    Fail(token, "expected " + expected + " but found " + token.Describe());
}

}  // namespace vl::rc
