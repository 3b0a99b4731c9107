// The input mask, item list and item dialogs driven by scripts as an administrator uses them.
#include "rules/item_dialogs.h"

#include <mfc/automation.h>
#include <mfc/cstring.h>
#include <mfc/message_box.h>
#include <mfc/window_api.h>
#include <mfc/window_messages.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vl::rules {
namespace {

using vl::ui::DialogDriver;

// Builds the path under the current directory. create_directories accepts a folder that already
// exists, so callers need no set-up of their own.
std::filesystem::path ScreenshotFile(const std::string& name) {
    std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    return folder / (name + ".png");
}

// GetNext returns the entry at the position and moves the position on. It becomes null after the
// tail, so an empty list gives an empty vector.
std::vector<std::string> Strings(const CStringList& list) {
    std::vector<std::string> strings;
    for (POSITION position = list.GetHeadPosition(); position;)
        strings.emplace_back(list.GetNext(position));
    return strings;
}

// Clears the list first, so that it ends up holding exactly the given strings in their order.
void Fill(CStringList& list, const std::vector<std::string>& strings) {
    list.RemoveAll();
    for (const std::string& text : strings)
        list.AddTail(CString(text.c_str()));
}

// Reads the list box itself, not the dialog's m_items, so a handler can check changes before OK
// hands them over. LB_GETTEXT takes no buffer size: an item must fit in 256 bytes with its
// terminator.
std::vector<std::string> ListItems(HWND list) {
    std::vector<std::string> items;
    auto count = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.emplace_back(text);
    }
    return items;
}

// The state of the four buttons that depend on the selection: edit, remove, up, down.
std::vector<bool> Buttons(DialogDriver& d) {
    std::vector<bool> enabled;
    // The order of the ids fixes the order of the results: {true, true, false, true} means that
    // only the move up is disabled.
    for (int id : {kItemEdit, kItemRemove, kItemUp, kItemDown})
        enabled.push_back(IsWindowEnabled(d.Item(id)) != FALSE);
    return enabled;
}

// A test registers its dialog handlers and message box answers first and calls DoModal last,
// because DoModal does not return until a handler has closed the dialog.
class ItemDialogsTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Comparing with an empty vector, instead of asking for emptiness, makes a failing run
        // print the entries. The second check fails a test whose registered handler or box never
        // came up.
        EXPECT_EQ(m_automation.Failures(), std::vector<std::string>{});
        EXPECT_EQ(m_automation.Unused(), std::vector<std::string>{});
    }
    // The defaults describe a plain box with an OK button and no icon. A question has to name its
    // buttons, icon and answer.
    void ExpectBox(const std::string& text, UINT buttons = MB_OK, UINT icon = 0,
                   int answer = IDOK) {
        m_automation.ExpectMessageBox({text, std::nullopt, buttons, icon, answer});
    }
    // The item dialog adds text, as typed.
    void AddItem(const std::string& text) {
        // The text is captured by value because the handler runs during a later DoModal, when the
        // argument of AddItem is gone.
        m_automation.OnDialog(kNewItemDialog, [text](DialogDriver& d) {
            d.SetText(kNewItemEdit, text);
            d.Click(IDOK);
        });
    }

    vl::ui::Automation m_automation;
};

TEST_F(ItemDialogsTest, TheInputMaskIsTakenAsTypedTheEmptyOneToo) {
    for (const std::string typed : {"###-####", ""}) {
        SCOPED_TRACE(typed);
        m_automation.OnDialog(kInputMaskDialog, [typed](DialogDriver& d) {
            // The "&" of the property name marks the accelerator and is left out of the caption,
            // and the suffix goes into brackets.
            EXPECT_EQ(d.Caption(), "Input mask for Zip/Postal Code - [GERMAN]");
            EXPECT_EQ(d.Text(kInputMaskEdit), "@@");
            // Limited to the pass with a mask, so the second pass does not write over the picture.
            if (!typed.empty())
                d.Screenshot(ScreenshotFile("input_mask_dialog"));
            d.SetText(kInputMaskEdit, typed);
            d.Click(IDOK);
        });
        // m_mask works in both directions: "@@" has to appear in the edit, and after OK the member
        // holds what was typed, an empty string included.
        CDlgInputMask dialog;
        dialog.m_propertyName = "&Zip/Postal Code";
        dialog.m_captionSuffix = "GERMAN";
        dialog.m_mask = "@@";
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_mask, typed);
    }
}

