// MENU and MENUEX statements read back as item trees.
#include "rc/menu.h"

#include "rc/resource_error.h"
#include "script_fixture.h"

#include <gtest/gtest.h>

namespace {

using vl::rc::MenuItem;

// Compiles menu scripts, parses the resource bytes back into MenuItem trees and compares them
// whole with trees built by Item and Popup. CompileMenu needs the script to name its menu 1;
// otherwise it records a failure and returns an empty list. Scripts with faults are checked by
// their error text, and cut-off data must make ParseMenu throw.
class MenuTest : public ScriptTest {
protected:
    std::vector<MenuItem> CompileMenu(const std::string& script) {
        auto file = Compile(script);
        const auto* resource = file.Find(vl::rc::kTypeMenu, 1);
        if (resource == nullptr) {
            ADD_FAILURE() << "no menu 1";
            return {};
        }
        return vl::rc::ParseMenu(resource->data);
    }
};

MenuItem Item(std::string text, std::uint32_t id, std::uint32_t flags = 0) {
    return MenuItem{std::move(text), id, flags, false, {}};
}

// The id is fixed at 0, as a popup in a plain MENU has none. The MENUEX test gives its popup an id
// and so builds that MenuItem directly.
MenuItem Popup(std::string text, std::vector<MenuItem> items, std::uint32_t flags = 0) {
    return MenuItem{std::move(text), 0, flags, true, std::move(items)};
}

TEST_F(MenuTest, MenuIsATreeOfPopupsItemsAndSeparators) {
    auto menu = CompileMenu(
        "1 MENU\n"
        "BEGIN\n"
        "  POPUP \"&File\"\n"
        "  BEGIN\n"
        "    MENUITEM \"&Open...\", 32772\n"
        "    MENUITEM \"&Save\", 32773, GRAYED\n"
        "    MENUITEM SEPARATOR\n"
        "    POPUP \"&Recent\", INACTIVE\n"
        "    BEGIN\n"
        "      MENUITEM \"one\", 1, CHECKED, MENUBREAK\n"
        "    END\n"
        "    MENUITEM \"E&xit\", 32775, HELP MENUBARBREAK\n"
        "  END\n"
        "  POPUP \"Empty\" { }\n"
        "END\n");
    // A separator is an item with no text, id 0 and flag 0x800. Options are combined whether or
    // not a comma divides them: CHECKED, MENUBREAK gives 0x48 and HELP MENUBARBREAK gives 0x4020.
    std::vector<MenuItem> expected = {
        Popup("&File",
              {
                  Item("&Open...", 32772),
                  Item("&Save", 32773, 0x1),
                  Item("", 0, 0x800),
                  Popup("&Recent", {Item("one", 1, 0x8 | 0x40)}, 0x2),
                  Item("E&xit", 32775, 0x4000 | 0x20),
              }),
        Popup("Empty", {}),
    };
    EXPECT_EQ(menu, expected);
}

TEST_F(MenuTest, ExtendedMenuItemsCarryTheirFlags) {
    auto menu = CompileMenu(
        "1 MENUEX\n"
        "BEGIN\n"
        "  POPUP \"&View\", 200\n"
        "  BEGIN\n"
        "    MENUITEM \"&Preview\", 101, MFT_RADIOCHECK, MFS_CHECKED | MFS_DEFAULT\n"
        "    MENUITEM \"\", 0, MFT_SEPARATOR\n"
        "    MENUITEM \"Plain\"\n"
        "  END\n"
        "END\n");
    // MENUEX writes type and state as separate values, but both end up in flags: 0x200 for the
    // radio mark, 0x8 for checked and 0x1000 for default make 0x1208. An item with text alone gets
    // id 0 and no flags.
    std::vector<MenuItem> expected = {
        MenuItem{"&View",
                 200,
                 0,
                 true,
                 {
                     Item("&Preview", 101, 0x200 | 0x8 | 0x1000),
                     Item("", 0, 0x800),
                     Item("Plain", 0),
                 }},
    };
    EXPECT_EQ(menu, expected);
}

TEST_F(MenuTest, MenuFaultsAreReported) {
    EXPECT_EQ(Failure("1 MENU\nBEGIN\n  MENUITEM \"x\"\nEND\n"),
              Where("script.rc", 4) + "expected ',' but found 'END'");
    EXPECT_EQ(Failure("1 MENU\nBEGIN\n  MENUITEM \"x\", 1,\nEND\n"),
              Where("script.rc", 4) + "expected a menu option but found 'END'");
    std::string deep = "1 MENU\nBEGIN\n";
    // 40 popups go past the limit, and none is closed, so the depth error must come before the end
    // of the script is reached.
    for (int i = 0; i < 40; ++i) {
        deep += "POPUP \"p\"\nBEGIN\n";
    }
    EXPECT_EQ(Failure(deep),
              Where("script.rc", 2 + 2 * vl::rc::kMaxMenuDepth) + "menus nested more than 32 deep");
}

TEST_F(MenuTest, TruncatedMenuIsCorrupt) {
    auto file = Compile("1 MENU\nBEGIN\n POPUP \"p\"\n BEGIN\n  MENUITEM \"i\", 1\n END\nEND\n");
    auto data = file.Find(vl::rc::kTypeMenu, 1)->data;
    // Starts at zero, so empty data has to throw as well.
    for (std::size_t size = 0; size < data.size(); ++size) {
        EXPECT_THROW(vl::rc::ParseMenu(data.first(size)), vl::rc::ResourceError) << size;
    }
}

}  // namespace
