// The dialog class: creation from templates in dialog units, the dialog procedure's place in
// the message route, the default push button, and modal runs.
#include "dialog_window.h"

#include "frame_widget.h"
#include "gdi_objects.h"
#include "mfc/icons.h"
#include "mfc/menu.h"
#include "mfc/window_api.h"
#include "standard_classes.h"
#include "text_util.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "win32/resource.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

namespace vl::mfc::detail {

namespace {

// Builds dialogs as window records over Qt widgets and answers their messages. Creation turns
// template units into pixels with the dialog font, makes the window hidden, adds its controls,
// places it and then sends WM_INITDIALOG. DefDlgProc offers each message to the dialog's own
// procedure first and falls back to DialogDefault. A modal run shares continueModal and
// modalResult with creation: both are set before WM_INITDIALOG and read by RunModalDialog, which
// disables the owner, runs the loop and cleans up.
constexpr const char* kDialogClass = "#32770";

// A child dialog uses one widget as both window and client area. A top-level dialog gets a frame,
// and its controls live in the frame's separate client widget.
void MakeDialogWidget(WindowRecord& record, QWidget* parent) {
    record.data = std::make_unique<DialogData>();
    if (record.IsChild()) {
        auto* client = new ClientWidget(parent);
        record.widget = record.client = client;
        return;
    }
    auto* frame = new FrameWidget(parent);
    record.widget = frame;
    record.client = frame->Client();
}

// An id stored by DM_SETDEFID wins, even when it is 0. Otherwise the first child button with the
// default style counts, and 0 means there is none.
int DefaultButtonOf(WindowRecord& record) {
    if (auto* data = record.DataAs<DialogData>(); data && data->hasDefId)
        return data->defId;
    for (HWND child : record.children) {
        WindowRecord* item = FindWindow(child);
        // The button type is a value in the low style bits, not a flag, so it is masked out and
        // compared whole.
        if (item && item->className == "BUTTON" && (item->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return item->id;
    }
    return 0;
}

LRESULT DialogDefault(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = FindWindow(hwnd);
    if (!record)
        return 0;
    switch (message) {
        case WM_CLOSE: {
            // Closing is passed on as a click on Cancel, so the dialog's own WM_COMMAND code
            // decides what happens. A disabled Cancel button blocks the close; a dialog without
            // one still gets the command, with a null control handle.
            HWND cancel = GetDlgItem(hwnd, IDCANCEL);
            if (cancel && !IsWindowEnabled(cancel))
                return 0;
            SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                        reinterpret_cast<LPARAM>(cancel));
            return 0;
        }
        case DM_GETDEFID: {
            int id = DefaultButtonOf(*record);
            // The id goes in the low word and DC_HASDEFID in the high word, so a caller can tell a
            // real answer from the plain 0 for no default.
            return id ? MAKELRESULT(static_cast<WORD>(id), DC_HASDEFID) : 0;
        }
        case DM_SETDEFID: {
            // Must be read before defId is overwritten, since DefaultButtonOf would then return
            // the new id and the old button would keep its default look.
            int previous = DefaultButtonOf(*record);
            if (auto* data = record->DataAs<DialogData>()) {
                data->defId = static_cast<int>(wParam);
                data->hasDefId = true;
            }
            if (HWND old = GetDlgItem(hwnd, previous); old && previous != static_cast<int>(wParam))
                SendMessage(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
            if (HWND button = GetDlgItem(hwnd, static_cast<int>(wParam)))
                SendMessage(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
            return TRUE;
        }
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Placing a dialog: its template position from the owner's client area, or the centre.
void PlaceDialog(WindowRecord& record, const vl::rc::DialogTemplate& dialogTemplate) {
    // A child dialog stays where its parent put it.
    if (record.IsChild())
        return;
    QWidget* frame = record.widget;
    WindowRecord* owner = FindWindow(record.owner);
    // The template position counts from the owner's client area, so without a visible owner it has
    // no origin and the dialog is centred instead.
    bool center = (dialogTemplate.style & DS_CENTER) || !owner || !owner->widget ||
                  !owner->widget->isVisible();
    if (center) {
        // Centred over the visible owner, else on the primary screen, else in a fixed area when no
        // screen is reported.
        QRect area = owner && owner->widget && owner->widget->isVisible()
                         ? owner->widget->geometry()
                         : (QGuiApplication::primaryScreen()
                                ? QGuiApplication::primaryScreen()->availableGeometry()
                                : QRect(0, 0, 1024, 768));
        frame->move(area.center() - QPoint(frame->width() / 2, frame->height() / 2));
        return;
    }
    QPoint origin = owner->client->mapToGlobal(QPoint(0, 0));
    // With a base unit of 8 across, a template x of 10 lands 10 * 8 / 4 = 20 pixels right of the
    // owner's client origin.
    frame->move(origin + QPoint(MulDiv(dialogTemplate.x, record.baseUnitX, 4),
                                MulDiv(dialogTemplate.y, record.baseUnitY, 8)));
}

void SetControlImage(HWND control, const vl::rc::DialogControl& item, HINSTANCE instance) {
    DWORD type = item.style & SS_TYPEMASK;
    if (item.className != "STATIC" || (type != SS_ICON && type != SS_BITMAP))
        return;
    // A numeric id takes precedence over a name. With neither, the control keeps no image.
    LPCSTR name = item.textId ? MAKEINTRESOURCE(*item.textId)
                              : (item.text.empty() ? nullptr : item.text.c_str());
    if (!name)
        return;
    if (type == SS_ICON) {
        if (HICON icon = LoadIcon(instance, name))
            SendMessage(control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    } else if (HBITMAP bitmap = LoadBitmap(instance, name)) {
        SendMessage(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    }
}

// Blocks input to the other windows while it is shown.
void MakeApplicationModal(HWND window) {
    WindowRecord* record = FindWindow(window);
    // Qt ignores a change of modality on a visible window, so this has to come before ShowWindow.
    if (record && record->widget && record->widget->isWindow() && !record->widget->isVisible())
        record->widget->setWindowModality(Qt::ApplicationModal);
}

}  // namespace

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0)
        return -1;
    // The product of two ints can exceed an int, so it is formed in 64 bits.
    long long product = static_cast<long long>(number) * numerator;
    long long half = std::llabs(static_cast<long long>(denominator)) / 2;
    // Half the divisor is added to the magnitude and the sign put back, so halves round away from
    // zero: 5 * 7 / 4 gives (35 + 2) / 4 = 9, and -5 * 3 / 2 gives -(15 + 1) / 2 = -8.
    long long rounded = (product >= 0) == (denominator > 0) ? (std::llabs(product) + half)
                                                            : -(std::llabs(product) + half);
    return static_cast<int>(rounded / std::llabs(static_cast<long long>(denominator)));
}

void DialogBaseUnits(HFONT font, int& unitX, int& unitY) {
    QFontMetrics metrics(QtFontOf(font));
    int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing the width of 52 letters by 26 gives twice the average, and the last step halves it
    // rounding up: 338 pixels give 13, then 14 / 2 = 7.
    unitX = (width / 26 + 1) / 2;
    unitY = metrics.height();
}

HWND CreateDialogFromTemplate(const DialogRequest& request) {
    EnsureGui();
    const vl::rc::DialogTemplate& dialogTemplate = *request.dialogTemplate;
    HFONT font = DefaultFont();
    if ((dialogTemplate.style & DS_SETFONT) && dialogTemplate.font)
        font = SharedFont(dialogTemplate.font->face, dialogTemplate.font->pointSize,
                          dialogTemplate.font->weight, dialogTemplate.font->italic);
    int unitX = 0;
    int unitY = 0;
    DialogBaseUnits(font, unitX, unitY);
    auto pixelsX = [&](int units) { return MulDiv(units, unitX, 4); };
    auto pixelsY = [&](int units) { return MulDiv(units, unitY, 8); };

    CreateParams params;
    params.exStyle = dialogTemplate.exStyle;
    params.className = kDialogClass;
    params.text = dialogTemplate.caption;
    // Kept hidden while the controls are made and WM_INITDIALOG runs; the template's own
    // WS_VISIBLE is looked at again at the end.
    params.style = dialogTemplate.style & ~WS_VISIBLE;
    if (request.asChild)
        params.style =
            (params.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_BORDER | DS_MODALFRAME)) |
            WS_CHILD;
    params.x = request.asChild ? 0 : pixelsX(dialogTemplate.x);
    params.y = request.asChild ? 0 : pixelsY(dialogTemplate.y);
    params.cx = pixelsX(dialogTemplate.cx);
    params.cy = pixelsY(dialogTemplate.cy);
    params.parent = request.parent;
    params.attach = request.attach;
    params.dialogProc = request.dialogProc;
    HWND hwnd = MakeWindow(params);
    WindowRecord* record = FindWindow(hwnd);
    if (!record)
        return nullptr;
    record->templateId = request.templateId;
    record->baseUnitX = unitX;
    record->baseUnitY = unitY;
    record->font = font;
    record->widget->setFont(QtFontOf(font));
    if (record->widget->isWindow())
        record->widget->setWindowTitle(ToQt(record->text));
    // RunModalDialog reads both fields after creation. The -1 stands as the result until another
    // one is stored.
    if (request.modal) {
        record->continueModal = true;
        record->modalResult = -1;
    }
    if (dialogTemplate.menu) {
        const vl::rc::ResourceName& menuName = *dialogTemplate.menu;
        HMENU menu = menuName.IsId() ? LoadMenu(request.instance, MAKEINTRESOURCE(menuName.Id()))
                                     : LoadMenu(request.instance, menuName.Name().c_str());
        if (menu)
            SetTemplateMenu(hwnd, menu);
    }
    for (const vl::rc::DialogControl& item : dialogTemplate.controls) {
        CreateParams control;
        control.exStyle = item.exStyle;
        control.className = item.className;
        // A numeric text id names a resource, not a caption, so the control starts with empty text
        // and SetControlImage uses the id.
        control.text = item.textId ? std::string() : item.text;
        control.style = item.style | WS_CHILD;
        control.x = pixelsX(item.x);
        control.y = pixelsY(item.y);
        control.cx = pixelsX(item.cx);
        control.cy = pixelsY(item.cy);
        control.parent = hwnd;
        control.id = item.id;
        HWND child = MakeWindow(control);
        if (!child) {
            // One failed control fails the whole dialog. The error is saved first because
            // DestroyWindow may replace it.
            DWORD error = GetLastError();
            DestroyWindow(hwnd);
            SetLastError(error);
            return nullptr;
        }
        SendMessage(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SetControlImage(child, item, request.instance);
    }
    record = FindWindow(hwnd);
    PlaceDialog(*record, dialogTemplate);

    HWND firstTab = nullptr;
    // The first child in creation order that is a visible, enabled tab stop is offered for the
    // focus.
    for (HWND child : record->children) {
        WindowRecord* item = FindWindow(child);
        if (item && (item->style & WS_TABSTOP) && (item->style & WS_VISIBLE) &&
            !(item->style & WS_DISABLED)) {
            firstTab = child;
            break;
        }
    }
    // A nonzero answer asks for the focus to go to firstTab; zero means the dialog procedure has
    // placed the focus itself.
    LRESULT focus =
        SendMessage(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), request.initParam);
    // The dialog procedure may have destroyed the dialog, or just the chosen control, so both
    // handles are looked up again.
    if (!FindWindow(hwnd))
        return nullptr;
    if (focus && firstTab && FindWindow(firstTab))
        SetFocus(firstTab);
    // A modal dialog is left hidden here; RunModalDialog shows it once the owner is disabled and
    // the modality set.
    if ((dialogTemplate.style & WS_VISIBLE) && !request.modal)
        ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

INT_PTR RunModalDialog(HWND dialog, HWND owner, HWND focusBefore,
                       const std::function<void()>& destroy) {
    // An owner that was already disabled, for example by an outer modal dialog, must not be
    // enabled on the way out.
    bool enableOwner = owner && IsWindowEnabled(owner);
    if (enableOwner)
        EnableWindow(owner, FALSE);
    INT_PTR result = -1;
    if (WindowRecord* record = FindWindow(dialog)) {
        // When the dialog was ended during WM_INITDIALOG, continueModal is already false and this
        // stored result is returned without showing the dialog.
        result = record->modalResult;
        if (record->continueModal) {
            MakeApplicationModal(dialog);
            ShowWindow(dialog, SW_SHOWNORMAL);
            result = RunModal(dialog);
        }
    }
    // The owner is enabled before the dialog is hidden, so that it can take the activation back.
    if (enableOwner)
        EnableWindow(owner, TRUE);
    if (FindWindow(dialog)) {
        ShowWindow(dialog, SW_HIDE);
        if (destroy)
            destroy();
        else
            DestroyWindow(dialog);
    }
    if (focusBefore && FindWindow(focusBefore))
        SetFocus(focusBefore);
    return result;
}

std::optional<int> ResourceIdOf(LPCSTR name) {
    // A null name also passes this test and gives id 0, not an empty result.
    if (IS_INTRESOURCE(name))
        return static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
    if (name && name[0] == '#')
        return std::atoi(name + 1);
    return std::nullopt;
}

void RegisterDialogClass() {
    RegisterWindowClass(kDialogClass, &DefDlgProc, &MakeDialogWidget);
}

}  // namespace vl::mfc::detail

using namespace vl::mfc::detail;

// Runs the dialog's own procedure and, if that returns 0, DialogDefault. The record is looked up
// again after the call because the procedure may destroy the window.
LRESULT DefDlgProc(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = FindWindow(hDlg);
    if (!record)
        return 0;
    if (DLGPROC procedure = record->dialogProc) {
        // Cleared for each message, so that a handled message which sets no result returns 0 and
        // not a value left from an earlier one.
        record->msgResult = 0;
        INT_PTR handled = procedure(hDlg, Msg, wParam, lParam);
        record = FindWindow(hDlg);
        if (handled) {
            // For WM_INITDIALOG the procedure's return value is itself the answer about the focus;
            // for other messages it only says handled, and the result is in msgResult.
            if (Msg == WM_INITDIALOG)
                return handled;
            return record ? record->msgResult : 0;
        }
        if (!record)
            return 0;
    }
    return DialogDefault(hDlg, Msg, wParam, lParam);
}

HWND CreateDialogParam(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    return reinterpret_cast<HWND>(OnGuiThread([&]() -> LRESULT {
        auto dialogTemplate = vl::win32::FindDialogTemplate(hInstance, lpTemplateName);
        if (!dialogTemplate)
            return 0;
        DialogRequest request;
        // The request only points at the template, which must therefore outlive the creation call.
        request.dialogTemplate = &*dialogTemplate;
        request.instance = hInstance;
        request.parent = hWndParent;
        request.dialogProc = lpDialogFunc;
        request.initParam = dwInitParam;
        request.templateId = ResourceIdOf(lpTemplateName);
        return reinterpret_cast<LRESULT>(CreateDialogFromTemplate(request));
    }));
}

// Returns -1 when the template is not found or the dialog cannot be made, otherwise the result of
// the modal run.
INT_PTR DialogBoxParam(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    return static_cast<INT_PTR>(OnGuiThread([&]() -> LRESULT {
        auto dialogTemplate = vl::win32::FindDialogTemplate(hInstance, lpTemplateName);
        if (!dialogTemplate)
            return -1;
        // The top-level window around the given parent becomes the owner, so the whole window is
        // disabled and not just one child.
        HWND owner = TopLevelOf(hWndParent);
        // Taken before creation, which may already move the focus into the dialog.
        HWND focusBefore = GetFocus();
        DialogRequest request;
        request.dialogTemplate = &*dialogTemplate;
        request.instance = hInstance;
        request.parent = owner;
        request.dialogProc = lpDialogFunc;
        request.initParam = dwInitParam;
        request.templateId = ResourceIdOf(lpTemplateName);
        request.modal = true;
        HWND dialog = CreateDialogFromTemplate(request);
        if (!dialog)
            return -1;
        return static_cast<LRESULT>(RunModalDialog(dialog, owner, focusBefore));
    }));
}

// Only hands the result to EndModal; hiding and destroying the dialog stay with RunModalDialog
// after its loop returns.
BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
    return static_cast<BOOL>(OnGuiThread([&]() -> LRESULT {
        if (!FindWindow(hDlg))
            return vl::win32::Fail(ERROR_INVALID_WINDOW_HANDLE);
        EndModal(hDlg, nResult);
        return TRUE;
    }));
}

// Converts the rectangle in place, with the units stored at creation. With base units 8 and 16, a
// right of 50 becomes 100 and a bottom of 14 becomes 28. A window without base units is refused.
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect) {
    WindowRecord* record = FindWindow(hDlg);
    if (!record || !lpRect || !record->baseUnitX)
        return vl::win32::Fail(ERROR_INVALID_WINDOW_HANDLE);
    lpRect->left = MulDiv(lpRect->left, record->baseUnitX, 4);
    lpRect->right = MulDiv(lpRect->right, record->baseUnitX, 4);
    lpRect->top = MulDiv(lpRect->top, record->baseUnitY, 8);
    lpRect->bottom = MulDiv(lpRect->bottom, record->baseUnitY, 8);
    return TRUE;
}
