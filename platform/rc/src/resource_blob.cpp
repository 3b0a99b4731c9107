// Writing and reading the resource blob; the layout is described in resource_blob.h.
#include "rc/resource_blob.h"

#include "byte_reader.h"
#include "byte_writer.h"
#include "rc/resource_error.h"

#include <limits>
#include <stdexcept>

namespace vl::rc {

namespace {

// Packs resources into one blob and reads them back: a header, a table of fixed-size entries, the
// string names, then the data. The writer builds names and table in separate buffers, joins them,
// and fills in data offsets as each resource is placed. The reader checks each offset against the
// size recorded in the header. The resources it returns point into the caller's blob, which must
// outlive them.
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kEntrySize = 20;
// Set in a name word when the other 31 bits are a string's offset; when clear, the word is the
// numeric id itself.
constexpr std::uint32_t kStringNameBit = 0x80000000;

[[noreturn]] void Corrupt(const std::string& what) {
    throw ResourceError(ResourceError::Reason::kCorrupt, "resource section: " + what);
}

std::uint32_t ToU32(std::size_t value) {
    // Half the range keeps bit 31 free, so that an offset cannot be mistaken for one carrying
    // kStringNameBit.
    if (value > std::numeric_limits<std::uint32_t>::max() / 2) {
        throw std::length_error("resources exceed 2 GB");
    }
    return static_cast<std::uint32_t>(value);
}

ResourceName ReadName(std::span<const std::byte> blob, std::uint32_t word) {
    if ((word & kStringNameBit) == 0) {
        if (word > 0xFFFF) {
            Corrupt("numeric name out of range");
        }
        return ResourceName(static_cast<std::uint16_t>(word));
    }
    std::size_t offset = word & ~kStringNameBit;
    if (offset > blob.size()) {
        Corrupt("name outside the section");
    }
    ByteReader reader(blob.subspan(offset));
    std::string name = reader.String();
    // An empty string name would make IsId() true and pass for the numeric id 0.
    if (name.empty()) {
        Corrupt("empty name");
    }
    return ResourceName(std::string_view(name));
}

}  // namespace

std::vector<std::byte> WriteResourceBlob(std::span<const BlobEntry> entries) {
    ByteWriter names;
    // Names come after the header and the entry table; their offsets are known up front.
    std::size_t namesStart = kHeaderSize + kEntrySize * entries.size();
    auto nameWord = [&](const ResourceName& name) -> std::uint32_t {
        if (name.IsId()) {
            return name.Id();
        }
        // The offset counts from the start of the blob: with two entries the names begin at 16 + 2
        // * 20 = 56.
        std::uint32_t word = kStringNameBit | ToU32(namesStart + names.Size());
        names.String(name.Name());
        return word;
    };

    ByteWriter table;
    std::vector<std::uint32_t> dataOffsets;
    std::vector<std::size_t> offsetPatches;
    for (const auto& entry : entries) {
        table.U32(nameWord(entry.type));
        table.U32(nameWord(entry.name));
        table.U16(entry.language);
        table.U16(0);
        // Remembers where this entry's data offset sits in the table: 12 for the first entry, 32
        // for the second.
        offsetPatches.push_back(table.Size());
        table.U32(0);
        table.U32(ToU32(entry.data.size()));
    }

    ByteWriter out;
    out.U32(kBlobMagic);
    out.U16(kBlobVersion);
    out.U16(0);
    out.U32(ToU32(entries.size()));
    out.U32(0);  // the blob size, patched below
    auto tableBytes = table.Take();
    out.Bytes(tableBytes);
    auto nameBytes = names.Take();
    out.Bytes(nameBytes);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out.AlignTo(8);
        // Table positions shift by the header once joined, so the first entry's offset is patched
        // at 16 + 12 = 28. This has to follow the alignment, or the offset would point at the
        // padding.
        out.PatchU32(kHeaderSize + offsetPatches[i], ToU32(out.Size()));
        out.Bytes(entries[i].data);
    }
    out.PatchU32(12, ToU32(out.Size()));
    return out.Take();
}

std::vector<Resource> ReadResourceBlob(std::span<const std::byte> blob) {
    ByteReader header(blob);
    // The size test comes first so that a short blob gets this message and not the reader's
    // truncation error.
    if (blob.size() < kHeaderSize || header.U32() != kBlobMagic) {
        Corrupt("not a resource blob");
    }
    std::uint16_t version = header.U16();
    if (version != kBlobVersion) {
        Corrupt("format version " + std::to_string(version) + " is not supported");
    }
    header.U16();
    std::uint32_t count = header.U32();
    std::uint32_t size = header.U32();
    if (size > blob.size() || size < kHeaderSize) {
        Corrupt("truncated");
    }
    // Drops bytes beyond the recorded size, so the checks below use the blob's own end.
    blob = blob.first(size);

    std::vector<Resource> resources;
    ByteReader table(blob.subspan(kHeaderSize));
    for (std::uint32_t i = 0; i < count; ++i) {
        ResourceName type = ReadName(blob, table.U32());
        ResourceName name = ReadName(blob, table.U32());
        Resource resource{type, name, table.U16(), {}};
        table.U16();
        std::size_t offset = table.U32();
        std::size_t length = table.U32();
        // Written as a subtraction so that offset plus length cannot overflow; an empty resource
        // exactly at the end is accepted.
        if (offset > blob.size() || length > blob.size() - offset) {
            Corrupt("resource data outside the section");
        }
        resource.data = blob.subspan(offset, length);
        resources.push_back(std::move(resource));
    }
    return resources;
}

}  // namespace vl::rc
