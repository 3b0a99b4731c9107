// Drawing objects, device contexts and text measurement.
#include "gdi_objects.h"

#include "mfc/gdi.h"
#include "mfc/window_api.h"
#include "text_util.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "window_system.h"

#include <QFontMetrics>
#include <QPainter>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace vl::mfc::detail {

namespace {

// Keeps the drawing objects and device contexts behind the handles in two maps and implements the
// GDI calls on them. Handles are made-up numbers, not addresses, so the calls look them up first
// and an unknown one is found missing, never dereferenced. A context has a painter only during a
// paint; without one, fills report success and draw nothing, while measuring still works. The
// mutex covers the maps alone: the Find functions return a plain pointer that holds until its
// entry is removed.
std::mutex g_gdiMutex;
// One counter numbers both objects and contexts, so a handle never means two things: 0x10000,
// 0x10004 and so on, none given out again after removal.
std::uintptr_t g_nextObject = 0x10000;
std::map<HGDIOBJ, std::unique_ptr<GdiObject>>& Objects() {
    static std::map<HGDIOBJ, std::unique_ptr<GdiObject>> objects;
    return objects;
}
std::map<HDC, std::unique_ptr<DeviceContext>>& Contexts() {
    static std::map<HDC, std::unique_ptr<DeviceContext>> contexts;
    return contexts;
}

QFont MakeQtFont(const LOGFONT& logFont) {
    EnsureGui();  // fonts need the application object
    QFont font(QString::fromUtf8(logFont.lfFaceName));
    // The sign of the height makes no difference here: -13 and 13 both give 13 pixels, and 0 gives
    // 11.
    font.setPixelSize(std::max<int>(
        1, logFont.lfHeight < 0 ? -logFont.lfHeight : (logFont.lfHeight ? logFont.lfHeight : 11)));
    // Qt gets two weights only: 600 draws as normal, 700 as bold. The exact number stays in the
    // LOGFONT that GetObject copies out.
    font.setWeight(logFont.lfWeight >= FW_BOLD ? QFont::Bold : QFont::Normal);
    font.setItalic(logFont.lfItalic != 0);
    font.setUnderline(logFont.lfUnderline != 0);
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

}  // namespace

HGDIOBJ AddGdiObject(GdiObject object) {
    std::lock_guard lock(g_gdiMutex);
    auto* handle = reinterpret_cast<HGDIOBJ>(g_nextObject);
    g_nextObject += 4;
    Objects()[handle] = std::make_unique<GdiObject>(std::move(object));
    return handle;
}

GdiObject* FindGdiObject(HGDIOBJ handle) {
    std::lock_guard lock(g_gdiMutex);
    auto found = Objects().find(handle);
    return found == Objects().end() ? nullptr : found->second.get();
}

void RemoveGdiObject(HGDIOBJ handle) {
    std::lock_guard lock(g_gdiMutex);
    Objects().erase(handle);
}

// Adding half the divisor before the integer division rounds to the nearest pixel: 8 points give
// 804 / 72 = 11, 10 points give 996 / 72 = 13. This holds for points from 0 up.
int PointsToPixels(int points) {
    // MulDiv(points, 96, 72): rounded half away from zero.
    return (points * 96 + 36) / 72;
}

HFONT SharedFont(std::string_view face, int pointSize, int weight, bool italic) {
    // A mutex of its own, because AddGdiObject below takes g_gdiMutex, which one thread cannot
    // lock twice. Holding it throughout keeps two callers from making the same font twice.
    static std::mutex mutex;
    static std::map<std::tuple<std::string, int, int, bool>, HFONT> fonts;
    std::lock_guard lock(mutex);
    auto key = std::make_tuple(std::string(face), pointSize, weight, italic);
    if (auto found = fonts.find(key); found != fonts.end())
        return found->second;
    GdiObject object;
    object.kind = GdiObject::Kind::kFont;
    object.shared = true;
    object.logFont.lfHeight = -PointsToPixels(pointSize);
    object.logFont.lfWeight = weight;
    object.logFont.lfItalic = italic ? 1 : 0;
    object.logFont.lfCharSet = 1;
    // At most LF_FACESIZE - 1 bytes are copied into a zeroed array, so a longer name is cut and
    // still ends in a null.
    std::strncpy(object.logFont.lfFaceName, std::string(face).c_str(), LF_FACESIZE - 1);
    object.font = MakeQtFont(object.logFont);
    auto font = static_cast<HFONT>(AddGdiObject(std::move(object)));
    fonts[key] = font;
    return font;
}

HFONT DefaultFont() {
    return SharedFont("MS Sans Serif", 8, FW_NORMAL, false);
}

QFont QtFontOf(HFONT font) {
    GdiObject* object = FindGdiObject(font);
    // An unknown handle, or one of another kind, falls back to the default font, which is shared
    // and so survives DeleteObject.
    if (!object || object->kind != GdiObject::Kind::kFont)
        object = FindGdiObject(DefaultFont());
    return object->font;
}

QPixmap PixmapOf(HGDIOBJ iconOrBitmap) {
    GdiObject* object = FindGdiObject(iconOrBitmap);
    return object ? object->pixmap : QPixmap();
}

HDC OpenDeviceContext(HWND window, QPainter* painter, QRect clip) {
    auto context = std::make_unique<DeviceContext>();
    context->window = window;
    context->painter = painter;
    context->clip = clip;
    context->font =
        window ? reinterpret_cast<HFONT>(SendMessage(window, WM_GETFONT, 0, 0)) : nullptr;
    if (!context->font)
        context->font = DefaultFont();
    context->brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    // Locked only now: WM_GETFONT runs a window procedure that may call back into these functions,
    // and GetStockObject may add objects under this same mutex.
    std::lock_guard lock(g_gdiMutex);
    auto* handle = reinterpret_cast<HDC>(g_nextObject);
    g_nextObject += 4;
    Contexts()[handle] = std::move(context);
    return handle;
}

void CloseDeviceContext(HDC hdc) {
    std::lock_guard lock(g_gdiMutex);
    Contexts().erase(hdc);
}

DeviceContext* FindDeviceContext(HDC hdc) {
    std::lock_guard lock(g_gdiMutex);
    auto found = Contexts().find(hdc);
    return found == Contexts().end() ? nullptr : found->second.get();
}

}  // namespace vl::mfc::detail

