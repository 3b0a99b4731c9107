// The static class: text (words wrap; "&" marks the accelerator letter), icons and bitmaps
// (the control takes the picture's size), and frames.
#include "gdi_objects.h"
#include "mfc/window_api.h"
#include "standard_classes.h"
#include "text_util.h"
#include "window_system.h"

#include <QFrame>
#include <QLabel>

namespace vl::mfc::detail {

namespace {

// Builds static controls from Qt labels and frames and answers their messages. MakeStatic picks
// the widget from the style's type bits; text then passes through ShowText and LabelMarkup,
// pictures through ShowPicture. The record keeps the text, while this data keeps the icon and
// bitmap handles, which are handed back when replaced and not deleted here.
struct StaticData : ClassData {
    HICON icon = nullptr;
    HBITMAP bitmap = nullptr;
};

// Compare types through this mask; the style also carries flags such as WS_BORDER that would spoil
// an equality test.
DWORD TypeOf(const WindowRecord& record) {
    return record.style & SS_TYPEMASK;
}

// The text is shown as it stands, "&" included (the platform's SS_NOPREFIX).
constexpr DWORD kNoPrefix = 0x0080;

// The label's text with its accelerator letter underlined.
QString LabelMarkup(std::string_view text, bool prefix) {
    QString markup;
    QString source = ToQt(text);
    for (qsizetype i = 0; i < source.size(); ++i) {
        QChar ch = source[i];
        // "Save && E&xit" becomes "Save &amp; E<u>x</u>it": a doubled mark gives one ampersand, a
        // single one underlines what follows. A mark at the very end has nothing to underline and
        // is escaped as an ordinary character below.
        if (prefix && ch == '&' && i + 1 < source.size()) {
            QChar next = source[++i];
            if (next == '&')
                markup += QStringLiteral("&amp;");
            else
                markup +=
                    QStringLiteral("<u>") + QString(next).toHtmlEscaped() + QStringLiteral("</u>");
            continue;
        }
        // Rich text treats a line feed as a mere space, so it becomes a break tag. Dropping the
        // carriage return makes "\r\n" one break. Everything else is escaped, so that "<" in a
        // caption is not read as markup.
        if (ch == '\n')
            markup += QStringLiteral("<br>");
        else if (ch != '\r')
            markup += QString(ch).toHtmlEscaped();
    }
    return markup;
}

// Icon and bitmap controls skip this because setting text on a QLabel throws away its pixmap.
// Frames fail the cast and show no text either.
void ShowText(WindowRecord& record) {
    if (auto* label = qobject_cast<QLabel*>(record.widget.data()))
        if (DWORD type = TypeOf(record); type != SS_ICON && type != SS_BITMAP)
            label->setText(LabelMarkup(record.text, !(record.style & kNoPrefix)));
}

void MakeStatic(WindowRecord& record, QWidget* parent) {
    // Created for frames as well, since StaticProc fetches it whatever the type.
    record.data = std::make_unique<StaticData>();
    DWORD type = TypeOf(record);
    if (type == SS_BLACKFRAME || type == SS_ETCHEDHORZ) {
        auto* frame = new QFrame(parent);
        frame->setFrameShape(type == SS_BLACKFRAME ? QFrame::Box : QFrame::HLine);
        frame->setFrameShadow(type == SS_BLACKFRAME ? QFrame::Plain : QFrame::Sunken);
        // Mouse events pass through to the widget beneath, so a frame or label does not swallow
        // clicks.
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        record.widget = frame;
        return;
    }
    auto* label = new QLabel(parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (type == SS_CENTER)
        horizontal = Qt::AlignHCenter;
    else if (type == SS_RIGHT)
        horizontal = Qt::AlignRight;
    label->setAlignment(horizontal | Qt::AlignTop);
    // With both styles set, the sunken look wins over the plain border.
    if ((record.style & WS_BORDER) || (record.style & SS_SUNKEN)) {
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow((record.style & SS_SUNKEN) ? QFrame::Sunken : QFrame::Plain);
    }
    record.widget = label;
    ShowText(record);
}

void ShowPicture(WindowRecord& record, HGDIOBJ picture) {
    auto* label = qobject_cast<QLabel*>(record.widget.data());
    if (!label)
        return;
    QPixmap pixmap = PixmapOf(picture);
    label->setPixmap(pixmap);
    // An empty pixmap leaves the control at its present size instead of shrinking it to nothing.
    if (!pixmap.isNull())
        label->resize(pixmap.size());
}

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = FindWindow(hwnd);
    if (!record)
        return 0;
    auto* data = record->DataAs<StaticData>();
    switch (message) {
        case WM_SETTEXT:
            record->text = TextOf(reinterpret_cast<LPCSTR>(lParam));
            ShowText(*record);
            return TRUE;
        case STM_SETICON: {
            HICON previous = data->icon;
            data->icon = reinterpret_cast<HICON>(wParam);
            ShowPicture(*record, data->icon);
            return reinterpret_cast<LRESULT>(previous);
        }
        case STM_GETICON:
            return reinterpret_cast<LRESULT>(data->icon);
        case STM_SETIMAGE: {
            // The icon handle moves from lParam to wParam, where STM_SETICON expects it. Any other
            // image kind is treated as a bitmap.
            if (wParam == IMAGE_ICON)
                return StaticProc(hwnd, STM_SETICON, static_cast<WPARAM>(lParam), 0);
            // Icon and bitmap are remembered separately: after an icon, setting a first bitmap
            // shows the bitmap but returns null, and STM_GETICON still gives the icon.
            HBITMAP previous = data->bitmap;
            data->bitmap = reinterpret_cast<HBITMAP>(lParam);
            ShowPicture(*record, data->bitmap);
            return reinterpret_cast<LRESULT>(previous);
        }
        case STM_GETIMAGE:
            return wParam == IMAGE_ICON ? reinterpret_cast<LRESULT>(data->icon)
                                        : reinterpret_cast<LRESULT>(data->bitmap);
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void RegisterStaticClass() {
    RegisterWindowClass("STATIC", &StaticProc, &MakeStatic);
}

}  // namespace vl::mfc::detail
