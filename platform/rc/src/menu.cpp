// Menus in the layout that resource_blob.h describes.
#include "rc/menu.h"

#include "byte_reader.h"
#include "byte_writer.h"

namespace vl::rc {

namespace {

// Stores a menu tree depth first: each list is a u16 count followed by its items, and a popup's
// own list comes directly after its text. Reading mirrors this recursively, with the popup byte
// deciding whether to descend.
void WriteItems(ByteWriter& out, const std::vector<MenuItem>& items) {
    out.U16(static_cast<std::uint16_t>(items.size()));
    for (const auto& item : items) {
        out.U32(item.flags);
        out.U32(item.id);
        out.U8(item.popup ? 1 : 0);
        out.String(item.text);
        if (item.popup) {
            WriteItems(out, item.items);
        }
    }
}

std::vector<MenuItem> ReadItems(ByteReader& in, int depth) {
    // Bounds the recursion, since nested popups in malformed data could otherwise exhaust the
    // stack. The top list has depth 0, so kMaxMenuDepth levels are accepted.
    if (depth >= kMaxMenuDepth) {
        throw ResourceError(ResourceError::Reason::kCorrupt, "menu: nested too deeply");
    }
    std::vector<MenuItem> items(in.U16());
    for (auto& item : items) {
        item.flags = in.U32();
        item.id = in.U32();
        item.popup = in.U8() != 0;
        item.text = in.String();
        if (item.popup) {
            item.items = ReadItems(in, depth + 1);
        }
    }
    return items;
}

}  // namespace

std::vector<std::byte> EncodeMenu(const std::vector<MenuItem>& items) {
    ByteWriter out;
    WriteItems(out, items);
    return out.Take();
}

std::vector<MenuItem> ParseMenu(std::span<const std::byte> data) {
    ByteReader in(data);
    return ReadItems(in, 0);
}

}  // namespace vl::rc
