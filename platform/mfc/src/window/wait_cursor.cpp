// The wait cursor over the program's windows, as Qt's override cursor.
#include "mfc/wait_cursor.h"

#include "mfc/win_app.h"
#include "wait_cursor_state.h"
#include "window_system.h"

#include <QGuiApplication>

namespace vl::mfc {

namespace {

// Counts the nested requests for the wait cursor, one for each override cursor pushed here on Qt's
// stack.
int g_depth = 0;

}  // namespace

int WaitCursorDepth() {
    return g_depth;
}

// Only the sign of code matters. A -1 at depth zero is ignored, so an unmatched end cannot pop an
// override cursor set elsewhere.
void detail::ChangeWaitCursor(int code) {
    detail::OnGuiThread([code]() -> LRESULT {
        detail::EnsureGui();
        if (code > 0) {
            ++g_depth;
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        } else if (code < 0 && g_depth > 0) {
            --g_depth;
            QGuiApplication::restoreOverrideCursor();
        } else if (code == 0 && g_depth > 0) {
            // Replaces the top cursor without pushing, so the number of ends needed stays the
            // same.
            QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
        }
        return 0;
    });
}

}  // namespace vl::mfc

CWaitCursor::CWaitCursor() {
    vl::mfc::detail::ChangeWaitCursor(1);
}

// Ends the level the constructor began; nested objects keep the cursor until the outermost is
// gone.
CWaitCursor::~CWaitCursor() {
    vl::mfc::detail::ChangeWaitCursor(-1);
}

void CWaitCursor::Restore() {
    vl::mfc::detail::ChangeWaitCursor(0);
}

void CWinApp::DoWaitCursor(int nCode) {
    vl::mfc::detail::ChangeWaitCursor(nCode);
}
