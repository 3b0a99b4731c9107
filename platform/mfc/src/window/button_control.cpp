// The button class: push buttons, check boxes (two- and three-state), radio buttons in their
// groups, and group boxes. A click (the mouse, Space, a script) is BM_CLICK: the automatic
// styles change their check, then the parent hears BN_CLICKED.
#include "mfc/window_api.h"
#include "standard_classes.h"
#include "text_util.h"
#include "window_system.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace vl::mfc::detail {

namespace {

// Qt must not change a check on its own: the button procedure does.
class CheckBoxWidget : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    // Qt calls this on a click before it emits clicked. With an empty body the old check is still
    // in place when Click works out the next one.
    void nextCheckState() override {}
};

// Setting one automatic radio button also clears others of its group, which Click does with
// RadioGroupOf. A check set by Qt would bypass that.
class RadioButtonWidget : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void nextCheckState() override {}
};

// The type is a number in the masked bits, not a set of flags, so callers compare it for equality.
DWORD TypeOf(const WindowRecord& record) {
    return record.style & BS_TYPEMASK;
}

// Only the two automatic types change in Click. For BS_CHECKBOX and 0x5 the parent gets BN_CLICKED
// and the check stays until BM_SETCHECK.
bool IsCheckBox(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == 0x5 || type == BS_AUTO3STATE;
}

