// The combo box class: a drop-down list, or an editable drop-down whose edit part is a child
// window of class "EDIT" (id 1001, so it can be subclassed). A user's choice sends
// CBN_SELCHANGE; typing in the edit part sends CBN_EDITUPDATE and CBN_EDITCHANGE; the combo's
// own changes of the edit text (a selection, WM_SETTEXT) send neither.
#include "edit_widgets.h"
#include "list_items.h"
#include "mfc/window_api.h"
#include "standard_classes.h"
#include "text_util.h"
#include "window_system.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QResizeEvent>

namespace vl::mfc::detail {

namespace {

// Answers the combo box messages with a Qt combo box and turns its signals into notifications for
// the parent. MakeComboBox builds the widget, then ComboBoxCreated gives the editable types an
// EDIT child whose line edit becomes the box's own. A user's choice arrives in UserChoice, which
// fills the edit part and sends CBN_SELCHANGE. Changes made by the program raise a flag in the
// window's ComboData first, so the signals they cause are not taken for the user's. Code that
// sends messages in between looks the record up again where it still needs it, because a handler
// may have destroyed the window.
struct ComboData : ClassData {
    // Null for a CBS_DROPDOWNLIST box, and for an editable one until ComboBoxCreated has made the
    // child. The procedure tests it to choose between the edit part and the list.
    HWND edit = nullptr;
    // While set, EN_UPDATE and EN_CHANGE from the edit part are not passed on to the parent.
    bool settingEdit = false;
    // While set, a change of the current index does not reach UserChoice.
    bool settingSelection = false;
};

// The closed box is as high as its font makes it; the template's height is the list's.
class ComboBoxWidget : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QComboBox::resizeEvent(event);
        // The resize below brings another resize event; the height then matches and the recursion
        // ends.
        int closed = sizeHint().height();
        if (height() != closed)
            resize(width(), closed);
    }
};

DWORD TypeOf(const WindowRecord& record) {
    return record.style & 0x3;
}

bool IsEditable(const WindowRecord& record) {
    // The types must be compared as numbers: CBS_DROPDOWNLIST is 3 and so contains the bits of
    // both editable types, 1 and 2.
    return TypeOf(record) != CBS_DROPDOWNLIST;
}

QComboBox* ComboOf(const WindowRecord& record) {
    return qobject_cast<QComboBox*>(record.widget.data());
}

// Valid only for records that MakeComboBox has filled, since the pointer is not checked.
ComboData& DataOf(WindowRecord& record) {
    return *record.DataAs<ComboData>();
}

// Sets the edit part's text through its procedure (a subclass fits it) without telling the
// parent that the user edited.
void SetEditText(HWND combo, const std::string& text, bool selectAll) {
    WindowRecord* record = FindWindow(combo);
    if (!record || !DataOf(*record).edit)
        return;
    HWND edit = DataOf(*record).edit;
    DataOf(*record).settingEdit = true;
    SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (selectAll)
        SendMessage(edit, EM_SETSEL, 0, -1);
    // The edit part's procedure may be a subclass that closes the window, so the flag is cleared
    // only if the record still exists.
    if ((record = FindWindow(combo)))
        DataOf(*record).settingEdit = false;
}

// Selects for the program, without CBN_SELCHANGE. An index outside the list clears the selection
// and the edit text and gives CB_ERR: with three entries, 3 and -1 both do. The caller must have
// checked that the window exists.
int Select(HWND combo, int index) {
    WindowRecord* record = FindWindow(combo);
    QComboBox* box = ComboOf(*record);
    bool valid = index >= 0 && index < box->count();
    DataOf(*record).settingSelection = true;
    box->setCurrentIndex(valid ? index : -1);
    DataOf(*record).settingSelection = false;
    if (IsEditable(*record))
        SetEditText(combo, valid ? FromQt(box->itemText(index)) : std::string(), true);
    return valid ? index : CB_ERR;
}

void UserChoice(HWND combo) {
    WindowRecord* record = FindWindow(combo);
    if (!record)
        return;
    QComboBox* box = ComboOf(*record);
    // The edit part is filled before the parent is told, so a CBN_SELCHANGE handler that reads the
    // window text finds the chosen entry.
    if (IsEditable(*record) && box->currentIndex() >= 0)
        SetEditText(combo, FromQt(box->currentText()), true);
    NotifyParent(combo, CBN_SELCHANGE);
}

LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = FindWindow(hwnd);
    QComboBox* box = record ? ComboOf(*record) : nullptr;
    if (!box)
        return record ? DefWindowProc(hwnd, message, wParam, lParam) : 0;
    ComboData& data = DataOf(*record);
    // Taken before any change, so in CB_ADDSTRING it is also the index of an appended entry.
    int count = box->count();
    auto index = static_cast<int>(wParam);
    auto entry = [box](int i) { return FromQt(box->itemText(i)); };
    auto inRange = [count](int i) { return i >= 0 && i < count; };
    auto text = [lParam] { return TextOf(reinterpret_cast<LPCSTR>(lParam)); };
    // Qt selects the first entry of an empty box and another one when the selected entry goes;
    // the platform's box keeps its selection, or has none.
    auto settingSelection = [&](auto change) {
        data.settingSelection = true;
        QString selected =
            box->currentIndex() >= 0 ? box->itemText(box->currentIndex()) : QString();
        QString edited = box->lineEdit() ? box->lineEdit()->text() : QString();
        int before = box->currentIndex();
        change();
        // With A, B, C and B selected, deleting B makes Qt select C; the text differs, so the
        // selection is cleared. Deleting A only moves B from 1 to 0, and it stays selected. If
        // nothing was selected before, nothing is afterwards.
        if (before < 0 ||
            (box->currentIndex() >= 0 && box->itemText(box->currentIndex()) != selected))
            box->setCurrentIndex(-1);
        // Changing the entries leaves the edit part's text alone.
        if (box->lineEdit() && box->lineEdit()->text() != edited)
            box->lineEdit()->setText(edited);
        data.settingSelection = false;
    };
    switch (message) {
        case CB_ADDSTRING: {
            std::string item = text();
            int at = (record->style & CBS_SORT) ? SortedPosition(count, entry, item) : count;
            // The explicit zero makes CB_GETITEMDATA give 0 for an entry whose data was never set.
            settingSelection([&] { box->insertItem(at, ToQt(item), qulonglong{0}); });
            return at;
        }
        case CB_INSERTSTRING:
            if (index == -1)
                index = count;
            // An index equal to the count is allowed and appends, which is also how -1 ends up
            // after the line above.
            if (index < 0 || index > count)
                return CB_ERR;
            settingSelection([&] { box->insertItem(index, ToQt(text()), qulonglong{0}); });
            return index;
        case CB_DELETESTRING:
            if (!inRange(index))
                return CB_ERR;
            settingSelection([&] { box->removeItem(index); });
            return box->count();
        case CB_RESETCONTENT:
            settingSelection([&] { box->clear(); });
            // The helper has just restored the old edit text after the clearing, so it must be
            // emptied separately.
            if (IsEditable(*record))
                SetEditText(hwnd, std::string(), false);
            return 0;
        case CB_GETCOUNT:
            return count;
        case CB_GETCURSEL:
            return box->currentIndex();
        case CB_SETCURSEL:
            return Select(hwnd, index);
        case CB_GETLBTEXT: {
            if (!inRange(index))
                return CB_ERR;
            std::string item = entry(index);
            // The message carries no buffer size, so the caller's buffer must hold the text and
            // its terminating null: 4 bytes for "Red". CB_GETLBTEXTLEN gives the length without
            // the null.
            return CopyText(item, reinterpret_cast<LPSTR>(lParam),
                            static_cast<int>(item.size()) + 1);
        }
        case CB_GETLBTEXTLEN:
            return inRange(index) ? static_cast<LRESULT>(entry(index).size()) : CB_ERR;
        case CB_FINDSTRING:
        case CB_FINDSTRINGEXACT:
            return FindEntry(count, entry, index, text(), message == CB_FINDSTRINGEXACT);
        case CB_SELECTSTRING: {
            // Searches as CB_FINDSTRING does, then selects the hit as the program's choice, so the
            // parent hears nothing.
            int found = FindEntry(count, entry, index, text(), false);
            return found < 0 ? CB_ERR : Select(hwnd, found);
        }
        case CB_GETITEMDATA:
            // The data is kept as 64 bits so that a pointer fits. A stored -1 can't be told from
            // CB_ERR.
            return inRange(index) ? static_cast<LRESULT>(box->itemData(index).toULongLong())
                                  : CB_ERR;
        case CB_SETITEMDATA:
            if (!inRange(index))
                return CB_ERR;
            box->setItemData(index, static_cast<qulonglong>(lParam));
            return 0;
        case CB_LIMITTEXT:
            if (!data.edit)
                return CB_ERR;
            SendMessage(data.edit, EM_LIMITTEXT, wParam, 0);
            return TRUE;
        case CB_GETEDITSEL:
            return data.edit ? SendMessage(data.edit, EM_GETSEL, wParam, lParam) : CB_ERR;
        case CB_SETEDITSEL:
            if (!data.edit)
                return CB_ERR;
            // Start and end come packed in the two words of lParam. The signed casts keep -1
            // intact: a high word of 0xFFFF reaches EM_SETSEL as -1, the end of the text, and not
            // as 65535.
            SendMessage(data.edit, EM_SETSEL,
                        static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lParam))),
                        static_cast<LPARAM>(static_cast<SHORT>(HIWORD(lParam))));
            return TRUE;
        case CB_SHOWDROPDOWN:
            if (wParam)
                box->showPopup();
            else
                box->hidePopup();
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return box->view() && box->view()->isVisible() ? TRUE : FALSE;
        case WM_SETTEXT:
            if (data.edit) {
                SetEditText(hwnd, text(), false);
                return TRUE;
            }
            {
                // Without an edit part, the text can only be set by selecting an entry that
                // matches it exactly; otherwise the selection stays and the call fails.
                int found = FindEntry(count, entry, -1, text(), true);
                if (found < 0)
                    return CB_ERR;
                Select(hwnd, found);
                return TRUE;
            }
        case WM_GETTEXT:
            if (data.edit)
                return SendMessage(data.edit, WM_GETTEXT, wParam, lParam);
            // A box without an edit part has the selected entry as its text, or an empty text if
            // none is selected.
            return CopyText(box->currentIndex() >= 0 ? entry(box->currentIndex()) : std::string(),
                            reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
        case WM_GETTEXTLENGTH:
            if (data.edit)
                return SendMessage(data.edit, WM_GETTEXTLENGTH, 0, 0);
            return box->currentIndex() >= 0
                       ? static_cast<LRESULT>(entry(box->currentIndex()).size())
                       : 0;
        case WM_COMMAND:
            // The edit part's parent is the combo, so its notifications land here and are renamed
            // for the combo's own parent: typing a character brings EN_CHANGE, which leaves as
            // CBN_EDITCHANGE.
            if (reinterpret_cast<HWND>(lParam) == data.edit && !data.settingEdit) {
                if (HIWORD(wParam) == EN_UPDATE)
                    NotifyParent(hwnd, CBN_EDITUPDATE);
                else if (HIWORD(wParam) == EN_CHANGE)
                    NotifyParent(hwnd, CBN_EDITCHANGE);
            }
            return 0;
        case WM_CUT:
        case WM_COPY:
        case WM_PASTE:
        case WM_CLEAR:
            return data.edit ? SendMessage(data.edit, message, wParam, lParam) : 0;
        case WM_SETFONT:
            DefWindowProc(hwnd, message, wParam, lParam);
            if (data.edit)
                SendMessage(data.edit, WM_SETFONT, wParam, lParam);
            // The closed height depends on the font, so it is taken anew while the width stays.
            box->resize(box->width(), box->sizeHint().height());
            return 0;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void MakeComboBox(WindowRecord& record, QWidget* parent) {
    // Must exist before the index signal can fire, since the handler below reads its flag.
    record.data = std::make_unique<ComboData>();
    auto* box = new ComboBoxWidget(parent);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMaxVisibleItems(10);
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [box] {
        HWND hwnd = HandleOfWidget(box);
        WindowRecord* owner = FindWindow(hwnd);
        if (owner && !DataOf(*owner).settingSelection)
            UserChoice(hwnd);
    });
    record.widget = box;
}

