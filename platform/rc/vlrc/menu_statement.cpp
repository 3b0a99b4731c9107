// MENU and MENUEX statements.
#include "statements.h"

namespace vl::rc {

namespace {

// Reads MENU and MENUEX bodies into a tree of MenuItem. ReadItems handles one BEGIN ... END block
// and calls itself for each POPUP, while ReadOptions or ReadExtendedArguments reads what follows
// an item's text, depending on the extended flag. This flag word is the one behind MENUITEM
// SEPARATOR.
constexpr std::uint32_t kSeparator = 0x0800;

struct MenuOption {
    const char* keyword;
    std::uint32_t flag;
};

constexpr MenuOption kMenuOptions[] = {
    {"GRAYED", 0x0001},       {"INACTIVE", 0x0002},  {"CHECKED", 0x0008},
    {"MENUBARBREAK", 0x0020}, {"MENUBREAK", 0x0040}, {"HELP", 0x4000},
};

// MENU options follow the text or id, with or without commas between them.
std::uint32_t ReadOptions(TokenReader& in) {
    std::uint32_t flags = 0;
    for (;;) {
        // A comma commits to an option after it; without a comma, a token that is no option simply
        // ends the list. "GRAYED CHECKED" and ", GRAYED, CHECKED" both give 0x0009.
        bool comma = in.TakePunctuation(',');
        const MenuOption* found = nullptr;
        for (const auto& option : kMenuOptions) {
            if (in.IsKeyword(option.keyword)) {
                found = &option;
            }
        }
        if (found == nullptr) {
            if (comma) {
                in.Unexpected("a menu option");
            }
            return flags;
        }
        in.Take();
        flags |= found->flag;
    }
}

// MENUEX: [, id [, type [, state]]] after the text.
void ReadExtendedArguments(TokenReader& in, MenuItem& item) {
    if (!in.TakePunctuation(',')) {
        return;
    }
    // Signed spellings wrap to the unsigned value: -1 is stored as 0xFFFFFFFF.
    item.id = static_cast<std::uint32_t>(in.Ranged(INT32_MIN, UINT32_MAX, "menu id"));
    for (int i = 0; i < 2 && in.TakePunctuation(','); ++i) {
        // Type and state share one flag word: MFT_RADIOCHECK with MFS_CHECKED gives 0x0200 |
        // 0x0008 = 0x0208.
        item.flags |= in.Style(0);
    }
}

std::vector<MenuItem> ReadItems(TokenReader& in, bool extended, int depth) {
    // Copied before BEGIN is consumed, so the depth error points at the block that goes too deep.
    const Token begin = in.Peek();
    in.ExpectBegin();
    // The outermost block has depth 0, so kMaxMenuDepth levels are accepted. The check also bounds
    // the recursion.
    if (depth >= kMaxMenuDepth) {
        in.Fail(begin, "menus nested more than " + std::to_string(kMaxMenuDepth) + " deep");
    }
    std::vector<MenuItem> items;
    while (!in.TakeEnd()) {
        MenuItem item;
        if (in.TakeKeyword("MENUITEM")) {
            if (in.TakeKeyword("SEPARATOR")) {
                item.flags = kSeparator;
            } else {
                item.text = in.String();
                if (extended) {
                    ReadExtendedArguments(in, item);
                } else {
                    in.ExpectComma();
                    item.id = static_cast<std::uint32_t>(in.Ranged(0, 0xFFFF, "menu id"));
                    item.flags = ReadOptions(in);
                }
            }
        } else if (in.TakeKeyword("POPUP")) {
            item.popup = true;
            item.text = in.String();
            if (extended) {
                ReadExtendedArguments(in, item);
            } else {
                item.flags = ReadOptions(in);
            }
            item.items = ReadItems(in, extended, depth + 1);
        } else {
            in.Unexpected("MENUITEM, POPUP or END");
        }
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

std::vector<MenuItem> ReadMenuStatement(TokenReader& in, bool extended) {
    return ReadItems(in, extended, 0);
}

}  // namespace vl::rc
