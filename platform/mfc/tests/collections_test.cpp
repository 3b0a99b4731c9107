/*
 * Exercises the string list and the string, object and pointer arrays through their public calls,
 * using plain values and no simulated machine. The two Items overloads flatten a list or a string
 * array into a vector, so a test can compare whole contents in one expectation. The list tests
 * hold on to POSITION values across changes, while the array tests concentrate on index ranges and
 * growth.
 */
#include "mfc/arrays.h"
#include "mfc/string_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// GetNext returns the element at pos and then moves pos on, so the loop ends when pos becomes null
// after the tail; an empty list starts with null and yields an empty vector.
std::vector<std::string> Items(const CStringList& list) {
    std::vector<std::string> items;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        items.push_back(list.GetNext(pos));
    return items;
}

std::vector<std::string> Items(const CStringArray& array) {
    std::vector<std::string> items;
    for (int i = 0; i < array.GetSize(); ++i)
        items.push_back(array[i]);
    return items;
}

using Strings = std::vector<std::string>;

TEST(StringList, KeepsTheOrderOfHeadAndTailAdditions) {
    CStringList list;
    EXPECT_TRUE(list.IsEmpty());
    list.AddTail("b");
    list.AddHead("a");
    list.AddTail(std::string("c"));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(Items(list), (Strings{"a", "b", "c"}));
    EXPECT_EQ(list.GetHead(), "a");
    EXPECT_EQ(list.GetTail(), "c");
    std::vector<std::string> backwards;
    for (POSITION pos = list.GetTailPosition(); pos;)
        backwards.push_back(list.GetPrev(pos));
    EXPECT_EQ(backwards, (Strings{"c", "b", "a"}));
}

TEST(StringList, RemovingAnElementKeepsTheOthersAndTheirPositions) {
    CStringList list;
    POSITION a = list.AddTail("a");
    POSITION b = list.AddTail("b");
    POSITION c = list.AddTail("c");
    // Only b's own position dies here; a and c must stay usable, because they are read and removed
    // through the same values below.
    list.RemoveAt(b);
    EXPECT_EQ(Items(list), (Strings{"a", "c"}));
    EXPECT_EQ(list.GetAt(a), "a");
    EXPECT_EQ(list.GetAt(c), "c");
    list.RemoveAt(a);
    list.RemoveAt(c);
    EXPECT_TRUE(list.IsEmpty());
    // Emptying the list one element at a time must also reset its head, or the next AddTail would
    // link to a removed node.
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    list.AddTail("again");
    EXPECT_EQ(Items(list), (Strings{"again"}));
    EXPECT_EQ(list.RemoveHead(), "again");
    EXPECT_TRUE(list.IsEmpty());
}

TEST(StringList, FindsExactValuesAfterAStart) {
    CStringList list;
    POSITION first = list.AddTail("x@acme.com");
    list.AddTail("y@acme.com");
    POSITION second = list.AddTail("x@acme.com");
    EXPECT_EQ(list.Find("x@acme.com"), first);
    // The search begins after the given position, so passing the first match finds the second one
    // instead of returning the first again.
    EXPECT_EQ(list.Find("x@acme.com", first), second);
    EXPECT_EQ(list.Find("x@acme.com", second), nullptr);
    EXPECT_EQ(list.Find("X@ACME.COM"), nullptr);
    EXPECT_EQ(list.FindIndex(1), list.Find("y@acme.com"));
    EXPECT_EQ(list.FindIndex(3), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);
}

TEST(StringList, InsertsAndReplacesAroundAPosition) {
    CStringList list;
    POSITION middle = list.AddTail("m");
    list.InsertBefore(middle, "before");
    list.InsertAfter(middle, "after");
    // A null position stands for the ends: InsertBefore then adds at the head and InsertAfter at
    // the tail.
    list.InsertBefore(nullptr, "head");
    list.InsertAfter(nullptr, "tail");
    list.SetAt(middle, "M");
    EXPECT_EQ(Items(list), (Strings{"head", "before", "M", "after", "tail"}));
    CStringList copy;
    copy.AddTail(&list);
    // Appending a list to itself must stop at the tail it had at the start: 5 elements become 10,
    // whereas chasing the moving tail would never end.
    copy.AddTail(&copy);
    EXPECT_EQ(copy.GetCount(), 10);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_THROW(list.GetHead(), std::invalid_argument);
}

TEST(StringArray, GrowsWithEmptyElementsAndShrinks) {
    CStringArray array;
    array.SetSize(3);
    EXPECT_EQ(Items(array), (Strings{"", "", ""}));
    array[1] = "one";
    array.SetAt(2, "two");
    array.SetSize(2);
    EXPECT_EQ(Items(array), (Strings{"", "one"}));
    EXPECT_EQ(array.GetUpperBound(), 1);
    // Index 4 lies past the size of 2, so the array grows to 5 and slots 2 and 3 are filled with
    // empty strings.
    array.SetAtGrow(4, "four");
    EXPECT_EQ(Items(array), (Strings{"", "one", "", "", "four"}));
}

TEST(StringArray, InsertsAndRemovesRanges) {
    CStringArray array;
    EXPECT_EQ(array.Add("a"), 0);
    EXPECT_EQ(array.Add("d"), 1);
    array.InsertAt(1, "b");
    array.InsertAt(2, "c");
    EXPECT_EQ(Items(array), (Strings{"a", "b", "c", "d"}));
    // Inserting past the end pads first: with 4 elements, slots 4 and 5 become empty and "g" lands
    // at 6.
    array.InsertAt(6, "g");
    EXPECT_EQ(Items(array), (Strings{"a", "b", "c", "d", "", "", "g"}));
    array.RemoveAt(4, 2);
    EXPECT_EQ(Items(array), (Strings{"a", "b", "c", "d", "g"}));
    array.RemoveAt(0);
    EXPECT_EQ(Items(array), (Strings{"b", "c", "d", "g"}));
    array.InsertAt(0, "x", 2);
    EXPECT_EQ(Items(array), (Strings{"x", "x", "b", "c", "d", "g"}));
    array.RemoveAll();
    EXPECT_EQ(array.GetSize(), 0);
}

TEST(Arrays, IndicesOutsideTheArrayThrowInsteadOfCorrupting) {
    CStringArray array;
    array.Add("only");
    EXPECT_THROW(array.GetAt(1), std::out_of_range);
    EXPECT_THROW(array.GetAt(-1), std::out_of_range);
    EXPECT_THROW(array.SetAt(1, "x"), std::out_of_range);
    // The range is checked as a whole: one element exists, two are asked for, and nothing is
    // removed, as the final size of 1 confirms.
    EXPECT_THROW(array.RemoveAt(0, 2), std::out_of_range);
    EXPECT_THROW(array.SetSize(-1), std::out_of_range);
    EXPECT_EQ(array.GetSize(), 1);
}

TEST(Arrays, PointerArraysHoldButDoNotOwn) {
    CStringList owned;
    CObArray objects;
    objects.Add(&owned);
    objects.Add(nullptr);
    EXPECT_EQ(objects[0], &owned);
    // Clearing drops the pointers only. The list is a local object, so it must still answer
    // afterwards.
    objects.RemoveAll();
    EXPECT_TRUE(owned.IsEmpty());
    CPtrArray pointers;
    int value = 5;
    pointers.SetSize(2);
    EXPECT_EQ(pointers[1], nullptr);
    pointers[1] = &value;
    EXPECT_EQ(*static_cast<int*>(pointers.GetAt(1)), 5);
}

}  // namespace
