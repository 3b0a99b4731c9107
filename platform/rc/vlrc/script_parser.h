// Reads the statements of a resource script into the resources of a blob.
#pragma once

#include "preprocessor.h"
#include "rc/resource_blob.h"
#include "token_reader.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vl::rc {

class ScriptParser {
public:
    explicit ScriptParser(Preprocessor& preprocessor);

    // Throws CompileError at the first fault.
    std::vector<BlobEntry> Parse();
    // The files that resources were read from (icons, bitmaps, binaries).
    const std::vector<std::filesystem::path>& DataFiles() const { return m_dataFiles; }

private:
    void Statement();
    void Resource();
    void StringTable();
    void MessageTable(const Token& keyword);
    // Memory options and a LANGUAGE statement between a resource's type and its body.
    std::uint16_t ResourceOptions();
    std::vector<std::byte> FileOrInlineData(bool inlineAllowed);
    std::vector<std::byte> InlineData();
    std::vector<std::byte> FileData(const Token& nameToken, const std::string& name);
    void Add(const Token& at, ResourceName type, ResourceName name, std::uint16_t language,
             std::vector<std::byte> data);
    void AddStringBlocks();

    Preprocessor& m_preprocessor;
    TokenReader m_in;
    std::uint16_t m_language = kLanguageNeutral;
    std::vector<BlobEntry> m_entries;
    std::map<std::uint16_t, std::map<std::uint16_t, std::string>> m_strings;  // by language, id
    std::vector<std::filesystem::path> m_dataFiles;
};

}  // namespace vl::rc
