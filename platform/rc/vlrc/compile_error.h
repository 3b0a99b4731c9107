// A fault in a resource script, reported as "file:line: what is wrong".
#pragma once

#include <stdexcept>
#include <string>

namespace vl::rc {

struct SourceLocation {
    const std::string* file = nullptr;  // owned by the preprocessor, which outlives all tokens
    int line = 0;
};

class CompileError : public std::runtime_error {
public:
    CompileError(const SourceLocation& where, const std::string& message)
        : std::runtime_error(Format(where, message)), m_message(message) {}

    const std::string& Message() const { return m_message; }

private:
    static std::string Format(const SourceLocation& where, const std::string& message) {
        if (where.file == nullptr) {
            return message;
        }
        return *where.file + ":" + std::to_string(where.line) + ": " + message;
    }

    std::string m_message;
};

}  // namespace vl::rc