using namespace vl::mfc::detail;

HDC GetDC(HWND hWnd) {
    return reinterpret_cast<HDC>(OnGuiThread([hWnd]() -> LRESULT {
        WindowRecord* record = FindWindow(hWnd);
        // A null hWnd is allowed and gives a context with an empty clip and the default font,
        // enough to measure text. Any other value must name a known window.
        if (hWnd && !record) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        EnsureGui();
        QRect clip = record && record->client ? record->client->rect() : QRect();
        return reinterpret_cast<LRESULT>(OpenDeviceContext(hWnd, nullptr, clip));
    }));
}

int ReleaseDC(HWND, HDC hDC) {
    // The window argument is ignored. Releasing a handle a second time returns 0.
    if (!FindDeviceContext(hDC))
        return 0;
    CloseDeviceContext(hDC);
    ForgetDcWrapper(hDC);
    return 1;
}

BOOL GetTextExtentPoint32(HDC hdc, LPCSTR lpString, int c, LPSIZE lpSize) {
    DeviceContext* context = FindDeviceContext(hdc);
    // The count sets the length, so the string needs no terminator, and a null string is accepted
    // only with a count of 0.
    if (!context || !lpSize || c < 0 || (c > 0 && !lpString))
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    return static_cast<BOOL>(OnGuiThread([&]() -> LRESULT {
        QFontMetrics metrics(QtFontOf(context->font));
        QString text = ToQt(std::string_view(lpString ? lpString : "", static_cast<size_t>(c)));
        lpSize->cx = metrics.horizontalAdvance(text);
        lpSize->cy = metrics.height();
        return TRUE;
    }));
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    DeviceContext* context = FindDeviceContext(hdc);
    GdiObject* object = FindGdiObject(h);
    if (!context || !object)
        return nullptr;
    // The object's own kind picks the slot to replace. The handle that was there is returned, so
    // the caller can put it back; a bitmap or icon is not selected and gives null.
    if (object->kind == GdiObject::Kind::kFont) {
        HFONT previous = context->font;
        context->font = static_cast<HFONT>(h);
        return previous;
    }
    if (object->kind == GdiObject::Kind::kBrush) {
        HBRUSH previous = context->brush;
        context->brush = static_cast<HBRUSH>(h);
        return previous;
    }
    return nullptr;
}

