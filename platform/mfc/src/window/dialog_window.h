// Dialog windows (class "#32770"): made from dialog templates, with the dialog manager's
// default behaviour, and run modally.
#pragma once

#include "mfc/window_types.h"
#include "window_system.h"

#include <rc/dialog_template.h>

#include <functional>
#include <optional>

class CWnd;

namespace vl::mfc::detail {

struct DialogData : ClassData {
    int defId = 0;
    bool hasDefId = false;
};

// Rounded as the platform's MulDiv.
int MulDiv(int number, int numerator, int denominator);

// The dialog's units from its font: the average width of the letters and the line height.
void DialogBaseUnits(HFONT font, int& unitX, int& unitY);

struct DialogRequest {
    const vl::rc::DialogTemplate* dialogTemplate = nullptr;
    HINSTANCE instance = nullptr;  // where its icons, bitmaps and menu come from
    HWND parent = nullptr;
    DLGPROC dialogProc = nullptr;
    LPARAM initParam = 0;
    std::optional<int> templateId;
    CWnd* attach = nullptr;
    // The modal state starts before WM_INITDIALOG, so EndDialog there skips the loop.
    bool modal = false;
    // A child of the parent whatever the template says (a property page).
    bool asChild = false;
};

// The dialog with its controls, after WM_INITDIALOG; shown when the template has WS_VISIBLE
// (and the dialog is not modal). nullptr when a control's class is unknown.
HWND CreateDialogFromTemplate(const DialogRequest& request);

// The owner disabled, the dialog shown, its loop run, the owner enabled again, the dialog
// destroyed and the focus given back; the result given to EndDialog.
// The class library destroys its windows through its own (virtual) DestroyWindow.
INT_PTR RunModalDialog(HWND dialog, HWND owner, HWND focusBefore,
                       const std::function<void()>& destroy = {});

// The id of a resource name given as MAKEINTRESOURCE or "#123".
std::optional<int> ResourceIdOf(LPCSTR name);

}  // namespace vl::mfc::detail
