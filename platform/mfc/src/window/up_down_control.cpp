// The up-down class: two arrows that step a position within a range. With a buddy (the window
// before it, UDS_AUTOBUDDY) it sits at the buddy's edge and, with UDS_SETBUDDYINT, shows the
// position as the buddy's text and reads it back from there.
#include "mfc/window_api.h"
#include "standard_classes.h"
#include "text_util.h"
#include "up_down.h"
#include "window_system.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace vl::mfc::detail {

namespace {

// Steps a number between two limits and keeps it in line with the text of a neighbouring window.
// UpDownCreated picks the neighbour through UDM_SETBUDDY, which also places the arrows at its
// edge. When the style ties the two together, the buddy's text is the newer source: both
// UDM_GETPOS and StepUpDown read it before they use the stored position. An arrow click goes to
// StepUpDown, which updates the position, writes the buddy and then tells the parent with scroll
// messages.
struct UpDownData : ClassData {
    // The platform's default range has its maximum at the bottom.
    int lower = 100;
    int upper = 0;
    int pos = 0;
    HWND buddy = nullptr;
};

UpDownData& DataOf(WindowRecord& record) {
    return *record.DataAs<UpDownData>();
}

// Writes the sign apart from the digits, so grouping counts digits only: -1234567 becomes
// -1,234,567. Widening to long long before negating keeps the lowest int from overflowing.
std::string NumberText(int value, bool thousands) {
    std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
    std::string text = value < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: with 7 digits, before the
        // second (6 left) and the fifth (3 left).
        if (thousands && i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

// The buddy's number; nullopt when its text is none.
std::optional<int> BuddyNumber(HWND buddy) {
    char buffer[64];
    GetWindowText(buddy, buffer, sizeof(buffer));
    std::string text;
    // Commas and spaces are dropped before parsing, so text written by NumberText reads back:
    // "1,250" gives 1250.
    for (const char* p = buffer; *p; ++p)
        if (*p != ',' && *p != ' ')
            text += *p;
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // Parsing must reach the end of the text; "12a" stops at the "a" and counts as no number.
    if (*end)
        return std::nullopt;
    return static_cast<int>(value);
}

// The limits may be stored in either order, as in the default 100 to 0, while std::clamp needs the
// smaller one first.
int Clamp(const UpDownData& data, int value) {
    return std::clamp(value, std::min(data.lower, data.upper), std::max(data.lower, data.upper));
}

// Does nothing without UDS_SETBUDDYINT or a buddy. Setting the text sends a message to the buddy,
// so callers that go on using their record look it up again.
void ShowInBuddy(HWND hwnd) {
    WindowRecord* record = FindWindow(hwnd);
    if (!record || !(record->style & UDS_SETBUDDYINT) || !DataOf(*record).buddy)
        return;
    std::string text = NumberText(DataOf(*record).pos, !(record->style & UDS_NOTHOUSANDS));
    SetWindowText(DataOf(*record).buddy, text.c_str());
}

// Takes the control's width out of the buddy, so both fill the area the buddy had. With a buddy at
// x 10, 100 wide, and a control 16 wide on the right, the buddy shrinks to 84 and the control
// starts at 94.
void Align(HWND hwnd) {
    WindowRecord* record = FindWindow(hwnd);
    if (!record || !record->widget)
        return;
    WindowRecord* buddy = FindWindow(DataOf(*record).buddy);
    if (!buddy || !buddy->widget || !(record->style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)))
        return;
    QRect area = buddy->widget->geometry();
    int width = record->widget->width();
    if (record->style & UDS_ALIGNRIGHT) {
        buddy->widget->setGeometry(area.x(), area.y(), area.width() - width, area.height());
        record->widget->setGeometry(area.x() + area.width() - width, area.y(), width,
                                    area.height());
    } else {
        buddy->widget->setGeometry(area.x() + width, area.y(), area.width() - width, area.height());
        record->widget->setGeometry(area.x(), area.y(), width, area.height());
    }
}

LRESULT UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = FindWindow(hwnd);
    if (!record)
        return 0;
    UpDownData& data = DataOf(*record);
    switch (message) {
        case UDM_SETRANGE:
            // The low word is the upper limit and the high word the lower. The SHORT casts keep
            // the sign, so a word of 0xFFFF is -1 and not 65535.
            data.upper = static_cast<SHORT>(LOWORD(lParam));
            data.lower = static_cast<SHORT>(HIWORD(lParam));
            return 0;
        case UDM_GETRANGE:
            return MAKELRESULT(static_cast<WORD>(data.upper), static_cast<WORD>(data.lower));
        case UDM_SETRANGE32:
            data.lower = static_cast<int>(wParam);
            data.upper = static_cast<int>(lParam);
            return 0;
        case UDM_GETRANGE32:
            if (wParam)
                *reinterpret_cast<int*>(wParam) = data.lower;
            if (lParam)
                *reinterpret_cast<int*>(lParam) = data.upper;
            return 0;
        case UDM_SETPOS: {
            int previous = data.pos;
            // The position arrives as a signed 16-bit value and is brought into the range before
            // it is stored and shown.
            data.pos = Clamp(data, static_cast<SHORT>(LOWORD(lParam)));
            ShowInBuddy(hwnd);
            return previous;
        }
        case UDM_GETPOS:
            if ((record->style & UDS_SETBUDDYINT) && data.buddy) {
                std::optional<int> number = BuddyNumber(data.buddy);
                // A high word of 1 reports that the buddy's text is not a number; the low word is
                // then the last known position.
                if (!number)
                    return MAKELRESULT(static_cast<WORD>(data.pos), 1);
                data.pos = *number;
            }
            return MAKELRESULT(static_cast<WORD>(data.pos), 0);
        case UDM_SETBUDDY: {
            HWND previous = data.buddy;
            data.buddy = reinterpret_cast<HWND>(wParam);
            Align(hwnd);
            return reinterpret_cast<LRESULT>(previous);
        }
        case UDM_GETBUDDY:
            return reinterpret_cast<LRESULT>(data.buddy);
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void MakeUpDown(WindowRecord& record, QWidget* parent) {
    record.data = std::make_unique<UpDownData>();
    auto* box = new QWidget(parent);
    auto* layout = (record.style & UDS_HORZ) ? static_cast<QBoxLayout*>(new QHBoxLayout(box))
                                             : static_cast<QBoxLayout*>(new QVBoxLayout(box));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (bool up : {true, false}) {
        auto* arrow = new QToolButton(box);
        arrow->setArrowType((record.style & UDS_HORZ) ? (up ? Qt::RightArrow : Qt::LeftArrow)
                                                      : (up ? Qt::UpArrow : Qt::DownArrow));
        // The arrows never take the focus, so it stays where it was, for instance in the buddy,
        // while the user clicks.
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Holding an arrow down repeats its clicked signal, and each repeat is a full step.
        arrow->setAutoRepeat(true);
        QObject::connect(arrow, &QToolButton::clicked, box,
                         [box, up] { StepUpDown(HandleOfWidget(box), up); });
        layout->addWidget(arrow);
    }
    record.widget = box;
}

// Runs after creation, when the control has its place among its siblings and GW_HWNDPREV can find
// the window made before it.
void UpDownCreated(HWND hwnd) {
    WindowRecord* record = FindWindow(hwnd);
    if (!record || !(record->style & UDS_AUTOBUDDY))
        return;
    HWND previous = GetWindow(hwnd, GW_HWNDPREV);
    if (previous)
        SendMessage(hwnd, UDM_SETBUDDY, reinterpret_cast<WPARAM>(previous), 0);
}

}  // namespace

// Moves one step towards the upper limit for up and towards the lower for down. A disabled control
// ignores the call.
void StepUpDown(HWND upDown, bool up) {
    WindowRecord* record = FindWindow(upDown);
    if (!record || !IsWindowEnabled(upDown))
        return;
    UpDownData& data = DataOf(*record);
    if ((record->style & UDS_SETBUDDYINT) && data.buddy)
        if (std::optional<int> number = BuddyNumber(data.buddy))
            data.pos = Clamp(data, *number);
    // The sign follows the order of the limits. With the default lower 100 and upper 0, up gives
    // -1, so 50 becomes 49; with 0 to 100 it gives 1.
    int step = (data.upper >= data.lower) == up ? 1 : -1;
    int low = std::min(data.lower, data.upper);
    int high = std::max(data.lower, data.upper);
    int next = data.pos + step;
    // Past an end, UDS_WRAP jumps to the other one: in 0 to 10, stepping up from 10 gives 0.
    // Without it the position stays, and the parent hears nothing.
    if (next < low || next > high)
        next = (record->style & UDS_WRAP) ? (next < low ? high : low) : data.pos;
    if (next == data.pos)
        return;
    data.pos = next;
    ShowInBuddy(upDown);
    // Writing the buddy's text can run handlers that destroy this control, so the old record
    // pointer is not used again.
    record = FindWindow(upDown);
    if (!record || !record->parent)
        return;
    UINT message = (record->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    SendMessage(record->parent, message, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(next)),
                reinterpret_cast<LPARAM>(upDown));
    // The parent's handler for the first message may have destroyed the control, hence another
    // lookup before SB_ENDSCROLL.
    if ((record = FindWindow(upDown)) && record->parent)
        SendMessage(record->parent, message, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(next)),
                    reinterpret_cast<LPARAM>(upDown));
}

void RegisterUpDownClass() {
    RegisterWindowClass("msctls_updown32", &UpDownProc, &MakeUpDown, &UpDownCreated);
}

}  // namespace vl::mfc::detail
