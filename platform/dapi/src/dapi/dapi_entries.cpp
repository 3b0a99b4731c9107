// Entries are built in one block each, so DAPIFreeMemory of the entry frees every value and
// every text it points to.
#include "dapi_entries.h"

#include "dapi_block.h"

#include <directory/directory_error.h>
#include <world/text.h>

#include <cstring>
#include <variant>

namespace vl::dapi {

namespace {

using vl::directory::DirectoryError;
using vl::directory::kInvalidParameter;

// A guard against a chain that loops back on itself.
constexpr std::size_t kMaxChain = 100000;

// Text and bytes are copied into the block, so they live exactly as long as the entry. The link to
// a next value is left alone; PublishValuesEntry sets it.
void FillValue(Block& block, ATT_VALUE& out, const vl::directory::Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        out.DapiType = DAPI_STRING8;
        out.Value.pszA = block.CopyString(*text);
        // The terminating zero is not counted: abc has size 3 though four bytes are stored.
        out.size = static_cast<UINT>(text->size());
    } else if (const auto* bytes = std::get_if<vl::directory::Bytes>(&value)) {
        out.DapiType = DAPI_BINARY;
        out.Value.lpBinary = block.CopyBytes(*bytes);
        out.size = static_cast<UINT>(bytes->size());
    } else if (const auto* number = std::get_if<std::int32_t>(&value)) {
        out.DapiType = DAPI_INT;
        out.Value.iValue = *number;
        out.size = sizeof(INT);
    } else {
        out.DapiType = DAPI_BOOL;
        out.Value.bValue = std::get<bool>(value) ? TRUE : FALSE;
        out.size = sizeof(BOOL);
    }
}

// The entry lies in memory the block owns, so the pointer stays valid when the block moves into
// the registry. The entry must be complete by now, and an exception before this point simply frees
// the block.
PublishedEntry PublishEntry(std::unique_ptr<Block> block, DAPI_ENTRY* entry) {
    std::uint64_t registration = Publish(std::move(block), entry);
    return {entry, registration};
}

}  // namespace

PublishedEntry PublishNamesEntry(const std::vector<std::string>& names) {
    auto block = std::make_unique<Block>();
    DAPI_ENTRY* entry = block->New<DAPI_ENTRY>();
    entry->unAttributes = static_cast<ULONG>(names.size());
    entry->ulEvalTag = VALUE_ARRAY;
    // Non-null even for an empty list, where unAttributes of 0 says there is nothing to read.
    entry->rgEntryValues = block->New<ATT_VALUE>(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        FillValue(*block, entry->rgEntryValues[i], names[i]);
    return PublishEntry(std::move(block), entry);
}

PublishedEntry PublishValuesEntry(const std::vector<std::vector<vl::directory::Value>>& values) {
    auto block = std::make_unique<Block>();
    DAPI_ENTRY* entry = block->New<DAPI_ENTRY>();
    entry->unAttributes = static_cast<ULONG>(values.size());
    entry->ulEvalTag = VALUE_ARRAY;
    entry->rgEntryValues = block->New<ATT_VALUE>(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The first value sits in the array itself and further ones are separate records linked
        // behind it. For the values a, b and c, the slot holds a and points to b, which points to
        // c; last follows the tail, so the order is kept.
        ATT_VALUE* last = &entry->rgEntryValues[i];
        if (values[i].empty())
            continue;  // zeroed: DAPI_NO_VALUE
        FillValue(*block, *last, values[i].front());
        for (std::size_t v = 1; v < values[i].size(); ++v) {
            ATT_VALUE* next = block->New<ATT_VALUE>();
            FillValue(*block, *next, values[i][v]);
            last->pNextValue = next;
            last = next;
        }
    }
    return PublishEntry(std::move(block), entry);
}

// A null array is accepted only with a count of zero. This has to run before EntryNames, which
// indexes the array without looking at the pointer.
void CheckEntry(const DAPI_ENTRY* entry, const char* call, const char* parameter) {
    if (!entry || entry->ulEvalTag != VALUE_ARRAY ||
        (entry->unAttributes > 0 && !entry->rgEntryValues))
        throw DirectoryError(kInvalidParameter, {call, parameter});
}

std::vector<std::string> EntryNames(const DAPI_ENTRY& entry, const char* call) {
    std::vector<std::string> names;
    for (ULONG i = 0; i < entry.unAttributes; ++i) {
        const ATT_VALUE& value = entry.rgEntryValues[i];
        // Wide text is refused here, while ValueChain converts it.
        if (value.DapiType != DAPI_STRING8 || !value.Value.pszA)
            throw DirectoryError(kInvalidParameter, {call, "an attribute name"});
        names.emplace_back(value.Value.pszA);
    }
    return names;
}

std::vector<InputValue> ValueChain(const ATT_VALUE& first) {
    std::vector<InputValue> chain;
    for (const ATT_VALUE* value = &first; value; value = value->pNextValue) {
        // Tested before a value is added, so a chain of exactly 100000 values passes and one more
        // throws.
        if (chain.size() == kMaxChain)
            throw DirectoryError(kInvalidParameter, {"DAPIWrite", "a value chain"});
        InputValue input;
        // The caller's type is kept even when a null pointer leaves the text or bytes empty, so
        // such a value still differs from DAPI_NO_VALUE. Wide text also keeps its type, although
        // its text is UTF-8 from here on.
        input.type = value->DapiType;
        switch (value->DapiType) {
            case DAPI_STRING8:
                if (value->Value.pszA)
                    input.text = value->Value.pszA;
                break;
            case DAPI_UNICODE:
                if (value->Value.pszW)
                    input.text = vl::world::Utf16ToUtf8(value->Value.pszW);
                break;
            case DAPI_BINARY:
                // The length comes from the size field, as bytes have no terminator; the text
                // cases read up to the zero and ignore size.
                if (value->Value.lpBinary)
                    input.bytes.assign(value->Value.lpBinary, value->Value.lpBinary + value->size);
                break;
            case DAPI_INT:
                input.number = value->Value.iValue;
                break;
            case DAPI_BOOL:
                input.number = value->Value.bValue;
                break;
            case DAPI_NO_VALUE:
                // The value is still added, so the returned chain has at least one element.
                break;
            default:
                throw DirectoryError(kInvalidParameter, {"DAPIWrite", "a value type"});
        }
        chain.push_back(std::move(input));
    }
    return chain;
}

}  // namespace vl::dapi