TEST_F(ItemDialogsTest, TheListIsTitledWithoutTheAcceleratorAndCancelKeepsTheItems) {
    m_automation.OnDialog(kItemListDialog, [](DialogDriver& d) {
        EXPECT_EQ(d.Caption(), "Zip/Postal Code List - [GERMAN]");
        EXPECT_EQ(ListItems(d.Item(kItemList)), (std::vector<std::string>{"10115", "80331"}));
        // The first entry is selected: only the move down of the two moves.
        EXPECT_EQ(Buttons(d), (std::vector<bool>{true, true, false, true}));
        // This opens the item dialog from within the list dialog, and the handler registered by
        // AddItem below answers it. The added "20095" exists only in the list box, so the cancel
        // that follows must leave m_items at two entries.
        d.Click(kItemAdd);
        d.Click(IDCANCEL);
    });
    AddItem("20095");
    CDlgItemList dialog;
    // The blanks around the name check the trimming: the caption must start with "Zip" and have a
    // single blank before "List".
    dialog.m_propertyName = " &Zip/Postal Code ";
    dialog.m_captionSuffix = "GERMAN";
    Fill(dialog.m_items, {"10115", "80331"});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(Strings(dialog.m_items), (std::vector<std::string>{"10115", "80331"}));
}

TEST_F(ItemDialogsTest, AddingAnItemOfOtherCaseIsRefusedAndSelectsTheEntry) {
    m_automation.OnDialog(kItemListDialog, [](DialogDriver& d) {
        // Selecting the third entry first makes the next check meaningful: the selection can reach
        // index 0 only because "SALES" was matched with "Sales".
        d.ChooseIndex(kItemList, 2);
        d.Click(kItemAdd);
        EXPECT_EQ(SendMessage(d.Item(kItemList), LB_GETCURSEL, 0, 0), 0);
        d.Click(kItemAdd);
        EXPECT_EQ(ListItems(d.Item(kItemList)),
                  (std::vector<std::string>{"Sales", "Support", "Finance", "Legal"}));
        // The new entry goes to the end, index 3, and takes the selection from index 0. Being the
        // last, it can move up but not down.
        EXPECT_EQ(SendMessage(d.Item(kItemList), LB_GETCURSEL, 0, 0), 3);
        EXPECT_EQ(Buttons(d), (std::vector<bool>{true, true, true, false}));
        d.Screenshot(ScreenshotFile("item_list_dialog"));
        d.Click(IDOK);
    });
    // The two item dialogs use these handlers in the order of registration: the first add is
    // refused with the box, the second succeeds. "  Legal  " must arrive in the list without its
    // outer blanks.
    AddItem("SALES");
    ExpectBox("Item already exists in the list.");
    AddItem("  Legal  ");
    CDlgItemList dialog;
    dialog.m_propertyName = "&Department";
    dialog.m_captionSuffix = "ENGLISH";
    Fill(dialog.m_items, {"Sales", "Support", "Finance"});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(Strings(dialog.m_items),
              (std::vector<std::string>{"Sales", "Support", "Finance", "Legal"}));
}

TEST_F(ItemDialogsTest, EditingKeepsTheEntryInPlaceAndRefusesAnotherEntrysText) {
    m_automation.OnDialog(kItemListDialog, [](DialogDriver& d) {
        d.ChooseIndex(kItemList, 1);
        // Both edits work on index 1. The first changes only the case of the entry, which must not
        // count as a duplicate of itself. The second offers "sales", which matches index 0, so
        // "SUPPORT" stays.
        d.Click(kItemEdit);
        d.Click(kItemEdit);
        d.Click(IDOK);
    });
    m_automation.OnDialog(kNewItemDialog, [](DialogDriver& d) {
        // Editing uses the same dialog id as adding. What differs is the caption and the edit,
        // which starts with the text of the entry.
        EXPECT_EQ(d.Caption(), "Edit item for Department - [ENGLISH]");
        EXPECT_EQ(d.Text(kNewItemEdit), "Support");
        d.SetText(kNewItemEdit, "SUPPORT");
        d.Click(IDOK);
    });
    m_automation.OnDialog(kNewItemDialog, [](DialogDriver& d) {
        d.SetText(kNewItemEdit, "sales");
        d.Click(IDOK);
    });
    ExpectBox("Item already exists in the list.");
    CDlgItemList dialog;
    dialog.m_propertyName = "Department";
    dialog.m_captionSuffix = "ENGLISH";
    Fill(dialog.m_items, {"Sales", "Support", "Finance"});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(Strings(dialog.m_items), (std::vector<std::string>{"Sales", "SUPPORT", "Finance"}));
}