// Runs once the combo has its handle, which the edit part needs as its parent.
void ComboBoxCreated(HWND hwnd) {
    WindowRecord* record = FindWindow(hwnd);
    if (!record || !IsEditable(*record))
        return;
    CreateParams edit;
    edit.className = "EDIT";
    edit.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                 ((record->style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0);
    edit.parent = hwnd;
    edit.id = vl::mfc::kComboEditId;
    HWND editWindow = MakeWindow(edit);
    // Making the child runs window procedures, so both records are fetched afresh.
    record = FindWindow(hwnd);
    WindowRecord* editRecord = FindWindow(editWindow);
    if (!record || !editRecord)
        return;
    DataOf(*record).edit = editWindow;
    QComboBox* box = ComboOf(*record);
    auto* line = qobject_cast<QLineEdit*>(editRecord->widget.data());
    box->setEditable(true);
    // The box takes ownership of the child window's line edit and drops the one that setEditable
    // made.
    box->setLineEdit(line);
    // Qt's completer would add text to what the user types.
    box->setCompleter(nullptr);
    box->setInsertPolicy(QComboBox::NoInsert);
    // The platform's combo box leaves its selection alone when the edit part loses the focus.
    QObject::disconnect(line, &QLineEdit::editingFinished, box, nullptr);
    DataOf(*record).settingSelection = true;
    box->setCurrentIndex(-1);
    DataOf(*record).settingSelection = false;
}

}  // namespace

// Acts as if the user had picked the entry. The index signal is muted and UserChoice called
// directly, so the parent gets one CBN_SELCHANGE even if the entry was already selected, when Qt
// would emit no signal. An index out of range does nothing.
void ChooseComboEntry(HWND comboBox, int index) {
    WindowRecord* record = FindWindow(comboBox);
    if (!record || !ComboOf(*record) || index < 0 || index >= ComboOf(*record)->count())
        return;
    DataOf(*record).settingSelection = true;
    ComboOf(*record)->setCurrentIndex(index);
    if ((record = FindWindow(comboBox)))
        DataOf(*record).settingSelection = false;
    UserChoice(comboBox);
}

void RegisterComboBoxClass() {
    RegisterWindowClass("COMBOBOX", &ComboBoxProc, &MakeComboBox, &ComboBoxCreated);
}

}  // namespace vl::mfc::detail
