// The scroll bar class. The bar does not move itself: a user's action tells the parent
// (WM_VSCROLL or WM_HSCROLL with an SB_ code), and the parent sets the position. With a page
// size the highest position is the maximum less the page size plus one.
#include "mfc/window_api.h"
#include "scroll_bar.h"
#include "standard_classes.h"
#include "window_system.h"

#include <QScrollBar>

namespace vl::mfc::detail {

namespace {

// Wraps a Qt scroll bar as a window class whose parent decides the position. Qt's user actions
// enter through OnAction and the slider release handler, become scroll codes and go to the parent
// by TellParent; the slider is then put back to the stored position. Messages to ScrollBarProc
// change the stored range, page and position, and Show copies them to the widget. The global
// functions at the end turn API calls into those messages, for scroll bar controls only.
struct ScrollData : ClassData {
    int min = 0;
    int max = 0;
    UINT page = 0;
    int pos = 0;
    int track = 0;
};

ScrollData& DataOf(WindowRecord& record) {
    return *record.DataAs<ScrollData>();
}

// Because a page covers several units, the thumb stops before the maximum: range 0 to 99 with page
// 10 gives 99 - 9 = 90. Pages 0 and 1 both take nothing off. The result is never below the
// minimum, which the clamp in Show relies on.
int HighestPosition(const ScrollData& data) {
    return std::max(data.min, data.max - std::max<int>(static_cast<int>(data.page) - 1, 0));
}

// Call this after every change to the stored values. It clamps the stored position as well as the
// widget's, so a smaller range or larger page can pull the position down.
void Show(WindowRecord& record) {
    auto* bar = qobject_cast<QScrollBar*>(record.widget.data());
    ScrollData& data = DataOf(record);
    data.pos = std::clamp(data.pos, data.min, HighestPosition(data));
    // Without the blocker these setters would emit Qt's signals, and a position set by the program
    // could come back through OnAction as a user's action.
    QSignalBlocker blocker(bar);
    // The range goes first, since Qt bounds the value and slider position to the range in force.
    bar->setRange(data.min, HighestPosition(data));
    bar->setPageStep(std::max<int>(static_cast<int>(data.page), 1));
    bar->setSingleStep(1);
    bar->setValue(data.pos);
    bar->setSliderPosition(data.pos);
}

// Sends synchronously, so the parent's handler has run, and may have moved or destroyed the bar,
// by the time this returns. Does nothing for a bar without a parent.
void TellParent(HWND hwnd, UINT code, int pos) {
    WindowRecord* record = FindWindow(hwnd);
    if (!record || !record->parent)
        return;
    UINT message = (record->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    // The message has room for only 16 bits of position: 70000 arrives as 4464. A parent with a
    // larger range can ask for the full number with SBM_GETSCROLLINFO.
    SendMessage(record->parent, message,
                MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)),
                reinterpret_cast<LPARAM>(hwnd));
}

// Runs while Qt is handling the action: the slider position has already moved but the value has
// not followed. Resetting the slider position here therefore decides which value Qt adopts.
void OnAction(QScrollBar* bar, int action) {
    HWND hwnd = HandleOfWidget(bar);
    WindowRecord* record = FindWindow(hwnd);
    if (!record)
        return;
    UINT code;
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            // The vertical names serve horizontal bars too, as SB_LINERIGHT and the other
            // horizontal codes have the same values.
            code = SB_LINEDOWN;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            code = SB_LINEUP;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            code = SB_PAGEDOWN;
            break;
        case QAbstractSlider::SliderPageStepSub:
            code = SB_PAGEUP;
            break;
        case QAbstractSlider::SliderToMinimum:
            code = SB_TOP;
            break;
        case QAbstractSlider::SliderToMaximum:
            code = SB_BOTTOM;
            break;
        case QAbstractSlider::SliderMove:
            // The dragged position is stored apart from pos, and before the parent is told, so
            // that a handler asking for SIF_TRACKPOS gets the current one.
            DataOf(*record).track = bar->sliderPosition();
            TellParent(hwnd, SB_THUMBTRACK, DataOf(*record).track);
            // Looked up again because the parent's handler may have destroyed the bar; only a
            // record that still exists shows that the widget may be touched.
            if ((record = FindWindow(hwnd)))
                bar->setSliderPosition(DataOf(*record).pos);
            return;
        default:
            return;
    }
    TellParent(hwnd, code, DataOf(*record).pos);
    TellParent(hwnd, SB_ENDSCROLL, 0);
    // The parent's SBM_SETPOS decides where the bar is, not Qt's step.
    if ((record = FindWindow(hwnd)))
        bar->setSliderPosition(DataOf(*record).pos);
}