// QRect's right and bottom name the last pixel inside, RECT's the first one outside, hence the +
// 1: a clip 100 wide from 0 has right() 99 and gives 100. An empty default QRect comes out as four
// zeros.
int GetClipBox(HDC hdc, LPRECT lprect) {
    DeviceContext* context = FindDeviceContext(hdc);
    if (!context || !lprect)
        return 0;
    *lprect = RECT{context->clip.left(), context->clip.top(), context->clip.right() + 1,
                   context->clip.bottom() + 1};
    return context->clip.isEmpty() ? 1 : 2;  // NULLREGION, SIMPLEREGION
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    DeviceContext* context = FindDeviceContext(hdc);
    if (!context || rop != PATCOPY)
        return vl::win32::Fail(ERROR_INVALID_PARAMETER);
    // PATCOPY paints with the brush selected into the context. A brush deleted since then, or a
    // hollow one, fills nothing and still returns TRUE.
    GdiObject* brush = FindGdiObject(context->brush);
    if (context->painter && brush && !brush->hollow)
        context->painter->fillRect(QRect(x, y, w, h), brush->color);
    return TRUE;
}

int FillRect(HDC hDC, LPCRECT lprc, HBRUSH hbr) {
    DeviceContext* context = FindDeviceContext(hDC);
    GdiObject* brush = FindGdiObject(hbr);
    // The brush is the argument, not the context's selected one, and a null brush fails.
    if (!context || !lprc || !brush)
        return 0;
    if (context->painter && !brush->hollow)
        context->painter->fillRect(
            QRect(lprc->left, lprc->top, lprc->right - lprc->left, lprc->bottom - lprc->top),
            brush->color);
    return 1;
}

HGDIOBJ GetStockObject(int i) {
    // Built once, on the first call. The initializer takes g_gdiMutex through AddGdiObject and
    // SharedFont, so no caller may hold it here.
    static const std::map<int, HGDIOBJ> stock = [] {
        std::map<int, HGDIOBJ> objects;
        auto brush = [](QColor color, bool hollow) {
            GdiObject object;
            object.kind = GdiObject::Kind::kBrush;
            object.color = color;
            object.hollow = hollow;
            object.shared = true;
            return AddGdiObject(std::move(object));
        };
        objects[WHITE_BRUSH] = brush(Qt::white, false);
        objects[BLACK_BRUSH] = brush(Qt::black, false);
        objects[NULL_BRUSH] = brush(Qt::transparent, true);
        objects[SYSTEM_FONT] = SharedFont("System", 10, FW_BOLD, false);
        objects[DEFAULT_GUI_FONT] = DefaultFont();
        return objects;
    }();
    auto found = stock.find(i);
    return found == stock.end() ? nullptr : found->second;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    GdiObject object;
    object.kind = GdiObject::Kind::kBrush;
    // A COLORREF has red in its lowest byte: 0x00FF8040 is red 0x40, green 0x80, blue 0xFF.
    object.color = QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    return static_cast<HBRUSH>(AddGdiObject(std::move(object)));
}

HFONT CreateFontIndirect(const LOGFONT* lplf) {
    if (!lplf)
        return static_cast<HFONT>(nullptr);
    GdiObject object;
    object.kind = GdiObject::Kind::kFont;
    object.logFont = *lplf;
    // The caller's name may fill the whole array, so it is terminated before MakeQtFont reads it
    // as a C string.
    object.logFont.lfFaceName[LF_FACESIZE - 1] = '\0';
    object.font = MakeQtFont(object.logFont);
    return static_cast<HFONT>(AddGdiObject(std::move(object)));
}

BOOL DeleteObject(HGDIOBJ ho) {
    GdiObject* object = FindGdiObject(ho);
    if (!object)
        return FALSE;
    // Deleting a shared object reports success but leaves it in place, as others hold the same
    // handle.
    if (!object->shared)
        RemoveGdiObject(ho);
    return TRUE;
}

int GetObject(HGDIOBJ h, int c, LPVOID pv) {
    GdiObject* object = FindGdiObject(h);
    if (!object || object->kind != GdiObject::Kind::kFont)
        return 0;
    // A null buffer only asks how many bytes a font needs.
    if (!pv)
        return static_cast<int>(sizeof(LOGFONT));
    int size = std::min<int>(c, static_cast<int>(sizeof(LOGFONT)));
    std::memcpy(pv, &object->logFont, static_cast<std::size_t>(size));
    return size;
}
