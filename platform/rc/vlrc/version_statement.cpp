// VERSIONINFO statements.
#include "statements.h"

#include <cctype>

namespace vl::rc {

namespace {

// FILEVERSION a, b, c, d: missing parts are 0.
void ReadVersion(TokenReader& in, std::uint32_t& high, std::uint32_t& low) {
    std::uint32_t parts[4] = {};
    for (int i = 0; i < 4; ++i) {
        parts[i] = static_cast<std::uint32_t>(in.Ranged(0, 0xFFFF, "version part"));
        if (!in.TakePunctuation(',')) {
            break;
        }
    }
    // Each part is at most 0xFFFF, so the halves cannot overlap. For 5, 5, 2650, 21 the results
    // are 0x00050005 and 0x0A5A0015.
    high = (parts[0] << 16) | parts[1];
    low = (parts[2] << 16) | parts[3];
}

// The range spans signed and unsigned 32-bit numbers, so a script may write a mask either way: the
// cast wraps modulo 2^32, turning -1 into 0xFFFFFFFF.
std::uint32_t ReadWord(TokenReader& in) {
    return static_cast<std::uint32_t>(in.Ranged(INT32_MIN, UINT32_MAX, "value"));
}

// Checks only the shape: "040904B0" and "040904b0" both pass, and whether the language or code
// page exists is not looked at.
bool IsTableKey(const std::string& key) {
    if (key.size() != 8) {
        return false;
    }
    for (char c : key) {
        // isxdigit is undefined for negative values, which a plain char above 0x7F can have; hence
        // the cast.
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

VersionStringTable ReadStringTable(TokenReader& in) {
    if (!in.TakeKeyword("BLOCK")) {
        in.Unexpected("BLOCK");
    }
    // Peeked before String() consumes it, so that a failure can still be reported at the key
    // itself.
    Token keyToken = in.Peek();
    VersionStringTable table;
    table.key = in.String();
    if (!IsTableKey(table.key)) {
        in.Fail(keyToken,
                "a string table is named by language and code page in 8 hexadecimal "
                "digits, not \"" +
                    table.key + "\"");
    }
    in.ExpectBegin();
    while (!in.TakeEnd()) {
        if (!in.TakeKeyword("VALUE")) {
            in.Unexpected("VALUE");
        }
        Token nameToken = in.Peek();
        std::string name = in.String();
        in.ExpectComma();
        std::string value = in.String();
        // Scripts end values with "\0" out of habit; the stored value has one terminator.
        while (!value.empty() && value.back() == '\0') {
            value.pop_back();
        }
        // Names are compared without regard to case, and only within this table: another
        // language's table may repeat them.
        for (const auto& existing : table.values) {
            if (FoldCase(existing.first) == FoldCase(name)) {
                in.Fail(nameToken, "value \"" + name + "\" is given twice");
            }
        }
        table.values.emplace_back(std::move(name), std::move(value));
    }
    return table;
}

// Appends to info.translations, so pairs from several VALUE lines or VarFileInfo blocks add up in
// script order.
void ReadTranslations(TokenReader& in, VersionInfo& info) {
    in.ExpectBegin();
    while (!in.TakeEnd()) {
        if (!in.TakeKeyword("VALUE")) {
            in.Unexpected("VALUE");
        }
        Token nameToken = in.Peek();
        if (FoldCase(in.String()) != "TRANSLATION") {
            in.Fail(nameToken, "VarFileInfo holds only the value \"Translation\"");
        }
        // The loop condition only peeks at the comma and leaves it for ExpectComma at the top.
        // Thus "Translation", 0x409, 1200 gives one pair, and a further comma demands a complete
        // second one.
        do {
            in.ExpectComma();
            VersionTranslation translation;
            translation.language = static_cast<std::uint16_t>(in.Ranged(0, 0xFFFF, "language"));
            in.ExpectComma();
            translation.codePage = static_cast<std::uint16_t>(in.Ranged(0, 0xFFFF, "code page"));
            info.translations.push_back(translation);
        } while (in.Peek().IsPunctuation(','));
    }
}

}  // namespace

// Reads the fixed statements up to BEGIN, then the blocks. The fixed statements may come in any
// order; a repeated one overwrites the earlier value, and an omitted one leaves the field as
// VersionInfo initialises it.
VersionInfo ReadVersionStatement(TokenReader& in) {
    VersionInfo info;
    auto& fixed = info.fixed;
    while (!in.IsBegin()) {
        if (in.TakeKeyword("FILEVERSION")) {
            ReadVersion(in, fixed.fileVersionMS, fixed.fileVersionLS);
        } else if (in.TakeKeyword("PRODUCTVERSION")) {
            ReadVersion(in, fixed.productVersionMS, fixed.productVersionLS);
        } else if (in.TakeKeyword("FILEFLAGSMASK")) {
            fixed.fileFlagsMask = ReadWord(in);
        } else if (in.TakeKeyword("FILEFLAGS")) {
            fixed.fileFlags = ReadWord(in);
        } else if (in.TakeKeyword("FILEOS")) {
            fixed.fileOS = ReadWord(in);
        } else if (in.TakeKeyword("FILETYPE")) {
            fixed.fileType = ReadWord(in);
        } else if (in.TakeKeyword("FILESUBTYPE")) {
            fixed.fileSubtype = ReadWord(in);
        } else {
            in.Unexpected("a version statement or BEGIN");
        }
    }
    in.ExpectBegin();
    // Blocks may come in either order, repeat or be absent; string tables collect in the order
    // they are read.
    while (!in.TakeEnd()) {
        if (!in.TakeKeyword("BLOCK")) {
            in.Unexpected("BLOCK");
        }
        Token blockToken = in.Peek();
        std::string block = FoldCase(in.String());
        if (block == "STRINGFILEINFO") {
            in.ExpectBegin();
            while (!in.TakeEnd()) {
                info.stringTables.push_back(ReadStringTable(in));
            }
        } else if (block == "VARFILEINFO") {
            ReadTranslations(in, info);
        } else {
            in.Fail(blockToken, "expected BLOCK \"StringFileInfo\" or \"VarFileInfo\"");
        }
    }
    return info;
}

}  // namespace vl::rc
