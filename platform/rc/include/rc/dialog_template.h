// A dialog template (DIALOG or DIALOGEX of a script) as the window library builds dialogs from it.
#pragma once

#include "rc/resource_name.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vl::rc {

struct DialogControl {
    // "BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX", "SCROLLBAR", or a class of its own
    // ("msctls_updown32", "msctls_progress32", "SysTabControl32") as the script spells it.
    std::string className;
    std::string text;
    // Set instead of text when the script gives the text as a number: the id of the icon or
    // bitmap that an ICON control or an SS_ICON / SS_BITMAP static shows.
    std::optional<std::uint16_t> textId;
    std::int32_t id = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t cx = 0;
    std::int16_t cy = 0;
    std::uint32_t style = 0;  // WS_CHILD | WS_VISIBLE unless the script removed them with NOT
    std::uint32_t exStyle = 0;

    bool operator==(const DialogControl&) const = default;
};

struct DialogFont {
    std::uint16_t pointSize = 0;
    std::string face;
    std::uint16_t weight = 400;  // DIALOG has no weight: normal
    bool italic = false;
    std::uint8_t charset = 1;  // the default character set

    bool operator==(const DialogFont&) const = default;
};

struct DialogTemplate {
    std::uint32_t style = 0;  // includes DS_SETFONT with a FONT and WS_CAPTION with a CAPTION
    std::uint32_t exStyle = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t cx = 0;
    std::int16_t cy = 0;
    std::string caption;
    std::optional<ResourceName> menu;
    std::string className;  // empty: the ordinary dialog class
    std::optional<DialogFont> font;
    std::vector<DialogControl> controls;

    bool operator==(const DialogTemplate&) const = default;
};

std::vector<std::byte> EncodeDialogTemplate(const DialogTemplate& dialog);
// Throws ResourceError (kCorrupt) for data that is not a dialog template.
DialogTemplate ParseDialogTemplate(std::span<const std::byte> data);

}  // namespace vl::rc
