// SetTimer and KillTimer on Qt timers of the user-interface thread. A timer's WM_TIMER comes
// from the event loop, so it arrives only while a loop runs, never inside another message.
#include "timers.h"

#include "mfc/window_api.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "win32/time.h"
#include "window_system.h"

#include <QTimer>

#include <map>
#include <memory>
#include <utility>

namespace vl::mfc::detail {

namespace {

using TimerKey = std::pair<HWND, UINT_PTR>;

std::map<TimerKey, std::unique_ptr<QTimer>>& Timers() {
    static std::map<TimerKey, std::unique_ptr<QTimer>> timers;
    return timers;
}

// Ids of timers without a window start here, far from the ids programs give their windows'.
UINT_PTR g_nextFreeTimer = 0x7F00;

void Fire(HWND hwnd, UINT_PTR id, TIMERPROC proc) {
    if (!hwnd) {
        proc(nullptr, WM_TIMER, id, GetTickCount());
        return;
    }
    if (!FindWindow(hwnd))
        return;
    SendMessage(hwnd, WM_TIMER, id, reinterpret_cast<LPARAM>(proc));
}

}  // namespace

void StopTimer(std::unique_ptr<QTimer>& timer) {
    // The timer may be the one whose WM_TIMER is running now.
    QTimer* stopped = timer.release();
    stopped->stop();
    stopped->deleteLater();
}

void KillWindowTimers(HWND hwnd) {
    for (auto at = Timers().begin(); at != Timers().end();) {
        if (at->first.first == hwnd) {
            StopTimer(at->second);
            at = Timers().erase(at);
        } else {
            ++at;
        }
    }
}

}  // namespace vl::mfc::detail

using namespace vl::mfc::detail;

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    return static_cast<UINT_PTR>(OnGuiThread([&]() -> LRESULT {
        if (hWnd && !FindWindow(hWnd))
            return vl::win32::Fail(ERROR_INVALID_WINDOW_HANDLE);
        if (!hWnd && !lpTimerFunc)
            return vl::win32::Fail(ERROR_INVALID_PARAMETER);
        EnsureGui();
        UINT_PTR id = hWnd ? nIDEvent : g_nextFreeTimer++;
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(static_cast<int>(std::max<UINT>(uElapse, 1)));
        QObject::connect(timer.get(), &QTimer::timeout,
                         [hWnd, id, lpTimerFunc] { Fire(hWnd, id, lpTimerFunc); });
        timer->start();
        // A window's timer of the same id is replaced.
        auto& slot = Timers()[{hWnd, id}];
        if (slot)
            StopTimer(slot);
        slot = std::move(timer);
        return static_cast<LRESULT>(hWnd ? (id ? id : 1) : id);
    }));
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    return static_cast<BOOL>(OnGuiThread([&]() -> LRESULT {
        auto found = Timers().find({hWnd, uIDEvent});
        if (found == Timers().end())
            return vl::win32::Fail(ERROR_INVALID_PARAMETER);
        StopTimer(found->second);
        Timers().erase(found);
        return TRUE;
    }));
}