TEST_F(ItemDialogsTest, MovingAndRemovingFollowTheSelection) {
    m_automation.OnDialog(kItemListDialog, [](DialogDriver& d) {
        // Index 0 is selected on opening. The move down turns Mobile, Pager into Pager, Mobile and
        // the selection goes along to index 1, so the move up that follows restores the first
        // order.
        d.Click(kItemDown);
        EXPECT_EQ(ListItems(d.Item(kItemList)), (std::vector<std::string>{"Pager", "Mobile"}));
        EXPECT_EQ(SendMessage(d.Item(kItemList), LB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(Buttons(d), (std::vector<bool>{true, true, true, false}));
        d.Click(kItemUp);
        d.Click(kItemRemove);  // answered No
        // After the first confirmed removal another entry has to be selected by itself, since the
        // next click removes it without a new choice. Otherwise the third box would stay unused
        // and TearDown would fail.
        d.Click(kItemRemove);
        d.Click(kItemRemove);
        EXPECT_EQ(ListItems(d.Item(kItemList)), std::vector<std::string>{});
        EXPECT_EQ(Buttons(d), (std::vector<bool>{false, false, false, false}));
        d.Click(IDOK);
    });
    // The answers are used in this order: the No keeps both entries, and the two Yes answers empty
    // the list.
    ExpectBox("Remove selected item", MB_YESNO, MB_ICONQUESTION, IDNO);
    ExpectBox("Remove selected item", MB_YESNO, MB_ICONQUESTION, IDYES);
    ExpectBox("Remove selected item", MB_YESNO, MB_ICONQUESTION, IDYES);
    CDlgItemList dialog;
    dialog.m_propertyName = "Phone";
    Fill(dialog.m_items, {"Mobile", "Pager"});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(dialog.m_items.IsEmpty());
}

TEST_F(ItemDialogsTest, ABlankPropertyNameIsReportedAndTheListStillOpens) {
    ExpectBox("Property name not specified.");
    m_automation.OnDialog(kItemListDialog, [](DialogDriver& d) {
        // The bracketed caption trims what stands before the brackets.
        EXPECT_EQ(d.Caption(), "List - [ENGLISH]");
        // With an empty list nothing is selected, so all four buttons are disabled, while OK still
        // closes the dialog.
        EXPECT_EQ(Buttons(d), (std::vector<bool>{false, false, false, false}));
        d.Click(IDOK);
    });
    CDlgItemList dialog;
    dialog.m_propertyName = "   ";
    dialog.m_captionSuffix = "ENGLISH";
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST_F(ItemDialogsTest, AMaskedItemKeepsItsFixedCharactersAndBlanksAndAnEmptyOneIsRefused) {
    struct Case {
        const char* mask;
        const char* typed;
        const char* item;
    };
    // Untyped positions read as blanks, and those at the end are trimmed: "####" with "12" reads
    // as "12" and two blanks and gives "12". In "###-###" the fourth digit of "5551" lands behind
    // the dash, which gives "555-1".
    const Case cases[] = {
        {"####", "12", "12"},
        {"###-###", "5551", "555-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // Capturing by reference works here because the handler runs in the DoModal of the same
        // pass, while c still exists.
        m_automation.OnDialog(kNewItemDialog, [&](DialogDriver& d) {
            EXPECT_EQ(d.Caption(), "Add item for Phone - [ENGLISH]");
            d.Type(kNewItemEdit, c.typed);
            // The conversion to a string compares the characters; two plain char pointers would be
            // compared by address.
            if (std::string(c.mask) == "####")
                d.Screenshot(ScreenshotFile("new_item_dialog"));
            d.Click(IDOK);
        });
        CDlgNewItem dialog;
        dialog.m_propertyName = "Phone";
        dialog.m_captionSuffix = "ENGLISH";
        dialog.m_mask = c.mask;
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_itemText, c.item);
    }
}

TEST_F(ItemDialogsTest, AnItemOfNothingButBlanksIsRefusedAndTheDialogStays) {
    m_automation.OnDialog(kNewItemDialog, [](DialogDriver& d) {
        // Nothing was typed, so the mask reads as four blanks, which count as empty. OK then shows
        // the box and leaves the window open, and the Cancel is needed to end DoModal.
        d.Click(IDOK);
        EXPECT_TRUE(IsWindow(d.Window()));
        d.Click(IDCANCEL);
    });
    ExpectBox("Item text cannot be empty.");
    CDlgNewItem dialog;
    dialog.m_mask = "####";
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

}  // namespace
}  // namespace vl::rules
