// What list boxes and combo boxes share: the search of their entries and sorted insertion,
// both without regard to letter case, and the steps scripts take on them as a user would.
#pragma once

#include "mfc/window_types.h"

#include <functional>
#include <string>
#include <string_view>

namespace vl::mfc::detail {

// The entry after start (-1: from the first) whose text begins with (or, exact, is) the text,
// wrapping around; -1 when none.
int FindEntry(int count, const std::function<std::string(int)>& entryText, int start,
              std::string_view text, bool exact);
// Where a sorted list takes the text: after the entries that sort before or equal to it.
int SortedPosition(int count, const std::function<std::string(int)>& entryText,
                   std::string_view text);

// A user's choice of an entry: the selection changes and the parent is told.
void ChooseListEntry(HWND listBox, int index);
void ChooseComboEntry(HWND comboBox, int index);
// A check-list box's entries.
void MakeListCheckable(HWND listBox);
void SetListEntryCheck(HWND listBox, int index, int check);
int ListEntryCheck(HWND listBox, int index);

}  // namespace vl::mfc::detail
