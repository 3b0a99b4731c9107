// Top-level statements of resource scripts.
#include "script_parser.h"

#include "rc/message_table.h"
#include "rc/string_table.h"
#include "statements.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vl::rc {

namespace {

// Turns a script's statements into blob entries. Parse calls Statement until the input ends, and
// Statement hands each one to a method that reads its body and encodes the data. Finished
// resources pass through Add, which refuses a second entry with the same type, name and language.
// Strings instead gather in m_strings and become entries after the last statement, since ids of
// one block may come from separate tables. A top-level LANGUAGE changes m_language for what
// follows, while one inside a statement affects that statement alone.
std::string DescribeType(const ResourceName& type) {
    struct Known {
        std::uint16_t id;
        const char* keyword;
    };
    static constexpr Known kKnown[] = {
        {kTypeBitmap, "BITMAP"},  {kTypeMenu, "MENU"},
        {kTypeDialog, "DIALOG"},  {kTypeString, "STRINGTABLE"},
        {kTypeRcData, "RCDATA"},  {kTypeMessageTable, "MESSAGETABLE"},
        {kTypeGroupIcon, "ICON"}, {kTypeVersion, "VERSIONINFO"},
    };
    for (const auto& known : kKnown) {
        if (type.IsId() && type.Id() == known.id) {
            return known.keyword;
        }
    }
    return type.IsId() ? "type " + type.ToString() : type.Name();
}

// Six characters and the terminator fit in the buffer, since a 16-bit value never needs more than
// four hex digits: 1033 gives 0x0409.
std::string Hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

bool StartsWith(const std::vector<std::byte>& data, std::string_view prefix) {
    // The size test comes first so that memcmp never reads past the end of a short or empty file.
    return data.size() >= prefix.size() &&
           std::memcmp(data.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

ScriptParser::ScriptParser(Preprocessor& preprocessor)
    : m_preprocessor(preprocessor), m_in(preprocessor) {}

std::vector<BlobEntry> ScriptParser::Parse() {
    while (!m_in.AtEnd()) {
        Statement();
    }
    AddStringBlocks();
    // The entries are moved out, so a parser is good for one Parse call; DataFiles stays valid
    // afterwards.
    return std::move(m_entries);
}

void ScriptParser::Statement() {
    if (m_in.TakeKeyword("LANGUAGE")) {
        m_language = m_in.LanguageArguments();
    } else if (m_in.TakeKeyword("STRINGTABLE")) {
        StringTable();
    } else if (m_in.IsKeyword("MESSAGETABLE")) {
        // The keyword token is passed on because a message table has no name token that a
        // duplicate error could point to.
        MessageTable(m_in.Take());
    } else {
        Resource();
    }
}

// Memory options are accepted only before LANGUAGE. The result starts from the script's current
// language and m_language itself is left alone, so the next resource is not affected.
std::uint16_t ScriptParser::ResourceOptions() {
    m_in.SkipMemoryOptions();
    std::uint16_t language = m_language;
    if (m_in.TakeKeyword("LANGUAGE")) {
        language = m_in.LanguageArguments();
    }
    return language;
}

void ScriptParser::Resource() {
    // This must be a copy: Name consumes the token, and a reference from Peek would not outlive
    // that.
    Token nameToken = m_in.Peek();
    ResourceName name = m_in.Name();
    Token typeToken = m_in.Peek();
    // Tests the saved type token, so it still answers correctly after that token has been taken. A
    // quoted "DIALOG" is a string token and therefore counts as a type of the script's own.
    auto keyword = [&](std::string_view word) {
        return typeToken.kind == TokenKind::kIdentifier && FoldCase(typeToken.text) == word;
    };
    if (keyword("STRINGTABLE") || keyword("MESSAGETABLE")) {
        m_in.Fail(typeToken, FoldCase(typeToken.text) + " takes no name");
    }
    bool known = keyword("DIALOG") || keyword("DIALOGEX") || keyword("MENU") || keyword("MENUEX") ||
                 keyword("VERSIONINFO") || keyword("ICON") || keyword("BITMAP") ||
                 keyword("RCDATA");
    ResourceName type(kTypeRcData);
    if (known) {
        m_in.Take();
    } else if (typeToken.kind == TokenKind::kIdentifier || typeToken.kind == TokenKind::kString ||
               typeToken.kind == TokenKind::kNumber) {
        // A type given by number also comes here and gets raw data below, even when the number
        // equals that of a built-in type.
        type = m_in.Name();  // a type of the script's own, such as "129 Binary file"
    } else {
        m_in.Unexpected("a resource type after " + nameToken.Describe());
    }
    std::uint16_t language = ResourceOptions();

    std::vector<std::byte> data;
    if (keyword("DIALOG") || keyword("DIALOGEX")) {
        type = kTypeDialog;
        // The dialog reader takes language by reference and may change it, so the entry must be
        // added only after this call.
        data = EncodeDialogTemplate(ReadDialogStatement(m_in, keyword("DIALOGEX"), language));
    } else if (keyword("MENU") || keyword("MENUEX")) {
        type = kTypeMenu;
        data = EncodeMenu(ReadMenuStatement(m_in, keyword("MENUEX")));
    } else if (keyword("VERSIONINFO")) {
        type = kTypeVersion;
        data = EncodeVersionInfo(ReadVersionStatement(m_in));
    } else if (keyword("ICON") || keyword("BITMAP")) {
        bool icon = keyword("ICON");
        type = icon ? kTypeGroupIcon : kTypeBitmap;
        Token fileToken = m_in.Peek();
        data = FileOrInlineData(false);
        // An icon file starts with the bytes 0, 0, 1, 0. The explicit length 4 is needed because a
        // view built from the bare literal would stop at the first zero byte, be empty and match
        // every file.
        if (!StartsWith(data, icon ? std::string_view("\0\0\1\0", 4) : "BM")) {
            m_in.Fail(fileToken, "\"" + fileToken.text + "\" is not " +
                                     (icon ? "an icon (.ico)" : "a bitmap (.bmp)") + " file");
        }
    } else {
        data = FileOrInlineData(true);
    }
    Add(nameToken, type, name, language, std::move(data));
}

void ScriptParser::StringTable() {
    std::uint16_t language = ResourceOptions();
    // Tables of the same language share one map, so a repeated id is caught across separate
    // STRINGTABLE statements, while the same id in another language is allowed.
    auto& strings = m_strings[language];
    m_in.ExpectBegin();
    while (!m_in.TakeEnd()) {
        Token idToken = m_in.Peek();
        auto id = static_cast<std::uint16_t>(m_in.Ranged(0, 0xFFFF, "string id"));
        // The comma between id and text is optional here, unlike in a message table.
        m_in.TakePunctuation(',');
        std::string text = m_in.String();
        if (!strings.emplace(id, std::move(text)).second) {
            m_in.Fail(idToken, "string " + std::to_string(id) + " is defined twice");
        }
    }
}

void ScriptParser::MessageTable(const Token& keyword) {
    std::uint16_t language = ResourceOptions();
    std::map<std::uint32_t, std::string> messages;
    m_in.ExpectBegin();
    while (!m_in.TakeEnd()) {
        Token idToken = m_in.Peek();
        auto id = static_cast<std::uint32_t>(m_in.Ranged(0, UINT32_MAX, "message id"));
        m_in.ExpectComma();
        // Every message ends in a line break, as the message compiler writes them.
        std::string text = m_in.String() + "\r\n";
        if (!messages.emplace(id, std::move(text)).second) {
            m_in.Fail(idToken, "message " + std::to_string(id) + " is defined twice");
        }
    }
    // The entry is always named 1, so a second MESSAGETABLE in the same language fails in Add as a
    // duplicate.
    Add(keyword, kTypeMessageTable, 1, language, EncodeMessageTable(messages));
}

std::vector<std::byte> ScriptParser::FileOrInlineData(bool inlineAllowed) {
    if (inlineAllowed && m_in.IsBegin()) {
        return InlineData();
    }
    if (!m_in.IsString()) {
        m_in.Unexpected(inlineAllowed ? "a quoted file name or BEGIN" : "a quoted file name");
    }
    // Copied before String consumes it, because FileData needs its location both for errors and
    // for the folder to search.
    Token nameToken = m_in.Peek();
    return FileData(nameToken, m_in.String());
}

std::vector<std::byte> ScriptParser::InlineData() {
    // Numbers are 16-bit words unless written with L; strings are their bytes, unterminated.
    m_in.ExpectBegin();
    std::vector<std::byte> data;
    while (!m_in.TakeEnd()) {
        if (m_in.IsString()) {
            std::string text = m_in.String();
            for (char c : text) {
                data.push_back(static_cast<std::byte>(c));
            }
        } else {
            // The range spans both the signed and the unsigned reading of four bytes, so -1 and
            // 0xFFFFFFFF are both accepted.
            std::int64_t value = m_in.Ranged(INT32_MIN, UINT32_MAX, "value");
            // One L anywhere in the expression makes the whole value four bytes, so 1L + 2 is
            // written as 03 00 00 00.
            int size = m_in.LastExpressionWasLong() ? 4 : 2;
            for (int i = 0; i < size; ++i) {
                // Low byte first: 0x1234 becomes 34 12, and -1 without L becomes FF FF.
                data.push_back(static_cast<std::byte>(value >> (8 * i)));
            }
        }
        // Commas are optional, also before END. Adjacent strings without a comma have already been
        // joined by String.
        m_in.TakePunctuation(',');
    }
    return data;
}

std::vector<std::byte> ScriptParser::FileData(const Token& nameToken, const std::string& name) {
    // Relative names are found beside the file that names them, then in the include folders.
    std::filesystem::path path(name);
    std::vector<std::filesystem::path> candidates;
    if (path.is_absolute()) {
        candidates.push_back(path);
    } else {
        candidates.push_back(std::filesystem::path(*nameToken.where.file).parent_path() / path);
        for (const auto& dir : m_preprocessor.IncludeDirs()) {
            candidates.push_back(dir / path);
        }
    }
    // The first candidate that is a regular file wins, so a file beside the script hides one of
    // the same name in an include folder.
    for (const auto& candidate : candidates) {
        // With an error code the check does not throw; a path that cannot be examined counts as
        // absent and the search goes on.
        std::error_code error;
        if (!std::filesystem::is_regular_file(candidate, error)) {
            continue;
        }
        std::ifstream stream(candidate, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(stream)),
                                std::istreambuf_iterator<char>());
        // A file that exists but cannot be opened ends the compilation here instead of falling
        // through to the next folder.
        if (!stream.eof() && stream.fail()) {
            m_in.Fail(nameToken, "cannot read \"" + name + "\"");
        }
        m_dataFiles.push_back(candidate);
        auto view = std::as_bytes(std::span(bytes));
        return std::vector<std::byte>(view.begin(), view.end());
    }
    m_in.Fail(nameToken, "cannot find file \"" + name + "\"");
}

void ScriptParser::Add(const Token& at, ResourceName type, ResourceName name,
                       std::uint16_t language, std::vector<std::byte> data) {
    // All three parts must match to clash, so one resource may appear once per language under the
    // same type and name.
    for (const auto& entry : m_entries) {
        if (entry.type == type && entry.name == name && entry.language == language) {
            m_in.Fail(at, DescribeType(type) + " " + name.ToString() + " (language " +
                              Hex4(language) + ") is defined twice");
        }
    }
    m_entries.push_back(BlobEntry{type, name, language, std::move(data)});
}

void ScriptParser::AddStringBlocks() {
    for (const auto& [language, strings] : m_strings) {
        std::map<std::uint16_t, StringBlock> blocks;
        for (const auto& [id, text] : strings) {
            // The id picks both the block and the slot inside it. With 16 strings per block, id 35
            // = 2 * 16 + 3 goes to slot 3, next to id 34 in slot 2. Blocks come into being on
            // first use, so ranges without strings produce no entry.
            blocks[StringBlockName(id)][id % kStringsPerBlock] = text;
        }
        for (const auto& [blockName, block] : blocks) {
            m_entries.push_back(
                BlobEntry{kTypeString, blockName, language, EncodeStringBlock(block)});
        }
    }
}

}  // namespace vl::rc
