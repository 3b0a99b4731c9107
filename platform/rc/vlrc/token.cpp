// How tokens appear in error messages.
#include "token.h"

namespace vl::rc {

// Words a token for error messages such as "expected BEGIN but found number 16". Numbers show
// their value in decimal, however the script spelled them; the end token has no text to quote.
std::string Token::Describe() const {
    switch (kind) {
        case TokenKind::kIdentifier:
            return "'" + text + "'";
        case TokenKind::kNumber:
            return "number " + std::to_string(value);
        case TokenKind::kString:
            return "string \"" + text + "\"";
        case TokenKind::kPunctuation:
            return "'" + text + "'";
        case TokenKind::kDirective:
            return "'#" + text + "'";
        case TokenKind::kEnd:
            break;
    }
    return "end of file";
}

}  // namespace vl::rc
