// Message tables in the layout that resource_blob.h describes.
#include "rc/message_table.h"

#include "byte_reader.h"
#include "byte_writer.h"

namespace vl::rc {

// Writes a message count and then id, length and text for each message, and finds one by walking
// those records from the start. There is no index, so a lookup takes time proportional to the
// table.
std::vector<std::byte> EncodeMessageTable(const std::map<std::uint32_t, std::string>& messages) {
    ByteWriter out;
    out.U32(static_cast<std::uint32_t>(messages.size()));
    for (const auto& [id, text] : messages) {
        out.U32(id);
        out.String(text);
    }
    return out.Take();
}

std::optional<std::string> FindInMessageTable(std::span<const std::byte> table, std::uint32_t id) {
    ByteReader in(table);
    for (std::uint32_t count = in.U32(); count > 0; --count) {
        std::uint32_t messageId = in.U32();
        std::uint16_t size = in.U16();
        if (messageId == id) {
            return in.StringOfSize(size);
        }
        // Skips the text to land on the next id; a 5-byte text makes a record of 4 + 2 + 5 = 11
        // bytes.
        in.Take(size);
    }
    return std::nullopt;
}

}  // namespace vl::rc
