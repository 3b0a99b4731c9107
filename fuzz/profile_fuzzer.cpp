// INI files as the private-profile functions read them from a share: any text gives values and
// name lists that fit the caller's buffer and end as promised, and a value written is read back.
#include "profile_document.h"

#include "fuzz_check.h"
#include "fuzz_world.h"

#include <win32/files.h>
#include <win32/profile.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

using vl::win32::profile::IniDocument;

constexpr const char* kFile = "\\\\EXSRV1\\ADD-INS\\Fuzz.ini";

std::string_view Trim(std::string_view text) {
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

std::string_view Unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// A name the writer keeps as it is: letters and digits only.
bool IsPlainName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(),
                                        [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Values as writers give them: blanks and quotes that the reader takes off, and characters
// that mean something elsewhere in a line.
constexpr const char* kValues[] = {"",    "x",  "  padded  ", "\"quoted\"", "'q'", "a=b",
                                   "[s]", ";c", "\"",         "%s",         "\t",  "'x\""};

// The buffer is exactly as large as the caller says, so a write past it shows.
struct Buffer {
    explicit Buffer(DWORD n) : size(n), bytes(new char[n]) { std::memset(bytes.get(), 'x', n); }
    DWORD size;
    std::unique_ptr<char[]> bytes;
};

void CheckValue(DWORD length, const Buffer& buffer) {
    VL_FUZZ_CHECK(length < buffer.size);
    VL_FUZZ_CHECK(buffer.bytes[length] == '\0');
}

// Each name ends in a zero and the list in one more, even when it was cut (the count then
// stops before the two zeros).
void CheckList(DWORD length, const Buffer& buffer) {
    if (buffer.size < 2) {
        VL_FUZZ_CHECK(length == 0 && buffer.bytes[0] == '\0');
        return;
    }
    VL_FUZZ_CHECK(length < buffer.size && buffer.bytes[length] == '\0');
    bool ended = (length > 0 && buffer.bytes[length - 1] == '\0') ||
                 (length + 1 < buffer.size && buffer.bytes[length + 1] == '\0');
    VL_FUZZ_CHECK(ended);
}

void ReadDocument(const IniDocument& document, const std::string& section, const std::string& key) {
    document.Value(section, key);
    for (const auto& name : document.SectionNames())
        for (const auto& keyName : document.KeyNames(name))
            document.Value(name, keyName);
}

void EditDocument(IniDocument document, const std::string& section, const std::string& key,
                  const std::string& value) {
    document.SetValue(section, key, value);
    auto read = document.Value(section, key);
    VL_FUZZ_CHECK(read && *read == Unquoted(Trim(value)));
    // The text written holds the same value for the next reader.
    IniDocument reread(document.Text());
    read = reread.Value(section, key);
    VL_FUZZ_CHECK(read && *read == Unquoted(Trim(value)));
    reread.DeleteKey(section, key);
    VL_FUZZ_CHECK(!reread.Value(section, key));
    document.DeleteSection(section);
    VL_FUZZ_CHECK(!document.Value(section, key));
    VL_FUZZ_CHECK(!IniDocument(document.Text()).Value(section, key));
}

void ReadThroughProfileFunctions(const DWORD (&sizes)[3], const std::string& section,
                                 const std::string& key) {
    Buffer sections(sizes[0]);
    CheckList(
        GetPrivateProfileString(nullptr, nullptr, "", sections.bytes.get(), sections.size, kFile),
        sections);
    Buffer keys(sizes[1]);
    CheckList(
        GetPrivateProfileString(section.c_str(), nullptr, "", keys.bytes.get(), keys.size, kFile),
        keys);
    Buffer value(sizes[2]);
    CheckValue(GetPrivateProfileString(section.c_str(), key.c_str(), "default  ", value.bytes.get(),
                                       value.size, kFile),
               value);
    GetPrivateProfileInt(section.c_str(), key.c_str(), -1, kFile);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vl::fuzz::NetworkWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The options come from the end of the input, the file's text is the rest.
    FuzzedDataProvider input(data, size);
    std::string value =
        kValues[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kValues) - 1)];
    // The file calls are slow beside the document's: one input in eight goes through them.
    bool throughFiles = (input.ConsumeIntegral<std::uint8_t>() & 7) == 0;
    DWORD sizes[3];
    for (DWORD& n : sizes)
        n = input.ConsumeIntegralInRange<DWORD>(1, 48);
    std::string text = input.ConsumeRemainingBytesAsString();

    IniDocument document(text);
    std::string section = "Fuzz";
    std::string key = "Key";
    auto sections = document.SectionNames();
    if (!sections.empty() && IsPlainName(sections.front())) {
        section = sections.front();
        auto keys = document.KeyNames(section);
        if (!keys.empty() && IsPlainName(keys.front()))
            key = keys.front();
    }
    ReadDocument(document, section, key);
    EditDocument(document, section, key, value);

    if (throughFiles) {
        VL_FUZZ_CHECK(vl::win32::WriteWorldFile(kFile, text) == 0);
        ReadThroughProfileFunctions(sizes, section, key);
        VL_FUZZ_CHECK(
            WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), kFile));
        Buffer read(64);
        DWORD length = GetPrivateProfileString(section.c_str(), key.c_str(), "", read.bytes.get(),
                                               read.size, kFile);
        CheckValue(length, read);
        VL_FUZZ_CHECK(std::string_view(read.bytes.get(), length) == Unquoted(Trim(value)));
    }
    return 0;
}
