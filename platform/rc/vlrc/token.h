// The tokens of resource scripts and of the preprocessor lines in them.
#pragma once

#include "compile_error.h"

#include <cstdint>
#include <string>

namespace vl::rc {

enum class TokenKind {
    kIdentifier,
    kNumber,
    kString,
    kPunctuation,
    kDirective,  // a whole preprocessor line; text holds what follows the '#'
    kEnd,
};

struct Token {
    TokenKind kind = TokenKind::kEnd;
    std::string text;  // identifier, punctuation, decoded string or directive line
    std::int64_t value = 0;
    bool isLong = false;  // a number with an L suffix, four bytes in raw data
    SourceLocation where;

    bool Is(TokenKind k, std::string_view t) const { return kind == k && text == t; }
    bool IsPunctuation(char c) const {
        return kind == TokenKind::kPunctuation && text.size() == 1 && text[0] == c;
    }
    // How an error message names the token.
    std::string Describe() const;
};

}  // namespace vl::rc
