// DIALOG and DIALOGEX statements with their controls.
#include "statements.h"

#include "rc/styles.h"

#include <array>
#include <cstdint>
#include <optional>

namespace vl::rc {

namespace {

// Turns the tokens that follow DIALOG or DIALOGEX into a DialogTemplate. ReadDialogStatement reads
// the rectangle, then options in any order up to BEGIN, then one control after another through
// ReadControl until END. The helpers share one TokenReader and consume tokens in script order, so
// each has to stop exactly where its caller goes on. The extended flag is handed down because
// DIALOGEX allows wider control ids and more font arguments.
constexpr std::uint32_t kChildVisible = WS_CHILD | WS_VISIBLE;
constexpr std::uint32_t kDefaultDialogStyle = WS_POPUP | WS_BORDER | WS_SYSMENU;

// A control statement other than CONTROL: its class and the style it always has (the script's
// style is added to it; NOT takes bits away).
struct ShortForm {
    // Compared with the result of FoldCase, so it has to be written in upper case.
    const char* keyword;
    const char* className;
    // Leaves out kChildVisible, which ReadControl adds for every short form.
    std::uint32_t style;
    // True when a text or image comes before the id; EDITTEXT, for example, starts directly with
    // its id.
    bool hasText;
};

constexpr std::uint32_t kComboKindMask = 0x3;

constexpr ShortForm kShortForms[] = {
    {"LTEXT", "STATIC", SS_LEFT | WS_GROUP, true},
    {"RTEXT", "STATIC", SS_RIGHT | WS_GROUP, true},
    {"CTEXT", "STATIC", SS_CENTER | WS_GROUP, true},
    {"PUSHBUTTON", "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, true},
    {"DEFPUSHBUTTON", "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, true},
    {"CHECKBOX", "BUTTON", BS_CHECKBOX | WS_TABSTOP, true},
    {"AUTOCHECKBOX", "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, true},
    {"AUTO3STATE", "BUTTON", BS_AUTO3STATE | WS_TABSTOP, true},
    {"RADIOBUTTON", "BUTTON", BS_RADIOBUTTON | WS_TABSTOP, true},
    {"AUTORADIOBUTTON", "BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP, true},
    {"GROUPBOX", "BUTTON", BS_GROUPBOX, true},
    {"EDITTEXT", "EDIT", ES_LEFT | WS_BORDER | WS_TABSTOP, false},
    {"COMBOBOX", "COMBOBOX", CBS_SIMPLE | WS_TABSTOP, false},
    {"LISTBOX", "LISTBOX", LBS_NOTIFY | WS_BORDER, false},
    {"SCROLLBAR", "SCROLLBAR", SBS_HORZ, false},
    {"ICON", "STATIC", SS_ICON, true},
};

// The system's own classes are named in upper case whatever the script wrote.
std::string NormalizedClass(const std::string& name) {
    static constexpr std::array kSystemClasses = {"BUTTON",  "EDIT",     "STATIC",
                                                  "LISTBOX", "COMBOBOX", "SCROLLBAR"};
    std::string folded = FoldCase(name);
    // "Button" comes back as "BUTTON", while a class outside the list, such as "MyGrid", keeps the
    // script's spelling.
    for (const char* system : kSystemClasses) {
        if (folded == system) {
            return folded;
        }
    }
    return name;
}

// Also consumes the comma after the text, so the reader stands on the control id afterwards. A
// number is taken as an image id and goes to textId, leaving text untouched.
void ReadControlText(TokenReader& in, DialogControl& control) {
    if (in.IsString()) {
        control.text = in.String();
    } else if (in.Peek().kind == TokenKind::kIdentifier) {
        control.text = in.Take().text;  // the name of an icon or bitmap
    } else {
        control.textId = static_cast<std::uint16_t>(in.Ranged(0, 0xFFFF, "image id"));
    }
    in.ExpectComma();
}

// For DIALOGEX the cast folds both spellings of a value together: 0xFFFFFFFF and -1 are both
// stored as -1.
void ReadControlId(TokenReader& in, bool extended, DialogControl& control) {
    // DIALOG ids are 16-bit words, DIALOGEX ones 32-bit; both may be written signed.
    control.id = extended
                     ? static_cast<std::int32_t>(in.Ranged(INT32_MIN, UINT32_MAX, "control id"))
                     : static_cast<std::int32_t>(in.Ranged(-32768, 65535, "control id"));
}

// x, y, cx, cy of a dialog or a control.
template <typename Item>
void ReadRect(TokenReader& in, Item& item) {
    item.x = in.Coordinate();
    in.ExpectComma();
    item.y = in.Coordinate();
    in.ExpectComma();
    item.cx = in.Coordinate();
    in.ExpectComma();
    item.cy = in.Coordinate();
}

DialogControl ReadControl(TokenReader& in, bool extended) {
    Token keyword = in.Take();
    DialogControl control;
    if (keyword.kind == TokenKind::kIdentifier && FoldCase(keyword.text) == "CONTROL") {
        ReadControlText(in, control);
        ReadControlId(in, extended, control);
        in.ExpectComma();
        // The reference is used before Take moves the reader on. Both a quoted class and a bare
        // word are accepted.
        const Token& name = in.Peek();
        if (name.kind != TokenKind::kString && name.kind != TokenKind::kIdentifier) {
            in.Unexpected("a window class");
        }
        control.className = NormalizedClass(in.Take().text);
        in.ExpectComma();
        // The starting value makes a control a visible child without the script saying so; NOT
        // WS_VISIBLE in the script can still hide it.
        control.style = in.Style(kChildVisible);
        in.ExpectComma();
        ReadRect(in, control);
        if (in.TakePunctuation(',')) {
            control.exStyle = in.Style(0);
        }
        return control;
    }
    const ShortForm* form = nullptr;
    for (const auto& candidate : kShortForms) {
        if (keyword.kind == TokenKind::kIdentifier && FoldCase(keyword.text) == candidate.keyword) {
            form = &candidate;
            break;
        }
    }
    if (form == nullptr) {
        // The keyword has already been taken, so the error is tied to the saved token rather than
        // to the one after it.
        in.Fail(keyword, "expected a control but found " + keyword.Describe());
    }
    control.className = form->className;
    if (form->hasText) {
        ReadControlText(in, control);
    }
    ReadControlId(in, extended, control);
    in.ExpectComma();
    if (std::string_view(form->keyword) != "ICON") {
        ReadRect(in, control);
    } else {
        // An icon takes its size from the image unless the script gives one.
        control.x = in.Coordinate();
        in.ExpectComma();
        control.y = in.Coordinate();
        // A comma here announces a width, and a height must follow it. An icon's style can
        // therefore be given only after both sizes.
        if (in.TakePunctuation(',')) {
            control.cx = in.Coordinate();
            in.ExpectComma();
            control.cy = in.Coordinate();
        }
    }
    control.style = form->style | kChildVisible;
    if (in.TakePunctuation(',')) {
        bool comboBox = std::string_view(form->keyword) == "COMBOBOX";
        // A combo box's kind (simple, drop-down, drop-down list) is one value in the low two
        // bits: a kind the script names replaces the default one instead of mixing with it.
        control.style = in.Style(comboBox ? control.style & ~kComboKindMask : control.style);
        // The script may have given a style without a kind, such as WS_VSCROLL alone. The default
        // kind was masked out above and has to come back. With the usual values, CBS_DROPDOWN (2)
        // without the masking would have mixed with CBS_SIMPLE (1) into 3, a drop-down list.
        if (comboBox && (control.style & kComboKindMask) == 0)
            control.style |= CBS_SIMPLE;
        // Nested in the style branch because arguments are positional: an extended style needs a
        // style before it.
        if (in.TakePunctuation(',')) {
            control.exStyle = in.Style(0);
        }
    }
    return control;
}

DialogFont ReadFont(TokenReader& in, bool extended) {
    DialogFont font;
    font.pointSize = static_cast<std::uint16_t>(in.Ranged(1, 0xFFFF, "point size"));
    in.ExpectComma();
    font.face = in.String();
    // Each further argument is read only if the one before it was given; missing ones keep the
    // defaults of DialogFont. In a plain DIALOG a comma after the face stays unread, and the
    // option loop then rejects it.
    if (extended && in.TakePunctuation(',')) {
        font.weight = static_cast<std::uint16_t>(in.Ranged(0, 1000, "font weight"));
        if (in.TakePunctuation(',')) {
            font.italic = in.Ranged(0, 1, "italic flag") != 0;
            if (in.TakePunctuation(',')) {
                font.charset = static_cast<std::uint8_t>(in.Ranged(0, 255, "character set"));
            }
        }
    }
    return font;
}

}  // namespace

// Language is both input and output: it holds the caller's language on entry and changes only if
// the dialog has its own LANGUAGE option. The reader must stand on the x coordinate.
DialogTemplate ReadDialogStatement(TokenReader& in, bool extended, std::uint16_t& language) {
    DialogTemplate dialog;
    ReadRect(in, dialog);

    // Kept optional so that an explicit STYLE 0 differs from no STYLE at all, which selects
    // kDefaultDialogStyle.
    std::optional<std::uint32_t> style;
    bool hasCaption = false;
    // Options may repeat; a later one replaces the value of an earlier one.
    while (!in.IsBegin()) {
        if (in.TakeKeyword("STYLE")) {
            style = in.Style(0);
        } else if (in.TakeKeyword("EXSTYLE")) {
            dialog.exStyle = in.Style(0);
        } else if (in.TakeKeyword("CAPTION")) {
            dialog.caption = in.String();
            hasCaption = true;
        } else if (in.TakeKeyword("FONT")) {
            dialog.font = ReadFont(in, extended);
        } else if (in.TakeKeyword("MENU")) {
            dialog.menu = in.Name();
        } else if (in.TakeKeyword("CLASS")) {
            dialog.className = in.String();
        } else if (in.TakeKeyword("LANGUAGE")) {
            language = in.LanguageArguments();
        } else {
            in.Unexpected("a dialog option or BEGIN");
        }
    }
    // Put together after the loop because CAPTION and FONT may come before or after STYLE. Both
    // add their bit even when the script's STYLE leaves it out.
    dialog.style = style.value_or(kDefaultDialogStyle) | (hasCaption ? WS_CAPTION : 0) |
                   (dialog.font ? DS_SETFONT : 0);

    in.ExpectBegin();
    while (!in.TakeEnd()) {
        // Copied, not referenced, because ReadControl consumes this token and the error below
        // still needs its place.
        Token first = in.Peek();
        dialog.controls.push_back(ReadControl(in, extended));
        // Checked after adding, so 65535 controls pass and the next one fails at its own first
        // token. 65535 is the largest count that fits in 16 bits.
        if (dialog.controls.size() > 0xFFFF) {
            in.Fail(first, "more than 65535 controls");
        }
    }
    return dialog;
}

}  // namespace vl::rc
