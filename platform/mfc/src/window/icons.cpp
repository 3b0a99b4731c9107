// Icons and bitmaps from resources (an ICON resource holds the .ico file, a BITMAP the .bmp
// file), the system's icons and cursors.
#include "mfc/icons.h"

#include "gdi_objects.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "window_system.h"

#include <QApplication>
#include <QImage>
#include <QStyle>

#include <map>
#include <mutex>
#include <string>
#include <tuple>

using namespace vl::mfc::detail;

namespace {

// Turns resources and system ids into drawing objects, each made on the first request and kept in
// a static map, so later requests return the same handle. Icon and bitmap resources are decoded
// through LoadImageResource, while system icons come from the Qt style. The objects are marked
// shared, so DeleteObject leaves them alone and the cached handles stay good. One mutex guards the
// three caches.
std::mutex g_imageMutex;

std::string NameKey(LPCSTR name) {
    // An integer id is a number carried in the pointer and must not be read as text. Id 5 becomes
    // "#5", the same key as the string "#5".
    if (IS_INTRESOURCE(name))
        return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name));
    return name ? std::string(name) : std::string();
}

HGDIOBJ LoadImageResource(HINSTANCE instance, LPCSTR name, LPCSTR type, const char* format,
                          GdiObject::Kind kind) {
    static std::map<std::tuple<HINSTANCE, std::string, GdiObject::Kind>, HGDIOBJ> loaded;
    std::lock_guard lock(g_imageMutex);
    // The kind is in the key because an icon and a bitmap may have the same id. Failures are not
    // stored, so the next call tries again.
    auto key = std::make_tuple(instance, NameKey(name), kind);
    if (auto found = loaded.find(key); found != loaded.end())
        return found->second;
    HRSRC resource = FindResource(instance, name, type);
    if (!resource)
        return nullptr;
    HGLOBAL data = LoadResource(instance, resource);
    DWORD size = SizeofResource(instance, resource);
    auto* bytes = static_cast<const uchar*>(LockResource(data));
    if (!bytes || size == 0) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // The QPixmap made below needs the application object.
    EnsureGui();
    QImage image = QImage::fromData(bytes, static_cast<int>(size), format);
    if (image.isNull()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    GdiObject object;
    object.kind = kind;
    object.shared = true;
    object.pixmap = QPixmap::fromImage(image);
    HGDIOBJ handle = AddGdiObject(std::move(object));
    loaded[key] = handle;
    return handle;
}

HICON SystemIcon(std::uintptr_t id) {
    static std::map<std::uintptr_t, HICON> icons;
    std::lock_guard lock(g_imageMutex);
    if (auto found = icons.find(id); found != icons.end())
        return found->second;
    QStyle::StandardPixmap pixmap;
    switch (id) {
        case 32513:
            pixmap = QStyle::SP_MessageBoxCritical;
            break;
        case 32514:
            pixmap = QStyle::SP_MessageBoxQuestion;
            break;
        case 32515:
            pixmap = QStyle::SP_MessageBoxWarning;
            break;
        case 32516:
            pixmap = QStyle::SP_MessageBoxInformation;
            break;
        default:
            // Reached for 32512, the one id IsSystemId lets through that has no case above.
            pixmap = QStyle::SP_DesktopIcon;
            break;
    }
    EnsureGui();
    GdiObject object;
    object.kind = GdiObject::Kind::kIcon;
    object.shared = true;
    object.pixmap = QApplication::style()->standardIcon(pixmap).pixmap(32, 32);
    auto icon = static_cast<HICON>(AddGdiObject(std::move(object)));
    icons[id] = icon;
    return icon;
}

bool IsSystemId(LPCSTR name) {
    auto id = reinterpret_cast<std::uintptr_t>(name);
    return IS_INTRESOURCE(name) && id >= 32512 && id <= 32516;
}

HCURSOR g_cursor = nullptr;

}  // namespace

HICON LoadIcon(HINSTANCE hInstance, LPCSTR lpIconName) {
    // The system ids count only without an instance; with one, the same number is looked up as
    // that module's resource.
    if (!hInstance && IsSystemId(lpIconName))
        return SystemIcon(reinterpret_cast<std::uintptr_t>(lpIconName));
    return static_cast<HICON>(
        LoadImageResource(hInstance, lpIconName, RT_GROUP_ICON, "ICO", GdiObject::Kind::kIcon));
}

HCURSOR LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName) {
    static std::map<std::uintptr_t, HCURSOR> cursors;
    if (hInstance || !IS_INTRESOURCE(lpCursorName)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard lock(g_imageMutex);
    auto id = reinterpret_cast<std::uintptr_t>(lpCursorName);
    HCURSOR& cursor = cursors[id];
    // The object has no picture; its handle only tells one cursor from another.
    if (!cursor) {
        GdiObject object;
        object.kind = GdiObject::Kind::kIcon;
        object.shared = true;
        cursor = static_cast<HCURSOR>(AddGdiObject(std::move(object)));
    }
    return cursor;
}

HBITMAP LoadBitmap(HINSTANCE hInstance, LPCSTR lpBitmapName) {
    return static_cast<HBITMAP>(
        LoadImageResource(hInstance, lpBitmapName, RT_BITMAP, "BMP", GdiObject::Kind::kBitmap));
}

BOOL DestroyIcon(HICON hIcon) {
    // Nothing is removed: the cache would go on handing out the handle. The result only says
    // whether it is known.
    return FindGdiObject(hIcon) ? TRUE : FALSE;
}

HCURSOR SetCursor(HCURSOR hCursor) {
    // Only records the handle; the first call returns null.
    HCURSOR previous = g_cursor;
    g_cursor = hCursor;
    return previous;
}
