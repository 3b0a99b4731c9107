// The messaging system's profile choice, drawn as a dialog of the class library and handed to
// the messaging stand-in as its provider.
#include "mfc/messaging_dialogs.h"

#include "mapi/address_dialog_ui.h"
#include "mapi/logon_ui.h"
#include "mfc/dialog.h"
#include "mfc/list_controls.h"

#include <rc/styles.h>

namespace vl::mfc {

namespace {

// Shows a modal list of profile names and returns the one picked, and registers that dialog and
// the address dialog with the messaging layer. The dialog template is built in memory by Control
// and ProfileTemplate, so no resource is looked up. ShowProfileChooser runs the dialog on the
// stack. OnInitDialog fills the list, and OnOK copies the selected text into m_choice, which is
// read after DoModal returns IDOK.
vl::rc::DialogControl Control(const char* className, const char* text, int id, int x, int y, int cx,
                              int cy, DWORD style) {
    vl::rc::DialogControl control;
    control.className = className;
    control.text = text;
    control.id = id;
    control.x = static_cast<std::int16_t>(x);
    control.y = static_cast<std::int16_t>(y);
    control.cx = static_cast<std::int16_t>(cx);
    control.cy = static_cast<std::int16_t>(cy);
    control.style = WS_CHILD | WS_VISIBLE | style;
    return control;
}

vl::rc::DialogTemplate ProfileTemplate() {
    vl::rc::DialogTemplate dialog;
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    dialog.cx = 180;
    dialog.cy = 62;
    dialog.caption = "Choose Profile";
    dialog.font = vl::rc::DialogFont{8, "MS Sans Serif"};
    // The combo box's height of 100 covers its dropped list, not just the closed field, so it may
    // overlap the buttons at y 41.
    dialog.controls = {
        Control("STATIC", "&Profile Name:", -1, 7, 9, 50, 8, SS_LEFT),
        Control("COMBOBOX", "", kProfileListId, 60, 7, 113, 100,
                CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
        Control("BUTTON", "OK", IDOK, 68, 41, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP),
        Control("BUTTON", "Cancel", IDCANCEL, 123, 41, 50, 14, BS_PUSHBUTTON | WS_TABSTOP),
    };
    return dialog;
}

class ProfileChooserDialog : public CDialog {
public:
    ProfileChooserDialog(CWnd* parent, const std::vector<std::string>& profiles)
        : m_profiles(profiles) {
        InitModalIndirect(ProfileTemplate(), parent);
    }

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        auto* list = static_cast<CComboBox*>(GetDlgItem(kProfileListId));
        for (const std::string& profile : m_profiles)
            list->AddString(profile.c_str());
        // Preselects the first profile so that Enter accepts it. With an empty list nothing gets
        // selected.
        list->SetCurSel(0);
        return TRUE;
    }

    void OnOK() override {
        auto* list = static_cast<CComboBox*>(GetDlgItem(kProfileListId));
        int chosen = list->GetCurSel();
        // With no selection GetCurSel gives -1 and the dialog stays open, so IDOK always comes
        // with a chosen entry and an empty list can only be cancelled.
        if (chosen < 0)
            return;
        CString name;
        list->GetLBText(chosen, name);
        m_choice = name;
        EndDialog(IDOK);
    }

    std::string m_choice;

private:
    std::vector<std::string> m_profiles;
};

}  // namespace

std::optional<std::string> ShowProfileChooser(HWND parent,
                                              const std::vector<std::string>& profiles) {
    ProfileChooserDialog dialog(CWnd::FromHandle(parent), profiles);
    // An empty optional means no choice was made, which callers can tell apart from a name.
    if (dialog.DoModal() != IDOK)
        return std::nullopt;
    return dialog.m_choice;
}

void RegisterMessagingDialogs() {
    vl::mapi::SetProfileChooser(&ShowProfileChooser);
    vl::mapi::SetAddressDialog(&ShowAddressDialog);
}

}  // namespace vl::mfc
