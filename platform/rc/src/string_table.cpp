// String blocks in the layout that resource_blob.h describes.
#include "rc/string_table.h"

#include "byte_reader.h"
#include "byte_writer.h"

namespace vl::rc {

// Writes a block's strings one after another and finds one again by stepping over those before it,
// as the block holds no index.
std::vector<std::byte> EncodeStringBlock(const StringBlock& block) {
    ByteWriter out;
    for (const auto& text : block) {
        out.String(text);
    }
    return out.Take();
}

std::optional<std::string> FindInStringBlock(std::span<const std::byte> block, std::uint16_t id) {
    ByteReader in(block);
    for (std::size_t i = 0; i < id % kStringsPerBlock; ++i) {
        // The 16-bit word is the length of the string that follows.
        in.Take(in.U16());
    }
    std::string text = in.String();
    // An empty slot stands for an unused id, so an empty string counts as not found.
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace vl::rc
