// The widgets of edit controls. Text reaches them only through the edit procedure: key presses
// become WM_KEYDOWN and WM_CHAR (the input filter), so a subclass sees them first; the widget's
// own key handling is used only for moving the caret.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

namespace vl::mfc::detail {

class LineEditWidget : public QLineEdit {
public:
    explicit LineEditWidget(QWidget* parent);
    void BaseKeyPress(QKeyEvent* event) { QLineEdit::keyPressEvent(event); }

protected:
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent*) override {}
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TextEditWidget : public QPlainTextEdit {
public:
    explicit TextEditWidget(QWidget* parent);
    void BaseKeyPress(QKeyEvent* event) { QPlainTextEdit::keyPressEvent(event); }

protected:
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent*) override {}
    bool canInsertFromMimeData(const QMimeData*) const override { return false; }
    void insertFromMimeData(const QMimeData*) override {}
};

}  // namespace vl::mfc::detail
