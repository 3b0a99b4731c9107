// The toolbar class: a row of buttons, each with a command identifier and an image of the
// toolbar's list; a click sends WM_COMMAND with the button's command to the parent.
#include "mfc/toolbar.h"
#include "mfc/gdi.h"
#include "mfc/icons.h"
#include "mfc/window_api.h"
#include "gdi_objects.h"
#include "standard_classes.h"
#include "window_system.h"

#include <QAction>
#include <QToolBar>

#include <vector>

namespace vl::mfc::detail {

namespace {

// Keeps a toolbar as three parallel pieces of state: the button records callers pass in, the
// images cut from their bitmaps, and the Qt actions that show the buttons. Messages reach
// ToolbarProc, which changes the records first and then the actions, so queries are answered from
// the records without asking Qt. Images should be added before the buttons that use them, because
// ShowButton picks a button's icon once, when the button is added. A click travels the other way,
// from the action to the parent window as WM_COMMAND.
struct ToolbarData : ClassData {
    std::vector<TBBUTTON> buttons;
    std::vector<QPixmap> images;
    std::vector<QPointer<QAction>> actions;  // one per button, a separator's too
};

// Needs the data MakeToolbar stored in the record; the pointer is dereferenced without a test.
ToolbarData& DataOf(WindowRecord& record) {
    return *record.DataAs<ToolbarData>();
}

QToolBar* BarOf(WindowRecord& record) {
    return qobject_cast<QToolBar*>(record.widget.data());
}

// Builds the action for a button already stored at index. It appends to actions, so it has to run
// once per button and in order for both lists to share one index.
void ShowButton(HWND hwnd, std::size_t index) {
    WindowRecord* record = FindWindow(hwnd);
    if (!record || !BarOf(*record))
        return;
    ToolbarData& data = DataOf(*record);
    const TBBUTTON button = data.buttons[index];
    QToolBar* bar = BarOf(*record);
    if (button.fsStyle & TBSTYLE_SEP) {
        data.actions.push_back(bar->addSeparator());
        return;
    }
    QAction* action = bar->addAction(QString());
    // A negative index or one past the loaded images leaves the button without an icon.
    if (button.iBitmap >= 0 && static_cast<std::size_t>(button.iBitmap) < data.images.size())
        action->setIcon(QIcon(data.images[button.iBitmap]));
    action->setEnabled(button.fsState & TBSTATE_ENABLED);
    // A string (rather than an index or -1) is the button's tooltip.
    if (button.iString > 0xFFFF)
        action->setToolTip(QString::fromLocal8Bit(reinterpret_cast<const char*>(button.iString)));
    const int command = button.idCommand;
    // The handle is captured rather than the record, and looked up on each click, since the window
    // may have gone by then. Passing bar as context ends the connection with the bar.
    QObject::connect(action, &QAction::triggered, bar, [hwnd, command] {
        WindowRecord* self = FindWindow(hwnd);
        if (self && self->parent)
            SendMessage(self->parent, WM_COMMAND, MAKEWPARAM(command, 0),
                        reinterpret_cast<LPARAM>(hwnd));
    });
    data.actions.push_back(action);
}

LRESULT ToolbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = FindWindow(hwnd);
    if (!record)
        return 0;
    ToolbarData& data = DataOf(*record);
    switch (message) {
        case TB_ADDBITMAP: {
            auto* add = reinterpret_cast<const TBADDBITMAP*>(lParam);
            if (!add || wParam == 0)
                return -1;
            HBITMAP bitmap = LoadBitmap(add->hInst, MAKEINTRESOURCE(add->nID));
            if (!bitmap)
                return -1;
            QPixmap strip = PixmapOf(bitmap);
            // The strip already holds the picture, so the bitmap can go before the images are cut.
            DeleteObject(bitmap);
            const int first = static_cast<int>(data.images.size());
            const int count = static_cast<int>(wParam);
            // The strip is cut into equal cells: 64 pixels for 4 images gives cells 16 wide, at 0,
            // 16, 32 and 48. A second bitmap's images follow the first's, so its result here would
            // be 4.
            const int width = strip.width() / count;
            for (int i = 0; i < count; ++i)
                data.images.push_back(strip.copy(i * width, 0, width, strip.height()));
            return first;
        }
        case TB_ADDBUTTONS: {
            auto* buttons = reinterpret_cast<LPCTBBUTTON>(lParam);
            if (!buttons)
                return FALSE;
            for (WPARAM i = 0; i < wParam; ++i) {
                data.buttons.push_back(buttons[i]);
                // The record is stored first because ShowButton reads it back by index.
                ShowButton(hwnd, data.buttons.size() - 1);
            }
            return TRUE;
        }
        case TB_ENABLEBUTTON:
        case TB_ISBUTTONENABLED:
            for (std::size_t i = 0; i < data.buttons.size(); ++i) {
                TBBUTTON& button = data.buttons[i];
                // Separators are passed over even if their command number matches. The first real
                // button with the command decides the result.
                if (button.idCommand != static_cast<int>(wParam) || (button.fsStyle & TBSTYLE_SEP))
                    continue;
                if (message == TB_ISBUTTONENABLED)
                    return (button.fsState & TBSTATE_ENABLED) != 0;
                if (LOWORD(lParam))
                    button.fsState |= TBSTATE_ENABLED;
                else
                    button.fsState &= static_cast<BYTE>(~TBSTATE_ENABLED);
                // The action is null once Qt has destroyed it, and the list is shorter than
                // buttons if ShowButton found no bar; the stored state is still updated.
                if (i < data.actions.size() && data.actions[i])
                    data.actions[i]->setEnabled(LOWORD(lParam) != 0);
                return TRUE;
            }
            return FALSE;
        case TB_GETBUTTON:
            if (wParam >= data.buttons.size() || !lParam)
                return FALSE;
            *reinterpret_cast<LPTBBUTTON>(lParam) = data.buttons[wParam];
            return TRUE;
        case TB_BUTTONCOUNT:
            return static_cast<LRESULT>(data.buttons.size());
        case TB_GETIMAGECOUNT:
            return static_cast<LRESULT>(data.images.size());
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void MakeToolbar(WindowRecord& record, QWidget* parent) {
    record.data = std::make_unique<ToolbarData>();
    auto* bar = new QToolBar(parent);
    bar->setMovable(false);
    bar->setIconSize(QSize(16, 16));
    record.widget = bar;
}

}  // namespace

void RegisterToolbarClass() {
    RegisterWindowClass(TOOLBARCLASSNAME, &ToolbarProc, &MakeToolbar);
}

}  // namespace vl::mfc::detail