LRESULT ScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = FindWindow(hwnd);
    if (!record)
        return 0;
    ScrollData& data = DataOf(*record);
    switch (message) {
        case SBM_SETPOS: {
            // Both setters answer with the position held before the change, so it is saved before
            // Show can clamp it.
            int previous = data.pos;
            data.pos = static_cast<int>(wParam);
            Show(*record);
            return previous;
        }
        case SBM_GETPOS:
            return data.pos;
        case SBM_SETRANGE:
        case SBM_SETRANGEREDRAW: {
            int previous = data.pos;
            data.min = static_cast<int>(wParam);
            data.max = static_cast<int>(lParam);
            Show(*record);
            return previous;
        }
        case SBM_GETRANGE:
            // Either pointer may be null when the caller wants one end only.
            if (wParam)
                *reinterpret_cast<int*>(wParam) = data.min;
            if (lParam)
                *reinterpret_cast<int*>(lParam) = data.max;
            return 0;
        case SBM_SETSCROLLINFO: {
            auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
            if (!info)
                return data.pos;
            // The order matters: the page limit is worked out from the new range, and Show clamps
            // the position with both in place.
            if (info->fMask & SIF_RANGE) {
                data.min = info->nMin;
                data.max = info->nMax;
            }
            if (info->fMask & SIF_PAGE)
                data.page = std::min<UINT>(info->nPage,
                                           static_cast<UINT>(std::max(data.max - data.min + 1, 0)));
            if (info->fMask & SIF_POS)
                data.pos = info->nPos;
            Show(*record);
            if (info->fMask & SIF_DISABLENOSCROLL) {
                // Range 0 to 9 with page 10 has highest position 0, equal to the minimum, so there
                // is nowhere to scroll and the bar is disabled. A later call with this flag and a
                // longer range enables it again.
                bool scrollable = HighestPosition(data) > data.min;
                EnableWindow(hwnd, scrollable);
            }
            // Returns the position after clamping, which may differ from the requested nPos.
            return DataOf(*record).pos;
        }
        case SBM_GETSCROLLINFO: {
            auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
            if (!info)
                return FALSE;
            // Fields whose mask bit is not set keep what the caller had in them.
            if (info->fMask & SIF_RANGE) {
                info->nMin = data.min;
                info->nMax = data.max;
            }
            if (info->fMask & SIF_PAGE)
                info->nPage = data.page;
            if (info->fMask & SIF_POS)
                info->nPos = data.pos;
            if (info->fMask & SIF_TRACKPOS)
                info->nTrackPos = data.track;
            return TRUE;
        }
        case SBM_ENABLE_ARROWS:
            EnableWindow(hwnd, wParam != ESB_DISABLE_BOTH);
            return TRUE;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void MakeScrollBar(WindowRecord& record, QWidget* parent) {
    // The data must exist before Show, which reads it, and the widget must be in the record by
    // then too.
    record.data = std::make_unique<ScrollData>();
    auto* bar = new QScrollBar((record.style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
    bar->setFocusPolicy(Qt::NoFocus);
    // The bar is also the context object of both connections, so they end with it and the captured
    // pointer is not used after its destruction.
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar,
                     [bar](int action) { OnAction(bar, action); });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [bar] {
        HWND hwnd = HandleOfWidget(bar);
        WindowRecord* record = FindWindow(hwnd);
        if (!record)
            return;
        // The slider was put back to pos during the drag, so the final position comes from track,
        // not from the widget.
        TellParent(hwnd, SB_THUMBPOSITION, DataOf(*record).track);
        TellParent(hwnd, SB_ENDSCROLL, 0);
        if ((record = FindWindow(hwnd)))
            bar->setSliderPosition(DataOf(*record).pos);
    });
    record.widget = bar;
    Show(record);
}

}  // namespace

