// Entry identifiers: four zero flag bytes, the provider's identifier, then the provider's own
// bytes (texts end in a zero byte).
#include "mapi/entry_id.h"

#include "mapi/errors.h"
#include "mapi/memory.h"

#include <algorithm>
#include <cstring>

namespace vl::mapi {

namespace {

// Builds and reads the identifiers of directory and one-off entries. The builders write the prefix
// and version, then each text with its closing zero; the parsers check the provider and let Texts
// split the rest, so both sides must agree on the number and order of the texts. A malformed
// identifier gives nullopt and not an exception.
constexpr std::size_t kPrefixSize = 4 + sizeof(MAPIUID);
// Stands right after the prefix, at offset 20, and is not counted in kPrefixSize; the texts start
// at offset 21.
constexpr BYTE kVersion = 1;

Blob Prefix(const MAPIUID& provider) {
    Blob bytes(4, 0);
    bytes.insert(bytes.end(), provider.ab, provider.ab + sizeof provider.ab);
    bytes.push_back(kVersion);
    return bytes;
}

// A zero byte inside text would end it early when read back, and Texts would then find bytes left
// over and refuse the whole identifier.
void AppendText(Blob& bytes, std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

// The zero-terminated texts after the prefix and version; nullopt when they do not end well.
std::optional<std::vector<std::string>> Texts(std::span<const BYTE> entryId, std::size_t count) {
    // The size test comes first, so that an identifier shorter than 21 bytes is refused before its
    // version byte is read.
    if (entryId.size() < kPrefixSize + 1 || entryId[kPrefixSize] != kVersion)
        return std::nullopt;
    std::vector<std::string> texts;
    auto at = entryId.begin() + kPrefixSize + 1;
    while (texts.size() < count) {
        // For one text, the bytes A, B, 0 give "AB" and leave at on the end. Without the zero the
        // search runs to the end and the identifier is refused, as it is when fewer texts follow
        // than count asks for.
        auto end = std::find(at, entryId.end(), BYTE{0});
        if (end == entryId.end())
            return std::nullopt;
        texts.emplace_back(at, end);
        at = end + 1;
    }
    // Bytes after the last expected text also make the identifier invalid.
    if (at != entryId.end())
        return std::nullopt;
    return texts;
}

}  // namespace

std::span<const BYTE> EntryIdBytes(ULONG cbEntryID, const ENTRYID* lpEntryID) {
    if (!lpEntryID || cbEntryID == 0)
        return {};
    // This is a view of the caller's memory, valid only as long as that memory is.
    return {reinterpret_cast<const BYTE*>(lpEntryID), cbEntryID};
}

bool HasProvider(std::span<const BYTE> entryId, const MAPIUID& provider) {
    // The four flag bytes are skipped, so identifiers that differ only in their flags have the
    // same provider.
    return entryId.size() >= kPrefixSize &&
           std::memcmp(entryId.data() + 4, provider.ab, sizeof provider.ab) == 0;
}

SCODE CopyEntryId(std::span<const BYTE> entryId, ULONG* lpcbEntryID, LPENTRYID* lppEntryID) {
    if (!lpcbEntryID || !lppEntryID)
        return MAPI_E_INVALID_PARAMETER;
    *lpcbEntryID = 0;
    *lppEntryID = nullptr;
    void* buffer = nullptr;
    // At least one byte is asked for, so an empty identifier still gives the caller a buffer to
    // free, with a count of 0.
    SCODE sc =
        MAPIAllocateBuffer(static_cast<ULONG>(std::max<std::size_t>(entryId.size(), 1)), &buffer);
    if (sc != S_OK)
        return sc;
    // An empty span may have a null data pointer, which memcpy must not be given.
    if (!entryId.empty())
        std::memcpy(buffer, entryId.data(), entryId.size());
    *lpcbEntryID = static_cast<ULONG>(entryId.size());
    *lppEntryID = static_cast<LPENTRYID>(buffer);
    return S_OK;
}

Blob DirectoryEntryId(std::string_view dn) {
    Blob bytes = Prefix(kDirectoryProvider);
    AppendText(bytes, dn);
    return bytes;
}

std::optional<std::string> DirectoryEntryDn(std::span<const BYTE> entryId) {
    if (!HasProvider(entryId, kDirectoryProvider))
        return std::nullopt;
    auto texts = Texts(entryId, 1);
    if (!texts)
        return std::nullopt;
    return (*texts)[0];
}

Blob OneOffEntryId(const OneOffAddress& address) {
    Blob bytes = Prefix(kOneOffProvider);
    AppendText(bytes, address.displayName);
    AppendText(bytes, address.addressType);
    AppendText(bytes, address.address);
    return bytes;
}

std::optional<OneOffAddress> ParseOneOffEntryId(std::span<const BYTE> entryId) {
    if (!HasProvider(entryId, kOneOffProvider))
        return std::nullopt;
    auto texts = Texts(entryId, 3);
    if (!texts)
        return std::nullopt;
    // The order has to match the one in which OneOffEntryId appends the texts.
    return OneOffAddress{(*texts)[0], (*texts)[1], (*texts)[2]};
}

}  // namespace vl::mapi
