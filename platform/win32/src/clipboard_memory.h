// Text in global memory blocks, as the clipboard takes and hands it out.
#pragma once

#include "win32/types.h"

#include <optional>
#include <string>

namespace vl::win32 {

// The text in a block, up to its terminator or its end; nullopt for a handle that is no block.
std::optional<std::string> GlobalText(HGLOBAL block);
// A new block holding the text and its terminator.
HGLOBAL GlobalFromText(const std::string& text);

}  // namespace vl::win32