bool IsRadio(DWORD type) {
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// The click goes out as a message rather than a direct call to Click, so a procedure that
// subclasses the button sees it too. The lookup drops clicks from a widget without a window
// record.
void ConnectClick(QAbstractButton* button) {
    QObject::connect(button, &QAbstractButton::clicked, button, [button] {
        HWND hwnd = HandleOfWidget(button);
        if (FindWindow(hwnd))
            SendMessage(hwnd, BM_CLICK, 0, 0);
    });
}

void MakeButton(WindowRecord& record, QWidget* parent) {
    DWORD type = TypeOf(record);
    QString text = MnemonicText(record.text);
    if (type == BS_GROUPBOX) {
        auto* group = new QGroupBox(MnemonicText(record.text), parent);
        // A group box only frames the controls drawn over it.
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Puts the frame beneath siblings that were created before it.
        group->lower();
        record.widget = group;
        return;
    }
    QAbstractButton* button = nullptr;
    if (IsCheckBox(type)) {
        auto* check = new CheckBoxWidget(text, parent);
        check->setTristate(type == BS_AUTO3STATE || type == 0x5);
        button = check;
    } else if (IsRadio(type)) {
        auto* radio = new RadioButtonWidget(text, parent);
        // Qt's own exclusion would span all radio buttons of the parent, ignoring WS_GROUP, and
        // would refuse to uncheck the checked one, which SetCheckOf has to do.
        radio->setAutoExclusive(false);
        button = radio;
    } else {
        auto* push = new QPushButton(text, parent);
        // In a dialog Qt would otherwise let a focused push button take over as default. Here the
        // default follows BS_DEFPUSHBUTTON alone.
        push->setAutoDefault(false);
        push->setDefault(type == BS_DEFPUSHBUTTON);
        button = push;
    }
    ConnectClick(button);
    record.widget = button;
}

int CheckOf(const WindowRecord& record) {
    if (auto* check = qobject_cast<QCheckBox*>(record.widget.data())) {
        // The states are mapped by name because the numbers differ: Qt has partial as 1 and
        // checked as 2, the BST values the reverse.
        switch (check->checkState()) {
            case Qt::Checked:
                return BST_CHECKED;
            case Qt::PartiallyChecked:
                return BST_INDETERMINATE;
            default:
                return BST_UNCHECKED;
        }
    }
    if (auto* radio = qobject_cast<QRadioButton*>(record.widget.data()))
        return radio->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    return BST_UNCHECKED;
}

void SetCheckOf(WindowRecord& record, WPARAM state) {
    if (auto* check = qobject_cast<QCheckBox*>(record.widget.data())) {
        if (state == BST_INDETERMINATE) {
            check->setTristate(true);
            check->setCheckState(Qt::PartiallyChecked);
        } else {
            // Any nonzero state other than BST_INDETERMINATE counts as checked.
            check->setCheckState(state ? Qt::Checked : Qt::Unchecked);
        }
    } else if (auto* radio = qobject_cast<QRadioButton*>(record.widget.data())) {
        radio->setChecked(state != 0);
    }
}

// The radio buttons of the group: from the nearest sibling at or before it with WS_GROUP up to
// the next one with WS_GROUP.
std::vector<HWND> RadioGroupOf(HWND hwnd) {
    WindowRecord* record = FindWindow(hwnd);
    WindowRecord* parent = record ? FindWindow(record->parent) : nullptr;
    // Without a parent the button is its own group, so a click still checks it.
    if (!parent)
        return {hwnd};
    const auto& siblings = parent->children;
    auto at = std::find(siblings.begin(), siblings.end(), hwnd);
    auto first = at;
    while (first != siblings.begin()) {
        WindowRecord* item = FindWindow(*first);
        if (item && (item->style & WS_GROUP))
            break;
        --first;
    }
    std::vector<HWND> group;
    for (auto it = first; it != siblings.end(); ++it) {
        WindowRecord* item = FindWindow(*it);
        if (!item)
            continue;
        // The first item may carry WS_GROUP itself; a later one ends the group. With siblings A
        // (WS_GROUP), B, C, D (WS_GROUP), a click on B walks back to A and collects A, B and C.
        if (it != first && (item->style & WS_GROUP))
            break;
        if (item->className == "BUTTON" && IsRadio(TypeOf(*item)))
            group.push_back(*it);
    }
    return group;
}

void Click(HWND hwnd) {
    WindowRecord* record = FindWindow(hwnd);
    if (!record || !IsWindowEnabled(hwnd))
        return;
    DWORD type = TypeOf(*record);
    if (type == BS_GROUPBOX)
        return;
    SetFocus(hwnd);
    // Moving the focus runs handlers that may destroy the window, so the earlier pointer can't be
    // used any more.
    record = FindWindow(hwnd);
    if (!record)
        return;
    // An indeterminate box becomes checked, as an unchecked one does.
    if (type == BS_AUTOCHECKBOX) {
        SetCheckOf(*record, CheckOf(*record) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    } else if (type == BS_AUTO3STATE) {
        // Unchecked, checked, indeterminate, unchecked again.
        SetCheckOf(*record, (CheckOf(*record) + 1) % 3);
    } else if (type == BS_AUTORADIOBUTTON) {
        for (HWND other : RadioGroupOf(hwnd))
            if (WindowRecord* item = FindWindow(other))
                SetCheckOf(*item, other == hwnd ? BST_CHECKED : BST_UNCHECKED);
    }
    // Comes last so that a handler asking for BM_GETCHECK gets the new state. The handler may
    // destroy the window, so the record is not touched afterwards.
    NotifyParent(hwnd, BN_CLICKED);
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = FindWindow(hwnd);
    if (!record)
        return 0;
    switch (message) {
        case WM_SETTEXT:
            record->text = TextOf(reinterpret_cast<LPCSTR>(lParam));
            if (auto* button = qobject_cast<QAbstractButton*>(record->widget.data()))
                button->setText(MnemonicText(record->text));
            else if (auto* group = qobject_cast<QGroupBox*>(record->widget.data()))
                group->setTitle(MnemonicText(record->text));
            return TRUE;
        case BM_GETCHECK:
            return CheckOf(*record);
        case BM_SETCHECK:
            SetCheckOf(*record, wParam);
            return 0;
        case BM_CLICK:
            Click(hwnd);
            return 0;
        case BM_SETSTYLE: {
            DWORD type = static_cast<DWORD>(wParam) & BS_TYPEMASK;
            // Only the type bits are replaced; WS_GROUP and the other style bits stay.
            record->style = (record->style & ~BS_TYPEMASK) | type;
            if (auto* push = qobject_cast<QPushButton*>(record->widget.data()))
                push->setDefault(type == BS_DEFPUSHBUTTON);
            return 0;
        }
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void RegisterButtonClass() {
    RegisterWindowClass("BUTTON", &ButtonProc, &MakeButton);
}

}  // namespace vl::mfc::detail
