// Searching and sorting entries of lists.
#include "list_items.h"

#include "text_util.h"

namespace vl::mfc::detail {

// Both functions read entries through a callback and compare folded texts, so they depend on no
// widget and change no list.
int FindEntry(int count, const std::function<std::string(int)>& entryText, int start,
              std::string_view text, bool exact) {
    if (count <= 0)
        return -1;
    std::string wanted = Folded(text);
    // The start entry is tried last: with count 3 and start 1 the order is 2, 0, 1.
    int first = (start < 0 || start >= count) ? 0 : start + 1;
    for (int step = 0; step < count; ++step) {
        int index = (first + step) % count;
        std::string entry = Folded(entryText(index));
        if (exact ? entry == wanted : entry.compare(0, wanted.size(), wanted) == 0)
            return index;
    }
    return -1;
}

int SortedPosition(int count, const std::function<std::string(int)>& entryText,
                   std::string_view text) {
    std::string wanted = Folded(text);
    int position = 0;
    // Passing equal entries keeps duplicates in order of arrival; the scan presumes the list is
    // already sorted.
    while (position < count && Folded(entryText(position)) <= wanted)
        ++position;
    return position;
}

}  // namespace vl::mfc::detail
