/*
 * Drives combo boxes, list boxes and a check list box through their MFC classes inside a live
 * dialog, and checks indexes, selections and error returns. The fixture makes the IDD_DATA dialog
 * anew for each test and takes the combo from it, while the check list box stays without a window
 * until its own test creates it. Fill replaces the combo's entries, so expected indexes count from
 * zero in the list just passed. The plain list boxes are local objects, created as children of the
 * same dialog.
 */
#include "mfc/dialog.h"
#include "mfc/list_controls.h"
#include "window_fixture.h"
#include "window_test_resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vl::ui::DialogDriver;

class ListControlsTest : public vl::mfc::testing::WindowTest {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs with m_combo
        // still null.
        ASSERT_TRUE(m_dialog.Create(IDD_DATA));
        m_dialog.ShowWindow(SW_SHOW);
        m_combo = static_cast<CComboBox*>(m_dialog.GetDlgItem(IDC_EDITABLE));
        // The base-class pointer lets a test use the CListBox functions on the same object whose
        // checks it reads through m_checks.
        m_list = &m_checks;
    }
    void TearDown() override {
        m_dialog.DestroyWindow();
        WindowTest::TearDown();
    }
    void Fill(const std::vector<const char*>& items) {
        m_combo->ResetContent();
        for (const char* item : items)
            m_combo->AddString(item);
    }

    CDialog m_dialog;
    CComboBox* m_combo = nullptr;
    CCheckListBox m_checks;
    CListBox* m_list = nullptr;
};

TEST_F(ListControlsTest, FindStringMatchesAPrefixAndFindStringExactTheWholeTextWithoutCase) {
    Fill({"Apple", "apricot", "Banana", "APPLE"});
    struct Case {
        bool exact;
        // The search begins at the entry after this index and wraps at the end; -1 begins at the
        // top.
        int startAfter;
        const char* text;
        int found;
    };
    // From 1, "ap" passes "Banana" and finds "APPLE" at 3; from 3, the last entry, it wraps round
    // to "Apple" at 0. The exact search for "App" fails although two entries begin with it.
    const Case cases[] = {
        {false, -1, "AP", 0},     {false, 0, "ap", 1},   {false, 1, "ap", 3},
        {false, 3, "ap", 0},      {false, -1, "ban", 2}, {false, -1, "cherry", CB_ERR},
        {true, -1, "apple", 0},   {true, 0, "apple", 3}, {true, -1, "App", CB_ERR},
        {true, -1, "APRICOT", 1}, {false, -1, "", 0},
    };
    for (const Case& test : cases) {
        int found = test.exact ? m_combo->FindStringExact(test.startAfter, test.text)
                               : m_combo->FindString(test.startAfter, test.text);
        EXPECT_EQ(found, test.found)
            << (test.exact ? "exact " : "prefix ") << test.startAfter << " " << test.text;
    }
}

TEST_F(ListControlsTest, SelectStringSelectsThePrefixOrLeavesTheSelection) {
    Fill({"ENGLISH", "GERMAN", "GREEK"});
    EXPECT_EQ(m_combo->GetCurSel(), CB_ERR);
    // "GERMAN" differs at the second letter, so the prefix first fits "GREEK" at index 2.
    EXPECT_EQ(m_combo->SelectString(-1, "gr"), 2);
    CString text;
    m_combo->GetWindowText(text);
    EXPECT_EQ(text, "GREEK");
    EXPECT_EQ(m_combo->SelectString(-1, "FRENCH"), CB_ERR);
    EXPECT_EQ(m_combo->GetCurSel(), 2);
    // Clearing the selection with -1 also returns CB_ERR, so the return value does not tell it
    // from a failure.
    EXPECT_EQ(m_combo->SetCurSel(-1), CB_ERR);
    m_combo->GetWindowText(text);
    EXPECT_EQ(text, "");
}

