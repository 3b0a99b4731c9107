// The preprocessor subset of resource scripts: #include, object-like #define, #ifdef, #ifndef,
// #else, #endif and #pragma once. It hands the parser a token stream with macros expanded.
#pragma once

#include "lexer.h"
#include "token.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vl::rc {

class Preprocessor {
public:
    explicit Preprocessor(std::vector<std::filesystem::path> includeDirs);

    void DefineNumber(const std::string& name, std::int64_t value);
    // "NAME" or "NAME=VALUE" as a command line gives it; VALUE is script text.
    void DefineFromCommandLine(const std::string& definition);
    // Starts reading the script; throws CompileError when it cannot be read.
    void Open(const std::filesystem::path& script);

    Token Next();
    // Every file read so far, the script first.
    const std::vector<std::filesystem::path>& Files() const { return m_files; }
    const std::vector<std::filesystem::path>& IncludeDirs() const { return m_includeDirs; }

private:
    struct Source {
        std::unique_ptr<Lexer> lexer;
        std::filesystem::path path;
        std::size_t conditionalBase;  // conditionals open when the file was entered
    };
    struct Conditional {
        std::string directive;  // "ifdef" or "ifndef", for messages
        bool active;            // tokens of the current group are kept
        bool outerActive;
        bool taken;  // a group of this conditional has been kept
        bool seenElse;
        SourceLocation where;
    };

    const std::string* Remember(std::string name);
    std::vector<Token> Tokenize(const std::string& text, const SourceLocation& where);
    void Push(const std::filesystem::path& path, const SourceLocation& includedFrom);
    void Directive(const Token& directive);
    void Include(std::string_view argument, const SourceLocation& where);
    void Define(std::string_view rest, const SourceLocation& where);
    void Expand(const Token& token, std::set<std::string>& expanding, std::deque<Token>& out);
    bool IsDefined(const std::string& name) const { return m_macros.count(name) != 0; }
    bool Skipping() const { return !m_conditionals.empty() && !m_conditionals.back().active; }

    std::vector<std::filesystem::path> m_includeDirs;
    std::deque<std::string> m_names;  // file names that locations point to
    std::vector<Source> m_sources;
    std::vector<Conditional> m_conditionals;
    std::map<std::string, std::vector<Token>> m_macros;
    std::deque<Token> m_pending;
    std::set<std::filesystem::path> m_onceFiles;
    std::vector<std::filesystem::path> m_files;
    SourceLocation m_last;
};

}  // namespace vl::rc
