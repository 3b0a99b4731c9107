// Version information in the layout that resource_blob.h describes.
#include "rc/version_info.h"

#include "byte_reader.h"
#include "byte_writer.h"
#include "rc/resource_name.h"

namespace vl::rc {

namespace {

// Encodes version information, parses it back and looks up single values by path. ReadLayout is
// the one place that walks the whole data, checking the signature and the end of each value, and
// both ParseVersionInfo and FindVersionValue work from the spans it returns. Those spans point
// into the caller's data, which must therefore outlive whatever FindVersionValue returns.
// EncodeVersionInfo has to write the parts in the order in which ReadLayout reads them.
struct ValueBytes {
    std::string name;
    std::span<const std::byte> terminated;  // the text and its zero byte
};

// The key and the value names are copies, while the values themselves stay spans of the data.
struct TableBytes {
    std::string key;
    std::vector<ValueBytes> values;
};

// Where each part lies in the data; parsing and path lookup both read through it.
struct Layout {
    std::span<const std::byte> fixed;
    std::span<const std::byte> translations;
    std::vector<TableBytes> tables;
};

Layout ReadLayout(std::span<const std::byte> data) {
    ByteReader in(data);
    Layout layout;
    layout.fixed = in.Take(kFixedInfoSize);
    // A second reader checks the signature, so the main one stays just past the fixed part.
    ByteReader fixed(layout.fixed);
    if (fixed.U32() != kFixedInfoSignature) {
        throw ResourceError(ResourceError::Reason::kCorrupt, "version: bad signature");
    }
    // A translation is two 16-bit words, so a count of 2 takes 8 bytes. Multiplying as size_t
    // keeps a large count from wrapping around in 32 bits.
    layout.translations = in.Take(std::size_t{4} * in.U32());
    for (std::uint32_t tables = in.U32(); tables > 0; --tables) {
        TableBytes table;
        table.key = in.String();
        for (std::uint32_t values = in.U32(); values > 0; --values) {
            ValueBytes value;
            value.name = in.String();
            // The stored length leaves out the zero byte: "1.0" has length 3 and takes 4 bytes.
            // The extra byte also means that back() has something to read when the text is empty.
            value.terminated = in.Take(std::size_t{in.U16()} + 1);
            if (value.terminated.back() != std::byte{0}) {
                throw ResourceError(ResourceError::Reason::kCorrupt, "version: unterminated value");
            }
            table.values.push_back(std::move(value));
        }
        layout.tables.push_back(std::move(table));
    }
    return layout;
}

// Empty parts are dropped and the others folded, so \StringFileInfo\040904b0\FileVersion gives
// STRINGFILEINFO, 040904B0 and FILEVERSION, and a lone backslash gives no parts.
std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> parts;
    while (!path.empty()) {
        std::size_t end = path.find('\\');
        std::string_view part = path.substr(0, end);
        if (!part.empty()) {
            parts.push_back(FoldCase(part));
        }
        path = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
    }
    return parts;
}

}  // namespace

std::vector<std::byte> EncodeVersionInfo(const VersionInfo& info) {
    ByteWriter out;
    const auto& f = info.fixed;
    // These 13 words must fill exactly kFixedInfoSize bytes, because ReadLayout takes that many
    // before it reads the translation count.
    for (std::uint32_t word :
         {kFixedInfoSignature, kFixedInfoVersion, f.fileVersionMS, f.fileVersionLS,
          f.productVersionMS, f.productVersionLS, f.fileFlagsMask, f.fileFlags, f.fileOS,
          f.fileType, f.fileSubtype, 0u, 0u}) {
        out.U32(word);
    }
    out.U32(static_cast<std::uint32_t>(info.translations.size()));
    for (const auto& translation : info.translations) {
        out.U16(translation.language);
        out.U16(translation.codePage);
    }
    out.U32(static_cast<std::uint32_t>(info.stringTables.size()));
    for (const auto& table : info.stringTables) {
        out.String(table.key);
        out.U32(static_cast<std::uint32_t>(table.values.size()));
        for (const auto& [name, value] : table.values) {
            out.String(name);
            out.String(value);
            // The length written by String does not count this byte, which is why ReadLayout takes
            // one more.
            out.U8(0);
        }
    }
    return out.Take();
}

VersionInfo ParseVersionInfo(std::span<const std::byte> data) {
    Layout layout = ReadLayout(data);
    VersionInfo info;
    ByteReader fixed(layout.fixed);
    // Skips the signature and the version word. The fields below must then follow the order used
    // in EncodeVersionInfo.
    fixed.Take(8);
    auto& f = info.fixed;
    for (std::uint32_t* field :
         {&f.fileVersionMS, &f.fileVersionLS, &f.productVersionMS, &f.productVersionLS,
          &f.fileFlagsMask, &f.fileFlags, &f.fileOS, &f.fileType, &f.fileSubtype}) {
        *field = fixed.U32();
    }
    ByteReader translations(layout.translations);
    // ReadLayout took four bytes for each translation, so two reads a pass end exactly at the end.
    while (!translations.AtEnd()) {
        VersionTranslation translation;
        translation.language = translations.U16();
        translation.codePage = translations.U16();
        info.translations.push_back(translation);
    }
    for (const auto& tableBytes : layout.tables) {
        VersionStringTable table;
        table.key = tableBytes.key;
        for (const auto& value : tableBytes.values) {
            // Drops the zero byte, which ReadLayout has made sure is there.
            auto text = value.terminated.first(value.terminated.size() - 1);
            table.values.emplace_back(
                value.name, std::string(reinterpret_cast<const char*>(text.data()), text.size()));
        }
        info.stringTables.push_back(std::move(table));
    }
    return info;
}

std::optional<std::span<const std::byte>> FindVersionValue(std::span<const std::byte> data,
                                                           std::string_view path) {
    Layout layout = ReadLayout(data);
    std::vector<std::string> parts = SplitPath(path);
    // An empty path, or one of backslashes only, asks for the fixed part.
    if (parts.empty()) {
        return layout.fixed;
    }
    // The literals are in upper case because SplitPath has folded the parts.
    if (parts.size() == 2 && parts[0] == "VARFILEINFO" && parts[1] == "TRANSLATION") {
        if (layout.translations.empty()) {
            return std::nullopt;
        }
        return layout.translations;
    }
    if (parts.size() != 3 || parts[0] != "STRINGFILEINFO") {
        return std::nullopt;
    }
    for (const auto& table : layout.tables) {
        if (FoldCase(table.key) != parts[1]) {
            continue;
        }
        // If this table lacks the name the outer loop goes on, so a later table with the same key
        // can still supply it.
        for (const auto& value : table.values) {
            if (FoldCase(value.name) == parts[2]) {
                // The span includes the zero byte, unlike the text from ParseVersionInfo.
                return value.terminated;
            }
        }
    }
    return std::nullopt;
}

}  // namespace vl::rc
