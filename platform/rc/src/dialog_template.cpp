// Dialog templates in the layout that resource_blob.h describes.
#include "rc/dialog_template.h"

#include "byte_reader.h"
#include "byte_writer.h"

namespace vl::rc {

namespace {

// Converts a dialog template to and from a flat byte stream with no padding or field tags. The
// encoder and the parser walk the same fields in the same order, so a change to one needs the
// matching change in the other. Optional parts are preceded by a byte that tells the parser which
// form follows. Reading past the end throws from ByteReader, while bytes left after the last
// control are ignored.
void WriteRect(ByteWriter& out, std::int16_t x, std::int16_t y, std::int16_t cx, std::int16_t cy) {
    out.I16(x);
    out.I16(y);
    out.I16(cx);
    out.I16(cy);
}

// A template so that it serves both the dialog and its controls, which share these four member
// names.
template <typename T>
void ReadRect(ByteReader& in, T& item) {
    item.x = in.I16();
    item.y = in.I16();
    item.cx = in.I16();
    item.cy = in.I16();
}

}  // namespace

std::vector<std::byte> EncodeDialogTemplate(const DialogTemplate& dialog) {
    ByteWriter out;
    out.U32(dialog.style);
    out.U32(dialog.exStyle);
    WriteRect(out, dialog.x, dialog.y, dialog.cx, dialog.cy);
    out.String(dialog.caption);
    // The tag byte selects the form: 0 for no menu, 1 for a u16 id, 2 for a counted string.
    if (!dialog.menu) {
        out.U8(0);
    } else if (dialog.menu->IsId()) {
        out.U8(1);
        out.U16(dialog.menu->Id());
    } else {
        out.U8(2);
        out.String(dialog.menu->Name());
    }
    out.String(dialog.className);
    out.U8(dialog.font ? 1 : 0);
    if (dialog.font) {
        out.U16(dialog.font->pointSize);
        out.U16(dialog.font->weight);
        out.U8(dialog.font->italic ? 1 : 0);
        out.U8(dialog.font->charset);
        out.String(dialog.font->face);
    }
    out.U16(static_cast<std::uint16_t>(dialog.controls.size()));
    for (const auto& control : dialog.controls) {
        out.String(control.className);
        // A control carries either a numeric text id or a literal text; when textId is set,
        // control.text is not written.
        out.U8(control.textId ? 1 : 0);
        if (control.textId) {
            out.U16(*control.textId);
        } else {
            out.String(control.text);
        }
        out.I32(control.id);
        WriteRect(out, control.x, control.y, control.cx, control.cy);
        out.U32(control.style);
        out.U32(control.exStyle);
    }
    return out.Take();
}

DialogTemplate ParseDialogTemplate(std::span<const std::byte> data) {
    ByteReader in(data);
    DialogTemplate dialog;
    dialog.style = in.U32();
    dialog.exStyle = in.U32();
    ReadRect(in, dialog);
    dialog.caption = in.String();
    switch (in.U8()) {
        case 0:
            break;
        case 1:
            dialog.menu = ResourceName(in.U16());
            break;
        case 2:
            // The temporary string lives until the end of the full statement, long enough for
            // ResourceName to build its own string from the view.
            dialog.menu = ResourceName(std::string_view(in.String()));
            break;
        default:
            throw ResourceError(ResourceError::Reason::kCorrupt, "dialog: bad menu name");
    }
    dialog.className = in.String();
    // Any nonzero byte counts as present, although the encoder writes 1.
    if (in.U8() != 0) {
        DialogFont font;
        font.pointSize = in.U16();
        font.weight = in.U16();
        font.italic = in.U8() != 0;
        font.charset = in.U8();
        font.face = in.String();
        dialog.font = std::move(font);
    }
    std::uint16_t count = in.U16();
    for (std::uint16_t i = 0; i < count; ++i) {
        DialogControl control;
        control.className = in.String();
        if (in.U8() != 0) {
            control.textId = in.U16();
        } else {
            control.text = in.String();
        }
        control.id = in.I32();
        ReadRect(in, control);
        control.style = in.U32();
        control.exStyle = in.U32();
        dialog.controls.push_back(std::move(control));
    }
    return dialog;
}

}  // namespace vl::rc
