// The list box class: entries with data, single and multiple selection, sorted lists, the
// searches, and LBN_SELCHANGE for a user's change of the selection (with LBS_NOTIFY). The
// check-list box of the class library is a list box whose entries carry a check box.
#include "list_items.h"
#include "mfc/window_api.h"
#include "standard_classes.h"
#include "text_util.h"
#include "window_system.h"

#include <QListWidget>

namespace vl::mfc::detail {

namespace {

// A list box here is a QListWidget driven by window messages. MakeListBox attaches the widget and
// this per-window state to the record, then ListBoxProc answers the LB_ messages by reading or
// changing the widget, which itself holds the texts, data, selection and check marks. Changes in
// the other direction arrive as Qt signals and leave as notifications to the parent. Because Qt
// raises the same selection signal for program and user changes, code that alters the selection
// for the program holds a SettingSelection meanwhile. ChooseListEntry plays the user's part and
// sends the notification itself.
struct ListData : ClassData {
    // True while a SettingSelection lives; the itemSelectionChanged handler then stays silent.
    bool settingSelection = false;
    // Set by MakeListCheckable and read on each insertion, so entries added later get a check box
    // too.
    bool checkable = false;
};

// Null when the record holds no QListWidget, so entry points test the result before using it.
QListWidget* ListOf(const WindowRecord& record) {
    return qobject_cast<QListWidget*>(record.widget.data());
}

// Either style counts as multiple selection here; MakeListBox tells the two apart when it picks
// Qt's selection mode.
bool IsMultiple(const WindowRecord& record) {
    return (record.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

// The index must be in range, since item() gives null for any other row.
std::string EntryText(QListWidget* list, int index) {
    return FromQt(list->item(index)->text());
}

// Callers settle the index first, within 0 to count; it is returned unchanged as the message's
// result. The list takes ownership of the new item.
int InsertEntry(WindowRecord& record, int index, std::string_view text) {
    QListWidget* list = ListOf(record);
    auto* item = new QListWidgetItem(ToQt(text));
    // Item data starts at 0, so LB_GETITEMDATA has a defined answer before any LB_SETITEMDATA.
    item->setData(Qt::UserRole, qulonglong{0});
    if (record.DataAs<ListData>()->checkable) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Qt draws a check box only for an item that has a check state, so the flag alone would
        // not show one.
        item->setCheckState(Qt::Unchecked);
    }
    list->insertItem(index, item);
    return index;
}

// Goes by the selection, not Qt's current row: a list can have a current row with nothing
// selected, and that must read as -1.
int SelectedRow(QListWidget* list) {
    QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.front());
}

// Changes made by the program itself tell the parent nothing.
class SettingSelection {
public:
    // Guards must not be nested: the destructor sets the flag to false rather than restoring it,
    // so an inner guard would end the outer one's silence early.
    explicit SettingSelection(WindowRecord& record) : m_data(*record.DataAs<ListData>()) {
        m_data.settingSelection = true;
    }
    ~SettingSelection() { m_data.settingSelection = false; }

private:
    ListData& m_data;
};

// Single selection set by the program: a valid row or a negative index for none. Callers check the
// upper bound, as item(index) is dereferenced here.
void Select(WindowRecord& record, int index) {
    QListWidget* list = ListOf(record);
    SettingSelection setting(record);
    list->clearSelection();
    if (index >= 0) {
        list->setCurrentRow(index);
        list->item(index)->setSelected(true);
        list->scrollToItem(list->item(index));
    } else {
        // Clearing the selection leaves Qt's current row in place, so it is reset separately.
        list->setCurrentRow(-1);
    }
}

LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = FindWindow(hwnd);
    QListWidget* list = record ? ListOf(*record) : nullptr;
    // An unknown handle yields 0, while a known window without a list widget still gets default
    // processing.
    if (!list)
        return record ? DefWindowProc(hwnd, message, wParam, lParam) : 0;
    // The count is taken before the message acts; a case that changes the list must ask the widget
    // again, as LB_DELETESTRING does.
    int count = list->count();
    // The narrowing brings back negative values: a caller's -1 widened to WPARAM is -1 again here.
    // Some messages use wParam as a flag or a capacity instead.
    auto index = static_cast<int>(wParam);
    auto entry = [list](int i) { return EntryText(list, i); };
    auto inRange = [count](int i) { return i >= 0 && i < count; };
    auto text = [lParam] { return TextOf(reinterpret_cast<LPCSTR>(lParam)); };
    switch (message) {
        case LB_ADDSTRING: {
            std::string item = text();
            // With LBS_SORT, adding "Banana" to "apple", "Pear" passes only "apple" and lands at
            // 1; without it the entry goes to the end, at 2.
            int at = (record->style & LBS_SORT) ? SortedPosition(count, entry, item) : count;
            return InsertEntry(*record, at, item);
        }
        case LB_INSERTSTRING:
            // -1 appends, and an index equal to count is allowed for the same reason. The position
            // is taken as given, even in a list with LBS_SORT.
            if (index == -1)
                index = count;
            if (index < 0 || index > count)
                return LB_ERR;
            return InsertEntry(*record, index, text());
        case LB_DELETESTRING: {
            if (!inRange(index))
                return LB_ERR;
            // Removing a selected entry changes the selection, which must not look like the user's
            // doing.
            SettingSelection setting(*record);
            // takeItem hands ownership back to the caller, so the item has to be deleted here.
            delete list->takeItem(index);
            return list->count();
        }
        case LB_RESETCONTENT: {
            SettingSelection setting(*record);
            list->clear();
            return 0;
        }
        case LB_GETCOUNT:
            return count;
        case LB_GETCURSEL:
            // With multiple selection there is no single selected row, so the answer is the
            // current row, whether selected or not.
            return IsMultiple(*record) ? list->currentRow() : SelectedRow(list);
        case LB_SETCURSEL:
            if (IsMultiple(*record))
                return LB_ERR;
            // Any index out of range, -1 included, clears the selection and still answers LB_ERR,
            // so that result does not mean nothing changed.
            if (!inRange(index)) {
                Select(*record, -1);
                return LB_ERR;
            }
            Select(*record, index);
            return index;
        case LB_GETSEL:
            // The entry comes in lParam for this message, not in wParam.
            return inRange(static_cast<int>(lParam))
                       ? (list->item(static_cast<int>(lParam))->isSelected() ? 1 : 0)
                       : LB_ERR;
        case LB_SETSEL: {
            if (!IsMultiple(*record))
                return LB_ERR;
            int which = static_cast<int>(lParam);
            SettingSelection setting(*record);
            // -1 addresses the whole list: wParam then selects or deselects every entry.
            if (which == -1) {
                for (int i = 0; i < count; ++i)
                    list->item(i)->setSelected(wParam != 0);
                return 0;
            }
            if (!inRange(which))
                return LB_ERR;
            list->item(which)->setSelected(wParam != 0);
            return 0;
        }
        case LB_GETSELCOUNT:
            return IsMultiple(*record) ? list->selectedItems().size() : LB_ERR;
        case LB_GETSELITEMS: {
            if (!IsMultiple(*record))
                return LB_ERR;
            auto* rows = reinterpret_cast<int*>(lParam);
            int stored = 0;
            // Here index is the capacity of the caller's array, not an entry. With rows 1, 3 and 4
            // selected and a capacity of 2, it stores 1 and 3 and returns 2; zero or less stores
            // nothing.
            for (int i = 0; i < count && stored < index; ++i)
                if (list->item(i)->isSelected())
                    rows[stored++] = i;
            return stored;
        }
        case LB_GETTEXT: {
            if (!inRange(index))
                return LB_ERR;
            std::string item = entry(index);
            // The message carries no buffer size, so the limit comes from the text itself: the
            // caller must provide LB_GETTEXTLEN plus one byte for the terminator.
            return CopyText(item, reinterpret_cast<LPSTR>(lParam),
                            static_cast<int>(item.size()) + 1);
        }
        case LB_GETTEXTLEN:
            return inRange(index) ? static_cast<LRESULT>(entry(index).size()) : LB_ERR;
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT:
            // The search begins after index and wraps; -1 begins at the first entry.
            return FindEntry(count, entry, index, text(), message == LB_FINDSTRINGEXACT);
        case LB_SELECTSTRING: {
            int found = FindEntry(count, entry, index, text(), false);
            // A multiple-selection list only reports the match and keeps its selection.
            if (found >= 0 && !IsMultiple(*record))
                Select(*record, found);
            return found;
        }
        case LB_GETITEMDATA:
            return inRange(index)
                       ? static_cast<LRESULT>(list->item(index)->data(Qt::UserRole).toULongLong())
                       : LB_ERR;
        case LB_SETITEMDATA:
            if (!inRange(index))
                return LB_ERR;
            list->item(index)->setData(Qt::UserRole, static_cast<qulonglong>(lParam));
            return 0;
        case LB_GETTOPINDEX: {
            // The item at the viewport's top left corner is the first visible one; an empty list
            // has none and answers 0.
            QListWidgetItem* top = list->itemAt(0, 0);
            return top ? list->row(top) : 0;
        }
        case LB_SETTOPINDEX:
            if (!inRange(index))
                return LB_ERR;
            list->scrollToItem(list->item(index), QAbstractItemView::PositionAtTop);
            return 0;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void MakeListBox(WindowRecord& record, QWidget* parent) {
    // The state must exist before entries are inserted or the selection is set, as both
    // dereference it without a test.
    record.data = std::make_unique<ListData>();
    auto* list = new QListWidget(parent);
    // If both multiple-selection styles are given, LBS_EXTENDEDSEL wins.
    list->setSelectionMode(IsMultiple(record) ? ((record.style & LBS_EXTENDEDSEL)
                                                     ? QAbstractItemView::ExtendedSelection
                                                     : QAbstractItemView::MultiSelection)
                                              : QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy((record.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                                 : Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (!(record.style & WS_BORDER) && !(record.exStyle & WS_EX_CLIENTEDGE))
        list->setFrameShape(QFrame::NoFrame);
    // The record is looked up again at each signal instead of being captured, so a signal that
    // finds no record is dropped.
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [list] {
        HWND hwnd = HandleOfWidget(list);
        WindowRecord* owner = FindWindow(hwnd);
        if (!owner || owner->DataAs<ListData>()->settingSelection || !(owner->style & LBS_NOTIFY))
            return;
        NotifyParent(hwnd, LBN_SELCHANGE);
    });
    QObject::connect(list, &QListWidget::itemDoubleClicked, list, [list] {
        HWND hwnd = HandleOfWidget(list);
        WindowRecord* owner = FindWindow(hwnd);
        // No check of settingSelection is needed, since selecting an entry from code does not
        // raise the double-click signal.
        if (owner && (owner->style & LBS_NOTIFY))
            NotifyParent(hwnd, LBN_DBLCLK);
    });
    record.widget = list;
}

}  // namespace

// Multiple selection toggles the entry, single selection replaces the old one. The widget's own
// signal is muted on both paths, so the parent hears exactly one LBN_SELCHANGE, even if the entry
// was already selected.
void ChooseListEntry(HWND listBox, int index) {
    WindowRecord* record = FindWindow(listBox);
    if (!record || !ListOf(*record) || index < 0 || index >= ListOf(*record)->count())
        return;
    if (IsMultiple(*record)) {
        QListWidgetItem* item = ListOf(*record)->item(index);
        SettingSelection setting(*record);
        item->setSelected(!item->isSelected());
        // NoUpdate moves the current row, which LB_GETCURSEL reports for such lists, without
        // disturbing the toggle just made.
        ListOf(*record)->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    } else {
        Select(*record, index);
    }
    if (record->style & LBS_NOTIFY)
        NotifyParent(listBox, LBN_SELCHANGE);
}

// Covers entries already present as well as later ones; calling it again would uncheck everything.
void MakeListCheckable(HWND listBox) {
    WindowRecord* record = FindWindow(listBox);
    if (!record || !ListOf(*record))
        return;
    record->DataAs<ListData>()->checkable = true;
    QListWidget* list = ListOf(*record);
    for (int i = 0; i < list->count(); ++i) {
        list->item(i)->setFlags(list->item(i)->flags() | Qt::ItemIsUserCheckable);
        list->item(i)->setCheckState(Qt::Unchecked);
    }
}

void SetListEntryCheck(HWND listBox, int index, int check) {
    WindowRecord* record = FindWindow(listBox);
    QListWidget* list = record ? ListOf(*record) : nullptr;
    if (!list || index < 0 || index >= list->count())
        return;
    // 2 is the undetermined state, 0 is unchecked, and any other value counts as checked.
    list->item(index)->setCheckState(check == 2   ? Qt::PartiallyChecked
                                     : check != 0 ? Qt::Checked
                                                  : Qt::Unchecked);
}

int ListEntryCheck(HWND listBox, int index) {
    WindowRecord* record = FindWindow(listBox);
    QListWidget* list = record ? ListOf(*record) : nullptr;
    // A bad index reads as unchecked, so the result cannot reveal the error.
    if (!list || index < 0 || index >= list->count())
        return 0;
    switch (list->item(index)->checkState()) {
        case Qt::Checked:
            return 1;
        case Qt::PartiallyChecked:
            return 2;
        default:
            return 0;
    }
}

void RegisterListBoxClass() {
    // CListBox::Create asks for this same class name; the two strings must agree.
    RegisterWindowClass("LISTBOX", &ListBoxProc, &MakeListBox);
}

}  // namespace vl::mfc::detail
