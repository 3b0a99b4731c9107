// The progress bar class: a position in a range, stepped; a step past the end starts over.
#include "mfc/window_api.h"
#include "standard_classes.h"
#include "window_system.h"

#include <QProgressBar>

namespace vl::mfc::detail {

namespace {

// Implements the progress bar window class on top of a QProgressBar. The position, range and step
// live in this record, and the widget is just a picture of them. ProgressProc changes the record
// in answer to PBM_ messages, SetPosition clamps the position, and Show copies the result to the
// widget. MakeProgress must attach the record before any message is handled, since DataOf
// dereferences it unchecked.
struct ProgressData : ClassData {
    int low = 0;
    int high = 100;
    int pos = 0;
    int step = 10;
};

ProgressData& DataOf(WindowRecord& record) {
    return *record.DataAs<ProgressData>();
}

void Show(WindowRecord& record) {
    auto* bar = qobject_cast<QProgressBar*>(record.widget.data());
    ProgressData& data = DataOf(record);
    // The range goes first because QProgressBar ignores a value outside its current range. An
    // inverted range is shown as the single point low.
    bar->setRange(data.low, std::max(data.low, data.high));
    bar->setValue(data.pos);
}

int SetPosition(WindowRecord& record, int pos) {
    ProgressData& data = DataOf(record);
    int previous = data.pos;
    // The upper bound is at least low, as std::clamp requires ordered bounds. With low 50 and high
    // 10, every position becomes 50.
    data.pos = std::clamp(pos, data.low, std::max(data.low, data.high));
    Show(record);
    return previous;
}

LRESULT ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = FindWindow(hwnd);
    if (!record)
        return 0;
    ProgressData& data = DataOf(*record);
    switch (message) {
        case PBM_SETRANGE:
        case PBM_SETRANGE32: {
            LRESULT previous =
                MAKELRESULT(static_cast<WORD>(data.low), static_cast<WORD>(data.high));
            if (message == PBM_SETRANGE) {
                // The packed form carries signed 16-bit limits, so the cast to SHORT keeps a low
                // of -20 from turning into 65516.
                data.low = static_cast<SHORT>(LOWORD(lParam));
                data.high = static_cast<SHORT>(HIWORD(lParam));
            } else {
                data.low = static_cast<int>(wParam);
                data.high = static_cast<int>(lParam);
            }
            // Setting the old position again pulls it into the new range: 80 becomes 50 when the
            // range shrinks to 0..50.
            SetPosition(*record, data.pos);
            return previous;
        }
        case PBM_GETRANGE:
            return wParam ? data.low : data.high;
        case PBM_SETPOS:
            return SetPosition(*record, static_cast<int>(wParam));
        case PBM_DELTAPOS:
            return SetPosition(*record, data.pos + static_cast<int>(wParam));
        case PBM_SETSTEP: {
            int previous = data.step;
            data.step = static_cast<int>(wParam);
            return previous;
        }
        case PBM_STEPIT: {
            int previous = data.pos;
            int next = data.pos + data.step;
            int span = data.high - data.low;
            // Wraps only past the end. In 0..100 with step 10, position 95 gives 105 and wraps to
            // 5, while 90 gives exactly 100 and stays there. A negative step is stopped at low by
            // the clamp, and an empty range skips the modulo by zero.
            if (span > 0 && next > data.high)
                next = data.low + (next - data.low) % span;
            SetPosition(*record, next);
            return previous;
        }
        case PBM_GETPOS:
            return data.pos;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void MakeProgress(WindowRecord& record, QWidget* parent) {
    record.data = std::make_unique<ProgressData>();
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setOrientation((record.style & PBS_VERTICAL) ? Qt::Vertical : Qt::Horizontal);
    record.widget = bar;
    // Draws the defaults at once, so the widget agrees with the record before the first message.
    Show(record);
}

}  // namespace

void RegisterProgressClass() {
    RegisterWindowClass("msctls_progress32", &ProgressProc, &MakeProgress);
}

}  // namespace vl::mfc::detail
