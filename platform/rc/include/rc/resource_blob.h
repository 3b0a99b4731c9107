// The resource blob: what vlrc writes and what the ".vlrsrc" section of a module holds.
//
// All integers are little-endian; "str" is a u16 byte count and that many bytes of UTF-8.
//
//   header   u32 magic 0x53524C56 ("VLRS"), u16 format version (1), u16 zero,
//            u32 resource count, u32 blob size
//   entries  per resource, in script order with the string blocks last: u32 type, u32 name, u16
//   language, u16 zero,
//            u32 data offset, u32 data size (offsets from the blob's start; data 8-byte aligned)
//   names    a type or name word below 0x80000000 is a numeric id (0 to 65535); otherwise its
//            low 31 bits are the offset of a str holding the upper-case name
//   data     each resource's bytes, laid out by type:
//
//   dialog (5)         u32 style, u32 exstyle, i16 x, y, cx, cy, str caption, menu (u8 kind:
//                      0 none, 1 id, 2 string; then u16 id or str), str class, u8 has font;
//                      with a font: u16 point size, u16 weight, u8 italic, u8 charset, str face;
//                      u16 control count; per control: str class, u8 text is an id, then u16 id
//                      or str text, i32 id, i16 x, y, cx, cy, u32 style, u32 exstyle
//   menu (4)           item list: u16 count; per item: u32 flags, u32 id, u8 popup, str text,
//                      and for a popup its own item list
//   string (6)         block (id / 16) + 1 of the strings: 16 str, an empty str for a missing one
//   message table (11) name 1: u32 count; per message, ascending ids: u32 id, str text
//   version (16)       the 13 u32 of the fixed information (0xFEEF04BD, 0x00010000, file version
//                      high and low, product version high and low, flags mask, flags, OS, type,
//                      subtype, date high and low), u32 translation count, per translation u16
//                      language and u16 code page, u32 string table count; per table: str key
//                      ("040904b0"), u32 value count; per value: str name, str value and a zero
//                      byte (so a value can be handed out as a terminated string)
//   group icon (14)    the .ico file unchanged
//   bitmap (2)         the .bmp file unchanged (with its file header)
//   RCDATA (10) and types of the script's own: the bytes as given
#pragma once

#include "rc/resource_name.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vl::rc {

inline constexpr std::uint32_t kBlobMagic = 0x53524C56;
inline constexpr std::uint16_t kBlobVersion = 1;

struct BlobEntry {
    ResourceName type;
    ResourceName name;
    std::uint16_t language = kLanguageNeutral;
    std::vector<std::byte> data;
};

std::vector<std::byte> WriteResourceBlob(std::span<const BlobEntry> entries);

// One resource of a blob that was read; its data lies inside that blob.
struct Resource {
    ResourceName type;
    ResourceName name;
    std::uint16_t language = kLanguageNeutral;
    std::span<const std::byte> data;
};

// Throws ResourceError (kCorrupt) for anything but a well-formed blob of this version.
std::vector<Resource> ReadResourceBlob(std::span<const std::byte> blob);

}  // namespace vl::rc
