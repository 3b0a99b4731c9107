// Frames and client areas of top-level windows.
#include "frame_widget.h"

#include "gdi_objects.h"
#include "mfc/window_api.h"
#include "window_system.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>

namespace vl::mfc::detail {

// Stacks an optional menu bar over the client area of a top-level window and turns two Qt events
// into window messages. Painting goes out as WM_ERASEBKGND with a device context that lives for
// that one message, and the close box as WM_SYSCOMMAND. A resize or a new menu bar ends in Layout.
ClientWidget::ClientWidget(QWidget* parent) : QWidget(parent) {}

void ClientWidget::paintEvent(QPaintEvent* event) {
    HWND hwnd = HandleOfWidget(this);
    if (!FindWindow(hwnd))
        return;
    QPainter painter(this);
    HDC dc = OpenDeviceContext(hwnd, &painter, event->rect());
    SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    // The context points at the local painter, so it must not outlive this call. The CDC wrapper a
    // handler may have asked for goes with it.
    CloseDeviceContext(dc);
    ForgetDcWrapper(dc);
}

FrameWidget::FrameWidget(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      m_client(new ClientWidget(this)) {
    Layout();
}

void FrameWidget::SetMenuBar(QMenuBar* menuBar, bool keepClient) {
    // Measured before the swap, so the frame grows by the difference only: a 20 pixel bar replaced
    // by a 24 pixel one adds 4.
    int before = MenuHeight();
    if (m_menuBar && m_menuBar != menuBar)
        m_menuBar->deleteLater();
    m_menuBar = menuBar;
    if (m_menuBar) {
        m_menuBar->setParent(this);
        m_menuBar->show();
    }
    if (keepClient)
        resize(width(), height() + MenuHeight() - before);
    Layout();
}

int FrameWidget::MenuHeight() const {
    return m_menuBar ? m_menuBar->sizeHint().height() : 0;
}

void FrameWidget::closeEvent(QCloseEvent* event) {
    // The close box is a system command; the window decides (a dialog cancels).
    event->ignore();
    HWND hwnd = HandleOfWidget(this);
    if (FindWindow(hwnd))
        SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void FrameWidget::resizeEvent(QResizeEvent*) {
    Layout();
}

void FrameWidget::Layout() {
    int menu = MenuHeight();
    if (m_menuBar)
        m_menuBar->setGeometry(0, 0, width(), menu);
    // A frame shorter than its bar gives the client area height 0, not a negative one.
    m_client->setGeometry(0, menu, width(), std::max(0, height() - menu));
}

}  // namespace vl::mfc::detail