// Takes the same road to the parent as a real action but leaves the widget alone; it moves only if
// the parent sets a position. A disabled bar ignores the call, as it would ignore the mouse.
void ScrollAsUser(HWND scrollBar, UINT code, int position) {
    WindowRecord* record = FindWindow(scrollBar);
    if (!record || !IsWindowEnabled(scrollBar))
        return;
    // The position argument counts for the two thumb codes alone; other codes send the stored
    // position.
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION)
        DataOf(*record).track = position;
    TellParent(
        scrollBar, code,
        (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) ? position : DataOf(*record).pos);
    TellParent(scrollBar, SB_ENDSCROLL, 0);
}

void RegisterScrollBarClass() {
    // IsControlBar compares with this class name, so the two must change together.
    RegisterWindowClass("SCROLLBAR", &ScrollBarProc, &MakeScrollBar);
}

}  // namespace vl::mfc::detail

using namespace vl::mfc::detail;

namespace {

// Accepts SB_CTL on a window of the scroll bar class. Requests for a window's own SB_HORZ or
// SB_VERT bars are turned down, and the callers then return 0 or FALSE.
bool IsControlBar(HWND hWnd, int nBar) {
    WindowRecord* record = FindWindow(hWnd);
    return nBar == SB_CTL && record && record->className == "SCROLLBAR";
}

}  // namespace

// The redraw flag is ignored, since Show updates the widget anyway. A return of 0 can mean either
// a refused call or position 0.
int SetScrollInfo(HWND hWnd, int nBar, LPCSCROLLINFO lpsi, BOOL) {
    if (!IsControlBar(hWnd, nBar))
        return 0;
    return static_cast<int>(
        SendMessage(hWnd, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(lpsi)));
}

BOOL GetScrollInfo(HWND hWnd, int nBar, LPSCROLLINFO lpsi) {
    if (!IsControlBar(hWnd, nBar))
        return FALSE;
    return static_cast<BOOL>(
        SendMessage(hWnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(lpsi)));
}

int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL) {
    if (!IsControlBar(hWnd, nBar))
        return 0;
    return static_cast<int>(SendMessage(hWnd, SBM_SETPOS, static_cast<WPARAM>(nPos), TRUE));
}

int GetScrollPos(HWND hWnd, int nBar) {
    if (!IsControlBar(hWnd, nBar))
        return 0;
    return static_cast<int>(SendMessage(hWnd, SBM_GETPOS, 0, 0));
}

BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL) {
    if (!IsControlBar(hWnd, nBar))
        return FALSE;
    // Negative ends survive the trip through WPARAM and LPARAM: -5 is widened here and narrowed
    // back to -5 in ScrollBarProc.
    SendMessage(hWnd, SBM_SETRANGEREDRAW, static_cast<WPARAM>(nMinPos),
                static_cast<LPARAM>(nMaxPos));
    return TRUE;
}

BOOL GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos) {
    if (!IsControlBar(hWnd, nBar))
        return FALSE;
    SendMessage(hWnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(lpMinPos),
                reinterpret_cast<LPARAM>(lpMaxPos));
    return TRUE;
}

// Here the flags argument names the kind of bar, hence the cast to the nBar that IsControlBar
// expects.
BOOL EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows) {
    if (!IsControlBar(hWnd, static_cast<int>(wSBflags)))
        return FALSE;
    return static_cast<BOOL>(SendMessage(hWnd, SBM_ENABLE_ARROWS, wArrows, 0));
}
