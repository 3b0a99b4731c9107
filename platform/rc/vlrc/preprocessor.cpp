// Preprocessing of resource scripts.
#include "preprocessor.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace vl::rc {

namespace {

// Delivers the script as one stream of macro-expanded tokens. Next takes tokens from the innermost
// open source, obeys directives itself and queues expanded tokens in m_pending. An #include pushes
// a source that is read to its end before the including file goes on, and m_conditionals records
// the open #ifdef groups across the sources. Macros are expanded at their use, so a name must be
// defined before that point, though not before another macro mentions it.
constexpr std::size_t kMaxIncludeDepth = 32;

std::string_view Trim(std::string_view text) {
    std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) {
        return {};
    }
    std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Splits "name rest" at the end of a leading identifier.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text) {
    text = Trim(text);
    std::size_t end = 0;
    while (end < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
        ++end;
    }
    return {text.substr(0, end), text.substr(end)};
}

}  // namespace

Preprocessor::Preprocessor(std::vector<std::filesystem::path> includeDirs)
    : m_includeDirs(std::move(includeDirs)) {}

// Tokens keep the returned pointer in their locations, so m_names must never move or drop an
// element while tokens are in use.
const std::string* Preprocessor::Remember(std::string name) {
    m_names.push_back(std::move(name));
    return &m_names.back();
}

std::vector<Token> Preprocessor::Tokenize(const std::string& text, const SourceLocation& where) {
    Lexer lexer(text, where.file, where.line);
    std::vector<Token> tokens;
    for (Token token = lexer.Next(); token.kind != TokenKind::kEnd; token = lexer.Next()) {
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Stores one number token even for a negative value: IDC_STATIC is a single -1, not a '-' followed
// by 1. It has no location; Expand fills in that of the use.
void Preprocessor::DefineNumber(const std::string& name, std::int64_t value) {
    Token token;
    token.kind = TokenKind::kNumber;
    token.value = value;
    m_macros[name] = {token};
}

void Preprocessor::DefineFromCommandLine(const std::string& definition) {
    std::size_t equals = definition.find('=');
    std::string name = definition.substr(0, equals);
    SourceLocation where{Remember("<command line>"), 1};
    // The whole name must be one word, so "A B" and " A" are refused. The empty test comes before
    // name[0] is read.
    if (SplitWord(name).first != name || name.empty() ||
        std::isdigit(static_cast<unsigned char>(name[0]))) {
        throw CompileError(where, "'" + name + "' is not a name");
    }
    // Without '=' the name is defined with no tokens: #ifdef finds it, and a use of it vanishes.
    // "A=1|2" stores three tokens.
    m_macros[name] = equals == std::string::npos ? std::vector<Token>()
                                                 : Tokenize(definition.substr(equals + 1), where);
}

void Preprocessor::Open(const std::filesystem::path& script) {
    // The script has no including line, so a failure to open it is reported without file and line.
    Push(script, SourceLocation{});
}

void Preprocessor::Push(const std::filesystem::path& path, const SourceLocation& includedFrom) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        throw CompileError(includedFrom, "cannot open '" + path.string() + "'");
    }
    // Also stops a file that includes itself without end.
    if (m_sources.size() >= kMaxIncludeDepth) {
        throw CompileError(includedFrom, "#include nested too deeply");
    }
    std::ostringstream text;
    text << stream.rdbuf();
    m_files.push_back(path);
    const std::string* name = Remember(path.lexically_normal().string());
    // The number of groups open now is kept as the file's base, so that its #else and #endif
    // cannot reach groups of the including file.
    m_sources.push_back(
        Source{std::make_unique<Lexer>(text.str(), name), path, m_conditionals.size()});
}

Token Preprocessor::Next() {
    for (;;) {
        // Expanded tokens go out before anything more is read, which keeps them in script order.
        if (!m_pending.empty()) {
            Token token = std::move(m_pending.front());
            m_pending.pop_front();
            return token;
        }
        // Further calls after the end keep returning an end token, placed at the last location
        // read.
        if (m_sources.empty()) {
            Token end;
            end.where = m_last;
            return end;
        }
        Source& source = m_sources.back();
        // In a left-out group only directives matter, and they are still needed to find the
        // matching #else or #endif.
        Token token = Skipping() ? source.lexer->NextDirective() : source.lexer->Next();
        m_last = token.where;
        if (token.kind == TokenKind::kEnd) {
            // A group must end in the file that opened it. The error points at the opening
            // directive, not at the end of the file.
            if (m_conditionals.size() > source.conditionalBase) {
                const Conditional& open = m_conditionals.back();
                throw CompileError(open.where, "#" + open.directive + " without #endif");
            }
            m_sources.pop_back();
            continue;
        }
        if (token.kind == TokenKind::kDirective) {
            Directive(token);
            // The directive may have pushed a new source, so the loop starts over and looks up the
            // innermost one again.
            continue;
        }
        std::set<std::string> expanding;
        Expand(token, expanding, m_pending);
    }
}

