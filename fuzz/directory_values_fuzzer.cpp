// The directory's value conversions, as values reach it from DAPI callers and import files:
// texts of each attribute type, chains of caller values, import file lines and the UTF-16 the
// wide calls pass.
#include "dapi_entries.h"
#include "import_file.h"

#include "fuzz_check.h"

#include <directory/attribute_schema.h>
#include <directory/attribute_value.h>
#include <directory/directory_error.h>
#include <world/text.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace {

using namespace vl::directory;

// One fuzzer input is cut into pieces, and each piece drives a different conversion. ConvertText,
// ReadChain and ReadImportFile draw in turn from the same FuzzedDataProvider, so changing their
// order or their draws changes what an existing input means. A DirectoryError is an accepted
// outcome only where it is caught, and only with the one code checked there; elsewhere an
// exception ends the run. What the three leave over goes through the UTF-16 and case-folding
// checks.
void ConvertText(AttributeType type, const std::string& text) {
    AttributeDefinition attribute;
    attribute.name = "Fuzzed";
    attribute.type = type;
    Value value;
    try {
        value = ValueFromText(attribute, attribute.name, text);
    } catch (const DirectoryError& error) {
        VL_FUZZ_CHECK(error.Code() == kInvalidValue);
        return;
    }
    // Nothing is caught from here on, so a refusal of the directory's own text counts as a
    // failure.
    VL_FUZZ_CHECK(HasType(value, type));
    // What the directory shows of a value is read back as the same value.
    Value again = ValueFromText(attribute, attribute.name, ValueText(value));
    VL_FUZZ_CHECK(again == value);
}

// A chain of values as a caller builds one; the storage lives as long as the chain.
void ReadChain(FuzzedDataProvider& input) {
    // A deque keeps its elements in place as it grows. In a vector, short strings would move and
    // leave the chain's pointers dangling.
    std::deque<std::string> texts;
    std::deque<std::u16string> wide;
    std::deque<std::vector<std::uint8_t>> bytes;
    // Sized once, because pNextValue points at elements; at least one, because front() is read
    // below.
    std::vector<ATT_VALUE> chain(input.ConsumeIntegralInRange<std::size_t>(1, 8));
    for (std::size_t i = 0; i < chain.size(); ++i) {
        ATT_VALUE& value = chain[i];
        value.DapiType = static_cast<DAPI_DATA_TYPE>(input.ConsumeIntegralInRange<DWORD>(0, 6));
        value.pNextValue = i + 1 < chain.size() ? &chain[i + 1] : nullptr;
        // One value in sixteen gets a null pointer but keeps the size of its drawn data. Integer
        // values ignore the flag.
        bool null = input.ConsumeIntegralInRange<int>(0, 15) == 0;
        switch (value.DapiType) {
            case DAPI_STRING8:
                texts.push_back(input.ConsumeRandomLengthString(32));
                value.Value.pszA = null ? nullptr : texts.back().data();
                value.size = static_cast<UINT>(texts.back().size());
                break;
            case DAPI_UNICODE: {
                std::string raw = input.ConsumeRandomLengthString(32);
                std::u16string text;
                // Two bytes make one unit, so five bytes give at most two. Zero units are left
                // out, so none ends the text early.
                for (std::size_t j = 0; j + 1 < raw.size(); j += 2)
                    if (char16_t c = static_cast<char16_t>(raw[j] | raw[j + 1] << 8))
                        text += c;
                wide.push_back(std::move(text));
                value.Value.pszW = null ? nullptr : wide.back().data();
                // Counted in bytes without the terminator: three units give 6.
                value.size = static_cast<UINT>(2 * wide.back().size());
                break;
            }
            case DAPI_BINARY:
                bytes.push_back(input.ConsumeBytes<std::uint8_t>(
                    input.ConsumeIntegralInRange<std::size_t>(0, 16)));
                value.Value.lpBinary = null ? nullptr : bytes.back().data();
                value.size = static_cast<UINT>(bytes.back().size());
                break;
            default:
                value.Value.iValue = input.ConsumeIntegral<INT>();
                value.size = sizeof(INT);
                break;
        }
    }
    try {
        auto values = vl::dapi::ValueChain(chain.front());
        VL_FUZZ_CHECK(values.size() == chain.size());
    } catch (const DirectoryError& error) {
        VL_FUZZ_CHECK(error.Code() == kInvalidParameter);
    }
}

void ReadImportFile(FuzzedDataProvider& input) {
    char separator = input.ConsumeBool() ? ',' : input.ConsumeIntegral<char>();
    char quote = input.ConsumeBool() ? '"' : input.ConsumeIntegral<char>();
    std::string text = input.ConsumeRandomLengthString(512);
    auto file = vl::dapi::ParseImportFile(text, separator, quote);
    // The first line must be numbered 2 or higher. Gaps such as 2, 5 pass; a repeated number
    // fails.
    int last = 1;
    for (const auto& line : file.lines) {
        VL_FUZZ_CHECK(line.number > last);
        VL_FUZZ_CHECK(!line.values.empty());
        last = line.number;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    auto type = static_cast<AttributeType>(input.ConsumeIntegralInRange<int>(0, 3));
    ConvertText(type, input.ConsumeRandomLengthString(64));
    ReadChain(input);
    ReadImportFile(input);

    std::string text = input.ConsumeRemainingBytesAsString();
    // Text through UTF-16 and back is valid UTF-8, which goes through unchanged.
    std::string once = vl::world::Utf16ToUtf8(vl::world::Utf8ToUtf16(text));
    // Compares with the first result, not the input, since malformed input may change on its first
    // trip.
    VL_FUZZ_CHECK(vl::world::Utf16ToUtf8(vl::world::Utf8ToUtf16(once)) == once);
    VL_FUZZ_CHECK(vl::world::FoldCase(vl::world::FoldCase(once)) == vl::world::FoldCase(once));
    return 0;
}
