// Dialog statements: the header options, and each control statement's class and style.
#include "rc/dialog_template.h"

#include "rc/resource_error.h"
#include "rc/styles.h"
#include "script_fixture.h"

#include <gtest/gtest.h>

namespace {

using vl::rc::DialogTemplate;
using vl::rc::kTypeDialog;

// Compiles dialog scripts and checks the templates parsed back from the resource bytes, so that
// writing and reading are tested together. CompileDialog fetches dialog 1 from the compiled file,
// and CompileControl wraps a single control statement in a small dialog and returns the control it
// made. Faulty scripts are checked by their error text, and cut-off data by the reason in the
// exception.
constexpr std::uint32_t kChildVisible = WS_CHILD | WS_VISIBLE;

class DialogTemplateTest : public ScriptTest {
protected:
    // The script must name its dialog 1. A missing one is recorded with ADD_FAILURE and an empty
    // template returned, because the fatal ASSERT macros cannot be used in a function that returns
    // a value.
    DialogTemplate CompileDialog(const std::string& script) {
        auto file = Compile(script);
        const auto* resource = file.Find(kTypeDialog, 1);
        if (resource == nullptr) {
            ADD_FAILURE() << "no dialog 1";
            return {};
        }
        // Parsing happens while the compiled file is still in scope, as the resource belongs to
        // it.
        return vl::rc::ParseDialogTemplate(resource->data);
    }
    vl::rc::DialogControl CompileControl(const std::string& control) {
        auto dialog = CompileDialog("1 DIALOG 0, 0, 100, 100\nBEGIN\n" + control + "\nEND\n");
        // A statement that makes no control or more than one fails here, before controls[0] is
        // read.
        if (dialog.controls.size() != 1) {
            ADD_FAILURE() << "expected one control from " << control;
            return {};
        }
        return dialog.controls[0];
    }
};

TEST_F(DialogTemplateTest, ControlStatementsMapToClassAndStyle) {
    struct Case {
        const char* statement;
        const char* className;
        // The complete style, so a stray extra bit fails a case just as a missing one does. A
        // combo box shows why: CBS_SIMPLE is 1 and CBS_DROPDOWN is 2, and combining them would
        // give 3, which is CBS_DROPDOWNLIST.
        std::uint32_t style;
    };
    // Every control is a visible child unless the script says otherwise.
    const Case cases[] = {
        {"LTEXT \"t\", 10, 1, 2, 3, 4", "STATIC", kChildVisible | SS_LEFT | WS_GROUP},
        {"RTEXT \"t\", 10, 1, 2, 3, 4", "STATIC", kChildVisible | SS_RIGHT | WS_GROUP},
        {"CTEXT \"t\", 10, 1, 2, 3, 4", "STATIC", kChildVisible | SS_CENTER | WS_GROUP},
        {"PUSHBUTTON \"t\", 10, 1, 2, 3, 4", "BUTTON", kChildVisible | BS_PUSHBUTTON | WS_TABSTOP},
        {"DEFPUSHBUTTON \"t\", 10, 1, 2, 3, 4", "BUTTON",
         kChildVisible | BS_DEFPUSHBUTTON | WS_TABSTOP},
        {"CHECKBOX \"t\", 10, 1, 2, 3, 4", "BUTTON", kChildVisible | BS_CHECKBOX | WS_TABSTOP},
        {"AUTOCHECKBOX \"t\", 10, 1, 2, 3, 4", "BUTTON",
         kChildVisible | BS_AUTOCHECKBOX | WS_TABSTOP},
        {"AUTO3STATE \"t\", 10, 1, 2, 3, 4", "BUTTON", kChildVisible | BS_AUTO3STATE | WS_TABSTOP},
        {"RADIOBUTTON \"t\", 10, 1, 2, 3, 4", "BUTTON",
         kChildVisible | BS_RADIOBUTTON | WS_TABSTOP},
        {"AUTORADIOBUTTON \"t\", 10, 1, 2, 3, 4", "BUTTON",
         kChildVisible | BS_AUTORADIOBUTTON | WS_TABSTOP},
        {"GROUPBOX \"t\", 10, 1, 2, 3, 4", "BUTTON", kChildVisible | BS_GROUPBOX},
        {"EDITTEXT 10, 1, 2, 3, 4", "EDIT", kChildVisible | ES_LEFT | WS_BORDER | WS_TABSTOP},
        {"COMBOBOX 10, 1, 2, 3, 4", "COMBOBOX", kChildVisible | CBS_SIMPLE | WS_TABSTOP},
        {"LISTBOX 10, 1, 2, 3, 4", "LISTBOX", kChildVisible | LBS_NOTIFY | WS_BORDER},
        {"SCROLLBAR 10, 1, 2, 3, 4", "SCROLLBAR", kChildVisible | SBS_HORZ},
        {"ICON \"t\", 10, 1, 2, 3, 4", "STATIC", kChildVisible | SS_ICON},
        // The script's style adds to the statement's own; NOT takes bits away.
        {"EDITTEXT 10, 1, 2, 3, 4, ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL | NOT WS_BORDER",
         "EDIT", kChildVisible | ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP},
        {"COMBOBOX 10, 1, 2, 3, 4, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL", "COMBOBOX",
         kChildVisible | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP},
        // A combo box's kind replaces the default simple kind rather than mixing with it.
        {"COMBOBOX 10, 1, 2, 3, 4, CBS_DROPDOWN | CBS_AUTOHSCROLL", "COMBOBOX",
         kChildVisible | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_TABSTOP},
        {"COMBOBOX 10, 1, 2, 3, 4, WS_VSCROLL", "COMBOBOX",
         kChildVisible | CBS_SIMPLE | WS_VSCROLL | WS_TABSTOP},
        {"DEFPUSHBUTTON \"OK\", IDOK, 1, 2, 3, 4, NOT WS_VISIBLE | WS_DISABLED", "BUTTON",
         WS_CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED},
        // CONTROL names the class; the system's classes are named in upper case.
        {"CONTROL \"t\", 10, \"Button\", BS_AUTOCHECKBOX | WS_TABSTOP, 1, 2, 3, 4", "BUTTON",
         kChildVisible | BS_AUTOCHECKBOX | WS_TABSTOP},
        {"CONTROL \"t\", 10, edit, ES_AUTOHSCROLL, 1, 2, 3, 4", "EDIT",
         kChildVisible | ES_AUTOHSCROLL},
        {"CONTROL \"\", 10, \"msctls_updown32\", UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 1, 2, 3, 4",
         "msctls_updown32", kChildVisible | UDS_SETBUDDYINT | UDS_ALIGNRIGHT},
        {"CONTROL \"\", 10, \"msctls_progress32\", PBS_SMOOTH, 1, 2, 3, 4", "msctls_progress32",
         kChildVisible | PBS_SMOOTH},
        {"CONTROL \"\", 10, SysTabControl32, TCS_TABS, 1, 2, 3, 4", "SysTabControl32",
         kChildVisible | TCS_TABS},
    };
    for (const auto& c : cases) {
        auto control = CompileControl(c.statement);
        // The comparison is case-sensitive: "Button" and edit must come back as BUTTON and EDIT,
        // while SysTabControl32 and the msctls names keep the script's spelling.
        EXPECT_EQ(control.className, c.className) << c.statement;
        EXPECT_EQ(control.style, c.style) << c.statement;
    }
}

TEST_F(DialogTemplateTest, ControlFieldsKeepTheirValues) {
    auto control = CompileControl(
        "LTEXT \"Say \"\"hi\"\"\", IDC_STATIC, -5, 6, 176, 40, SS_SUNKEN, WS_EX_STATICEDGE");
    // A doubled quote inside a string stands for one quote.
    EXPECT_EQ(control.text, "Say \"hi\"");
    // IDC_STATIC must come back as -1 and not as 65535, the same 16 bits without a sign.
    EXPECT_EQ(control.id, -1);
    // Coordinates are signed, so a control may start left of the dialog's edge.
    EXPECT_EQ(control.x, -5);
    EXPECT_EQ(control.y, 6);
    EXPECT_EQ(control.cx, 176);
    EXPECT_EQ(control.cy, 40);
    // The style given in the script is added to LTEXT's own bits, and WS_GROUP stays.
    EXPECT_EQ(control.style, SS_LEFT | WS_GROUP | SS_SUNKEN | kChildVisible);
    EXPECT_EQ(control.exStyle, WS_EX_STATICEDGE);
}

TEST_F(DialogTemplateTest, ImagesAreNamedByNumberOrByName) {
    // A number in the place of the text names an image and goes to textId, leaving the text empty.
    // A bare name such as APPICON goes to the text, and textId stays unset.
    auto bitmap = CompileControl("CONTROL 133, -1, \"Static\", SS_BITMAP, 65, 53, 11, 10");
    EXPECT_EQ(bitmap.textId, 133);
    EXPECT_EQ(bitmap.text, "");
    auto icon = CompileControl("ICON APPICON, -1, 10, 10");
    EXPECT_FALSE(icon.textId);
    EXPECT_EQ(icon.text, "APPICON");
    // Without a size an icon is as large as its image.
    EXPECT_EQ(icon.cx, 0);
    EXPECT_EQ(icon.cy, 0);
}

TEST_F(DialogTemplateTest, ExtendedDialogKeepsEveryOption) {
    // The menu is given through a macro defined in the script, so the 131 checked below also shows
    // that dialog options have their macros expanded.
    auto dialog = CompileDialog(
        "#define IDM_MAIN 131\n"
        "1 DIALOGEX 10, 20, 272, 148\n"
        "STYLE DS_MODALFRAME | WS_POPUP | WS_SYSMENU\n"
        "EXSTYLE WS_EX_APPWINDOW\n"
        "CAPTION \"Authorize Property Changes\"\n"
        "FONT 8, \"MS Sans Serif\", 700, 1, 0\n"
        "MENU IDM_MAIN\n"
        "CLASS \"VelloraDialog\"\n"
        "BEGIN\n"
        "  CONTROL \"\", 100000, \"Static\", SS_ETCHEDHORZ, 1, 2, 3, 4, WS_EX_CLIENTEDGE\n"
        "END\n");
    EXPECT_EQ(dialog.x, 10);
    EXPECT_EQ(dialog.y, 20);
    EXPECT_EQ(dialog.cx, 272);
    EXPECT_EQ(dialog.cy, 148);
    // A caption brings its bar and a font its flag, as the usual compiler does.
    EXPECT_EQ(dialog.style, DS_MODALFRAME | WS_POPUP | WS_SYSMENU | WS_CAPTION | DS_SETFONT);
    EXPECT_EQ(dialog.exStyle, WS_EX_APPWINDOW);
    EXPECT_EQ(dialog.caption, "Authorize Property Changes");
    // Ends the test if there is no font, since the next line dereferences it.
    ASSERT_TRUE(dialog.font);
    // The values follow the FONT line in order, with its 1 for italic read as true.
    EXPECT_EQ(*dialog.font, (vl::rc::DialogFont{8, "MS Sans Serif", 700, true, 0}));
    EXPECT_EQ(dialog.menu, vl::rc::ResourceName(131));
    EXPECT_EQ(dialog.className, "VelloraDialog");
    ASSERT_EQ(dialog.controls.size(), 1u);
    // 100000 is above 65535, so an id cut to 16 bits would come back as 34464.
    EXPECT_EQ(dialog.controls[0].id, 100000);  // DIALOGEX ids are 32-bit
    EXPECT_EQ(dialog.controls[0].exStyle, WS_EX_CLIENTEDGE);
}

TEST_F(DialogTemplateTest, PlainDialogGetsTheDefaultStyleAndNormalFont) {
    auto dialog = CompileDialog(
        "1 DIALOG 0, 0, 10, 10\nFONT 8, \"MS Sans Serif\"\nMENU MainMenu\nBEGIN\nEND\n");
    // The script has no STYLE line, so the dialog gets the popup, border and system menu defaults,
    // and FONT adds DS_SETFONT.
    EXPECT_EQ(dialog.style, WS_POPUP | WS_BORDER | WS_SYSMENU | DS_SETFONT);
    ASSERT_TRUE(dialog.font);
    // FONT in a plain DIALOG gives only a size and a face, so the weight has to come out as 400,
    // which is normal, and italic as false.
    EXPECT_EQ(dialog.font->weight, 400);
    EXPECT_FALSE(dialog.font->italic);
    EXPECT_EQ(dialog.menu, vl::rc::ResourceName("MAINMENU"));
    EXPECT_TRUE(dialog.controls.empty());

    // The weight belongs to the DIALOGEX form. Here the font statement is complete after the face
    // name, and the comma that follows is the error.
    EXPECT_EQ(Failure("1 DIALOG 0, 0, 10, 10\nFONT 8, \"MS Sans Serif\", 700\nBEGIN\nEND\n"),
              Where("script.rc", 2) + "expected a dialog option or BEGIN but found ','");
    // A plain DIALOG takes ids that fit 16 bits, signed or unsigned, so 70000 is refused although
    // the extended dialog accepts 100000.
    EXPECT_EQ(Failure("1 DIALOG 0, 0, 1, 1\nBEGIN\n EDITTEXT 70000, 1, 2, 3, 4\nEND\n"),
              Where("script.rc", 3) + "control id 70000 is out of range -32768 to 65535");
}

TEST_F(DialogTemplateTest, TruncatedTemplateIsCorrupt) {
    // The script has both a caption and a control, so the cuts below fall in the header, in
    // strings and in control data.
    auto file =
        Compile("1 DIALOG 0, 0, 10, 10\nCAPTION \"c\"\nBEGIN\n LTEXT \"t\", 1, 1, 2, 3, 4\nEND\n");
    auto data = file.Find(kTypeDialog, 1)->data;
    // Tries each length from zero to one byte short of the whole. None of them may parse, so a
    // template has no optional bytes at its end.
    for (std::size_t size = 0; size < data.size(); ++size) {
        // A try block is used in place of EXPECT_THROW because the reason inside the exception is
        // checked too.
        try {
            vl::rc::ParseDialogTemplate(data.first(size));
            ADD_FAILURE() << "parsed " << size << " of " << data.size() << " bytes";
        } catch (const vl::rc::ResourceError& error) {
            EXPECT_EQ(error.GetReason(), vl::rc::ResourceError::Reason::kCorrupt);
        }
    }
}

}  // namespace
