// The widgets of top-level windows: a frame that holds an optional menu bar above the client
// area, and the client area, which erases itself through WM_ERASEBKGND.
#pragma once

#include <QWidget>

class QMenuBar;

namespace vl::mfc::detail {

class ClientWidget : public QWidget {
public:
    explicit ClientWidget(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class FrameWidget : public QWidget {
public:
    explicit FrameWidget(QWidget* owner);

    ClientWidget* Client() const { return m_client; }
    // The bar takes its room from the client area (SetMenu); with keepClient the frame grows
    // instead (a dialog whose template names a menu keeps the template's client size).
    void SetMenuBar(QMenuBar* menuBar, bool keepClient = false);
    QMenuBar* MenuBar() const { return m_menuBar; }
    int MenuHeight() const;
    // Places the bar and the client area now: a hidden window gets no resize events, yet its
    // client area must have its size.
    void Layout();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ClientWidget* m_client;
    QMenuBar* m_menuBar = nullptr;
};

}  // namespace vl::mfc::detail