TEST_F(ListControlsTest, EntriesKeepTheirOrderDataAndTheSelection) {
    Fill({"one", "three"});
    EXPECT_EQ(m_combo->InsertString(1, "two"), 1);
    // -1 appends, here at index 3; index 9 lies beyond the four entries and is refused.
    EXPECT_EQ(m_combo->InsertString(-1, "four"), 3);
    EXPECT_EQ(m_combo->InsertString(9, "nine"), CB_ERR);
    m_combo->SetItemData(2, 33);
    m_combo->SetCurSel(2);
    // The return value is the count left. Entry "three", with its data 33 and the selection, moves
    // from index 2 to 1.
    EXPECT_EQ(m_combo->DeleteString(0), 3);
    // The selected entry moved up with the others.
    EXPECT_EQ(m_combo->GetCurSel(), 1);
    EXPECT_EQ(m_combo->GetItemData(1), 33u);
    CString entry;
    m_combo->GetLBText(0, entry);
    EXPECT_EQ(entry, "two");
    EXPECT_EQ(m_combo->GetLBTextLen(2), 4);
    EXPECT_EQ(m_combo->GetLBTextLen(5), CB_ERR);
    // Removing the selected entry leaves no selection.
    m_combo->DeleteString(1);
    EXPECT_EQ(m_combo->GetCurSel(), CB_ERR);
    // Emptying the box empties its edit part too.
    m_combo->SetWindowText("typed");
    m_combo->ResetContent();
    CString text;
    m_combo->GetWindowText(text);
    EXPECT_EQ(text, "");
}

TEST_F(ListControlsTest, ASortedListPlacesEntriesWithoutRegardToCase) {
    CRect place(0, 0, 100, 80);
    CListBox sorted;
    ASSERT_TRUE(sorted.Create(WS_CHILD | LBS_SORT | LBS_NOTIFY, place, &m_dialog, 500));
    for (const char* item : {"delta", "Alpha", "charlie", "Bravo"})
        sorted.AddString(item);
    // The texts are read back by index because LBS_SORT chooses the places: "delta" is added first
    // but ends at 3.
    std::vector<std::string> order;
    for (int i = 0; i < sorted.GetCount(); ++i) {
        CString text;
        sorted.GetText(i, text);
        order.push_back(text);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "Bravo", "charlie", "delta"}));
    EXPECT_EQ(sorted.FindStringExact(-1, "CHARLIE"), 2);
    EXPECT_EQ(sorted.SetCurSel(1), 1);
    EXPECT_EQ(sorted.GetCurSel(), 1);
    // An index past the four entries fails and also drops the earlier selection of entry 1.
    EXPECT_EQ(sorted.SetCurSel(7), LB_ERR);
    EXPECT_EQ(sorted.GetCurSel(), LB_ERR);
}

TEST_F(ListControlsTest, AMultipleSelectionListKeepsEachEntrysSelection) {
    CRect place(0, 0, 100, 80);
    CListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | LBS_MULTIPLESEL, place, &m_dialog, 501));
    for (const char* item : {"a", "b", "c", "d"})
        list.AddString(item);
    list.SetSel(1);
    list.SetSel(3);
    EXPECT_EQ(list.GetSelCount(), 2);
    int rows[4] = {};
    // The return value is the number of indexes written, and they come in ascending order.
    EXPECT_EQ(list.GetSelItems(4, rows), 2);
    EXPECT_EQ(rows[0], 1);
    EXPECT_EQ(rows[1], 3);
    // Index -1 addresses all entries at once.
    list.SetSel(-1, FALSE);
    EXPECT_EQ(list.GetSelCount(), 0);
    // SetCurSel serves single-selection lists, so it fails here even for an existing index.
    EXPECT_EQ(list.SetCurSel(0), LB_ERR);
}

TEST_F(ListControlsTest, ACheckListBoxKeepsTheChecksOfItsEntries) {
    CRect place(2, 30, 410, 240);
    // Without the owner-draw and string styles Create refuses, and the same object can still be
    // created afterwards.
    EXPECT_FALSE(m_checks.Create(WS_CHILD | WS_BORDER, place, &m_dialog, 502));
    ASSERT_TRUE(
        m_checks.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
                        place, &m_dialog, 502));
    m_list->AddString("East");
    m_list->AddString("West");
    // The entry's own data must survive the check set on it below, so the 7 is read again at the
    // end.
    m_list->SetItemData(1, 7);
    EXPECT_EQ(m_checks.GetCheck(0), 0);
    m_checks.SetCheck(1, 1);
    EXPECT_EQ(m_checks.GetCheck(1), 1);
    DialogDriver(m_dialog.m_hWnd).CheckItem(502, 0, 1);
    EXPECT_EQ(m_checks.GetCheck(0), 1);
    EXPECT_EQ(m_list->GetItemData(1), 7u);
    m_checks.DestroyWindow();
}

}  // namespace