// The set holds the names on the current expansion path; a name met again inside itself is passed
// through. With A defined as "B 1" and B as "A", a use of A gives A 1 instead of endless
// recursion.
void Preprocessor::Expand(const Token& token, std::set<std::string>& expanding,
                          std::deque<Token>& out) {
    auto macro = token.kind == TokenKind::kIdentifier ? m_macros.find(token.text) : m_macros.end();
    if (macro == m_macros.end() || expanding.count(token.text) != 0) {
        out.push_back(token);
        return;
    }
    expanding.insert(token.text);
    for (Token replacement : macro->second) {
        replacement.where = token.where;  // errors point at the use, not the definition
        Expand(replacement, expanding, out);
    }
    // Removed again so that the same macro can expand a second time next to this use.
    expanding.erase(token.text);
}

void Preprocessor::Directive(const Token& directive) {
    auto [name, rest] = SplitWord(directive.text);
    const SourceLocation& where = directive.where;
    if (name == "ifdef" || name == "ifndef") {
        auto [macro, extra] = SplitWord(rest);
        // Within a left-out group a malformed condition is tolerated, but it is still recorded
        // below so that its #endif finds a partner.
        if (!Skipping() && (macro.empty() || !Trim(extra).empty())) {
            throw CompileError(where, "#" + std::string(name) + " needs one name");
        }
        bool outer = !Skipping();
        // For #ifndef the right side is false, so the condition holds when the name is not
        // defined.
        bool condition = IsDefined(std::string(macro)) == (name == "ifdef");
        m_conditionals.push_back(
            Conditional{std::string(name), outer && condition, outer, condition, false, where});
        return;
    }
    if (name == "else" || name == "endif") {
        if (m_conditionals.size() <= m_sources.back().conditionalBase) {
            throw CompileError(where, "#" + std::string(name) + " without #ifdef");
        }
        Conditional& top = m_conditionals.back();
        if (name == "endif") {
            m_conditionals.pop_back();
        } else if (top.seenElse) {
            throw CompileError(where, "#else after #else");
        } else {
            top.seenElse = true;
            // The #else part is active only if the surrounding group is active and the first part
            // was not chosen. With outerActive false, both parts stay out.
            top.active = top.outerActive && !top.taken;
            top.taken = true;
        }
        return;
    }
    if (Skipping()) {
        return;  // other directives in a group that is left out do not count, as in C
    }
    if (name == "include") {
        Include(Trim(rest), where);
    } else if (name == "define") {
        Define(rest, where);
    } else if (name == "pragma") {
        if (Trim(rest) == "once") {
            // The canonical path makes different spellings of one file count as the same in
            // Include.
            m_onceFiles.insert(std::filesystem::weakly_canonical(m_sources.back().path));
        }
        // Other pragmas are meant for C++ compilers that share the header.
    } else if (!name.empty()) {
        throw CompileError(where, "unknown preprocessor directive #" + std::string(name));
    }
}

void Preprocessor::Include(std::string_view argument, const SourceLocation& where) {
    // The length test keeps a lone quote from serving as both the opening and the closing one.
    bool quoted = argument.size() >= 2 && argument.front() == '"' && argument.back() == '"';
    bool angled = argument.size() >= 2 && argument.front() == '<' && argument.back() == '>';
    if (!quoted && !angled) {
        throw CompileError(where, "#include needs \"file\" or <file>");
    }
    std::filesystem::path name(std::string(argument.substr(1, argument.size() - 2)));
    std::vector<std::filesystem::path> candidates;
    if (name.is_absolute()) {
        candidates.push_back(name);
    } else {
        if (quoted) {
            candidates.push_back(m_sources.back().path.parent_path() / name);
            // The first source is the script itself, whose folder is tried after that of the
            // including file.
            candidates.push_back(m_sources.front().path.parent_path() / name);
        }
        for (const auto& dir : m_includeDirs) {
            candidates.push_back(dir / name);
        }
    }
    for (const auto& candidate : candidates) {
        std::error_code error;
        // The error code form turns a missing folder into "not found", so the search goes on
        // instead of throwing.
        if (!std::filesystem::is_regular_file(candidate, error)) {
            continue;
        }
        if (m_onceFiles.count(std::filesystem::weakly_canonical(candidate)) == 0) {
            Push(candidate, where);
        }
        return;
    }
    throw CompileError(where, "cannot find include file '" + name.string() + "'");
}

void Preprocessor::Define(std::string_view rest, const SourceLocation& where) {
    auto [name, body] = SplitWord(rest);
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) {
        throw CompileError(where, "#define needs a name");
    }
    // A parenthesis directly behind the name means parameters. "#define X (1)" passes, because the
    // body still begins with its space.
    if (!body.empty() && body.front() == '(') {
        throw CompileError(where, "macros with parameters are not supported");
    }
    // A repeated #define replaces the earlier body without an error.
    m_macros[std::string(name)] = Tokenize(std::string(body), where);
}

}  // namespace vl::rc
