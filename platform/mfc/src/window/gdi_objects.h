// The drawing objects behind HBRUSH, HFONT, HBITMAP and HICON, and the device contexts behind
// HDC.
#pragma once

#include "mfc/window_types.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>

#include <string_view>

class QPainter;

namespace vl::mfc::detail {

struct GdiObject {
    enum class Kind { kBrush, kFont, kBitmap, kIcon };
    Kind kind = Kind::kBrush;
    QColor color;
    bool hollow = false;  // the null brush
    QFont font;
    LOGFONT logFont{};
    QPixmap pixmap;
    bool shared = false;  // stock and loaded objects are never deleted
};

HGDIOBJ AddGdiObject(GdiObject object);
GdiObject* FindGdiObject(HGDIOBJ handle);
void RemoveGdiObject(HGDIOBJ handle);

// Points at the screen's 96 pixels per inch, rounded as the platform rounds.
int PointsToPixels(int points);
// A font shared by everyone who asks for the same one.
HFONT SharedFont(std::string_view face, int pointSize, int weight, bool italic);
// The font of windows that nobody gave one: the dialogs' usual "MS Sans Serif" 8 points.
HFONT DefaultFont();
QFont QtFontOf(HFONT font);
QPixmap PixmapOf(HGDIOBJ iconOrBitmap);

struct DeviceContext {
    HWND window = nullptr;
    QPainter* painter = nullptr;  // only while the window paints
    HFONT font = nullptr;
    HBRUSH brush = nullptr;
    QRect clip;
};
HDC OpenDeviceContext(HWND window, QPainter* painter, QRect clip);
void CloseDeviceContext(HDC hdc);
DeviceContext* FindDeviceContext(HDC hdc);
// Drops the class library's wrapper of a released context.
void ForgetDcWrapper(HDC hdc);

}  // namespace vl::mfc::detail
