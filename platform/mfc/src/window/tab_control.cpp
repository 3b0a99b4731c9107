// The tab control class: tabs over a display area that other controls (a dialog's rows, the
// pages of a property sheet) lie above. A click on a tab asks the parent (TCN_SELCHANGING,
// which may refuse), selects it and tells the parent (TCN_SELCHANGE); TCM_SETCURSEL tells
// nobody.
#include "mfc/window_api.h"
#include "standard_classes.h"
#include "tab_control.h"
#include "text_util.h"
#include "window_system.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QWheelEvent>

namespace vl::mfc::detail {

namespace {

// Shows a row of tabs above a framed area and lets the parent veto a user's change of tab. A mouse
// press goes from the tab bar to ClickTab, which asks the parent, selects and then reports;
// messages to TabProc change tabs directly without those notifications. The Qt tab bar holds the
// tabs, their text, their item values and the selection. Its height decides where the frame and
// display area begin, so the bar is laid out again after tabs come or go.
constexpr int kFrameMargin = 2;

class TabBarWidget : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    // Does not call the base class, which would switch tabs at once, before the parent could
    // refuse. Other buttons and presses beside the tabs do nothing.
    void mousePressEvent(QMouseEvent* event) override {
        int index = tabAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && index >= 0)
            ClickTab(HandleOfWidget(this), index);
    }
    // QTabBar would change tabs on the wheel without asking the parent; ignoring the event offers
    // it to the parent widget instead.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

class TabWidget : public QWidget {
public:
    explicit TabWidget(QWidget* parent) : QWidget(parent), m_bar(new TabBarWidget(this)) {
        m_bar->setFocusPolicy(Qt::NoFocus);
        // The base line is left out because paintEvent draws the frame that the tabs stand on.
        m_bar->setDrawBase(false);
        m_bar->setExpanding(false);
    }
    QTabBar* Bar() const { return m_bar; }
    // Zero without tabs, so that the frame and display area then start at the top of the control.
    int BarHeight() const { return m_bar->count() ? m_bar->sizeHint().height() : 0; }
    // A 200 by 100 control with a bar 20 high gives a display area at (2, 22), 196 wide and 76
    // high. TCM_ADJUSTRECT must use the same margins.
    QRect Display() const {
        return rect().adjusted(kFrameMargin, BarHeight() + kFrameMargin, -kFrameMargin,
                               -kFrameMargin);
    }
    void Relayout() { m_bar->setGeometry(0, 0, width(), std::max(BarHeight(), 1)); }

protected:
    void resizeEvent(QResizeEvent*) override { Relayout(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QStyleOptionTabWidgetFrame option;
        option.initFrom(this);
        option.rect = rect().adjusted(0, BarHeight(), 0, 0);
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
    }

private:
    TabBarWidget* m_bar;
};

struct TabData : ClassData {
    bool setting = false;
};

// TabWidget has no Q_OBJECT macro, so qobject_cast cannot be used for it. The result is null when
// the record holds no such widget.
TabWidget* TabsOf(const WindowRecord& record) {
    return dynamic_cast<TabWidget*>(record.widget.data());
}

void SetCurrent(WindowRecord& record, int index) {
    record.DataAs<TabData>()->setting = true;
    TabsOf(record)->Bar()->setCurrentIndex(index);
    record.DataAs<TabData>()->setting = false;
}

LRESULT TabProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = FindWindow(hwnd);
    TabWidget* tabs = record ? TabsOf(*record) : nullptr;
    if (!tabs)
        return record ? DefWindowProc(hwnd, message, wParam, lParam) : 0;
    QTabBar* bar = tabs->Bar();
    int count = bar->count();
    // Both parameters are decoded up front for the cases that use them this way; in
    // TCM_GETITEMRECT and TCM_ADJUSTRECT lParam is a RECT instead, so item must not be read there.
    auto index = static_cast<int>(wParam);
    auto* item = reinterpret_cast<TCITEM*>(lParam);
    switch (message) {
        case TCM_INSERTITEM: {
            if (!item || index < 0)
                return -1;
            // An index past the end appends: with 3 tabs, 9 becomes 3. The caller gets the index
            // really used.
            index = std::min(index, count);
            QString text = (item->mask & TCIF_TEXT) ? ToQt(TextOf(item->pszText)) : QString();
            record->DataAs<TabData>()->setting = true;
            bar->insertTab(index, text);
            // The caller's item value lives in Qt's tab data, so it moves with its tab when others
            // are inserted or removed.
            bar->setTabData(index,
                            static_cast<qlonglong>((item->mask & TCIF_PARAM) ? item->lParam : 0));
            record->DataAs<TabData>()->setting = false;
            // The first tab takes the bar height from 0 to its full size, which also shifts the
            // frame, hence the repaint.
            tabs->Relayout();
            tabs->update();
            return index;
        }
        case TCM_DELETEITEM:
            if (index < 0 || index >= count)
                return FALSE;
            record->DataAs<TabData>()->setting = true;
            bar->removeTab(index);
            record->DataAs<TabData>()->setting = false;
            tabs->Relayout();
            return TRUE;
        case TCM_DELETEALLITEMS:
            record->DataAs<TabData>()->setting = true;
            while (bar->count())
                bar->removeTab(0);
            record->DataAs<TabData>()->setting = false;
            tabs->Relayout();
            return TRUE;
        case TCM_GETITEMCOUNT:
            return count;
        case TCM_GETCURSEL:
            return bar->currentIndex();
        case TCM_SETCURSEL: {
            if (index < 0 || index >= count)
                return -1;
            // Qt reports -1 when no tab is selected, which is also the answer to a bad index.
            int previous = bar->currentIndex();
            SetCurrent(*record, index);
            return previous;
        }
        case TCM_GETITEM:
            if (!item || index < 0 || index >= count)
                return FALSE;
            if (item->mask & TCIF_TEXT)
                CopyText(FromQt(bar->tabText(index)), item->pszText, item->cchTextMax);
            if (item->mask & TCIF_PARAM)
                item->lParam = static_cast<LPARAM>(bar->tabData(index).toLongLong());
            return TRUE;
        case TCM_SETITEM:
            if (!item || index < 0 || index >= count)
                return FALSE;
            if (item->mask & TCIF_TEXT)
                bar->setTabText(index, ToQt(TextOf(item->pszText)));
            if (item->mask & TCIF_PARAM)
                bar->setTabData(index, static_cast<qlonglong>(item->lParam));
            return TRUE;
        case TCM_GETITEMRECT: {
            auto* rect = reinterpret_cast<RECT*>(lParam);
            if (!rect || index < 0 || index >= count)
                return FALSE;
            // Tab rectangles are relative to the bar; the caller expects the control's
            // coordinates.
            QRect tab = bar->tabRect(index).translated(bar->pos());
            *rect = RECT{tab.left(), tab.top(), tab.right() + 1, tab.bottom() + 1};
            return TRUE;
        }
        case TCM_ADJUSTRECT: {
            auto* rect = reinterpret_cast<RECT*>(lParam);
            if (!rect)
                return 0;
            int top = tabs->BarHeight() + kFrameMargin;
            // Zero wParam turns a window rectangle into its display area, nonzero does the
            // reverse. With a bar 20 high, {0, 0, 200, 100} shrinks to {2, 22, 198, 98}, and the
            // other sign grows it back.
            int sign = wParam ? -1 : 1;
            rect->left += sign * kFrameMargin;
            rect->right -= sign * kFrameMargin;
            rect->top += sign * top;
            rect->bottom -= sign * kFrameMargin;
            return 0;
        }
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void MakeTab(WindowRecord& record, QWidget* parent) {
    record.data = std::make_unique<TabData>();
    auto* tabs = new TabWidget(parent);
    record.widget = tabs;
}

}  // namespace

// Ignores the tab already selected, an index out of range and a disabled control, so the parent
// hears of real changes only.
void ClickTab(HWND tabControl, int index) {
    WindowRecord* record = FindWindow(tabControl);
    TabWidget* tabs = record ? TabsOf(*record) : nullptr;
    if (!tabs || index < 0 || index >= tabs->Bar()->count() ||
        index == tabs->Bar()->currentIndex() || !IsWindowEnabled(tabControl))
        return;
    NMHDR header{};
    // A nonzero answer from the parent means no, and the selection stays as it was.
    if (NotifyParent(tabControl, TCN_SELCHANGING, &header))
        return;
    // The parent's handler may have destroyed the control, so the earlier record must not be used
    // after the notification.
    record = FindWindow(tabControl);
    if (!record)
        return;
    // Selected before the second notification, so a parent that asks for TCM_GETCURSEL in its
    // handler gets the new tab.
    SetCurrent(*record, index);
    NMHDR changed{};
    NotifyParent(tabControl, TCN_SELCHANGE, &changed);
}

// Gives an empty rectangle when the handle is unknown or is not a tab control.
QRect TabDisplayArea(HWND tabControl) {
    WindowRecord* record = FindWindow(tabControl);
    TabWidget* tabs = record ? TabsOf(*record) : nullptr;
    return tabs ? tabs->Display() : QRect();
}

void RegisterTabClass() {
    RegisterWindowClass("SysTabControl32", &TabProc, &MakeTab);
}

}  // namespace vl::mfc::detail
