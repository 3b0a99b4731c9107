// Property sheets and pages: the sheet window with its tab control (or wizard buttons), page
// creation and activation, Apply and the changed state, and the wizard's page moves.
#include "mfc/property_sheet.h"

#include "dialog_window.h"
#include "frame_widget.h"
#include "gdi_objects.h"
#include "mfc/common_controls.h"
#include "mfc/cstring.h"
#include "mfc/procedure_page.h"
#include "mfc/win_app.h"
#include "standard_classes.h"
#include "tab_control.h"
#include "text_util.h"
#include "win32/resource.h"
#include "window_system.h"

using namespace vl::mfc::detail;

// Runs property sheets and wizards as modal windows. DoModal calls Build to measure the page
// templates and lay out the sheet, OnInitDialog activates the first willing page, and SheetProc
// then turns buttons, tab clicks and PSM_ messages into page changes, Apply or closing. Pages are
// asked through PSN_ notifications, which CPropertyPage::OnNotify maps to virtual methods. The
// shared state is m_pages and m_activePage, where -1 means no active page. A page's window is
// created on its first activation, and a page without one is left out of notifications.
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
END_MESSAGE_MAP()

namespace {

// Build creates the window under this name, so RegisterPropertySheetClass must have run first.
constexpr const char* kSheetClass = "VlPropertySheet";

// Links the window back to its sheet. It is attached by Build after the window exists, so messages
// during creation find no sheet and get default handling.
struct SheetData : ClassData {
    CPropertySheet* sheet = nullptr;
};

// The sheet's layout in dialog units of its font.
constexpr int kMargin = 4;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonGap = 4;

// Id 0 means no caption and gives an empty string, which CaptionOf takes as the cue to look
// further.
std::string LoadedString(UINT id) {
    CString text;
    if (id)
        text.LoadString(id);
    return text;
}

}  // namespace

struct PropertySheetAccess {
    static CPropertySheet* SheetOf(HWND hwnd) {
        WindowRecord* record = FindWindow(hwnd);
        auto* data = record ? record->DataAs<SheetData>() : nullptr;
        return data ? data->sheet : nullptr;
    }

    static HWND Button(CPropertySheet& sheet, int id) { return ::GetDlgItem(sheet.m_hWnd, id); }

    static bool Wizard(const CPropertySheet& sheet) {
        return (sheet.m_psh.dwFlags & PSH_WIZARD) != 0;
    }

    // A procedure page searches its own module and language; any other page is looked up in the
    // application's resource module.
    static std::optional<vl::rc::DialogTemplate> TemplateOf(const CPropertyPage& page) {
        if (auto* other = dynamic_cast<const CProcedurePropertyPage*>(&page))
            return other->FindTemplate();
        return vl::win32::FindDialogTemplate(AfxGetResourceHandle(), page.m_lpszTemplateName);
    }

    // The title comes from the first source that has one: the page's own caption, then pszTitle,
    // then the caption in its dialog template.
    static std::string CaptionOf(const CPropertyPage& page) {
        if (!page.m_caption.empty())
            return page.m_caption;
        if (page.m_psp.pszTitle)
            return page.m_psp.pszTitle;
        auto pageTemplate = TemplateOf(page);
        return pageTemplate ? pageTemplate->caption : std::string();
    }

    // Sends one PSN_ code to a page and returns its answer. A page without a window answers 0,
    // which the callers here read as consent, so pages never visited cannot block Apply or Cancel.
    // The header is on the stack, which is enough because the call is synchronous.
    static LRESULT NotifyPage(CPropertySheet& sheet, CPropertyPage* page, UINT code) {
        if (!page || !page->m_hWnd)
            return 0;
        NMHDR header{sheet.m_hWnd, 0, code};
        // A page of another module's procedure: its window's messages are not the object's.
        if (dynamic_cast<CProcedurePropertyPage*>(page)) {
            LRESULT result = 0;
            page->OnNotify(0, reinterpret_cast<LPARAM>(&header), &result);
            return result;
        }
        return ::SendMessage(page->m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    }

    // The page's window, made on its first activation.
    static bool EnsurePage(CPropertySheet& sheet, CPropertyPage* page) {
        if (page->m_hWnd)
            return true;
        auto* other = dynamic_cast<CProcedurePropertyPage*>(page);
        // A procedure page needs its own creation path to install the module's procedure; ordinary
        // pages are made from their template by the dialog class.
        if (other ? !other->CreatePage(sheet.m_hWnd) : !page->CreateFromTemplate(&sheet, true))
            return false;
        // The page is placed but left hidden, because it may still refuse PSN_SETACTIVE and must
        // not flash up over the current page.
        QRect area = PageArea(sheet);
        ::SetWindowPos(page->m_hWnd, nullptr, area.x(), area.y(), area.width(), area.height(),
                       SWP_NOZORDER | SWP_NOACTIVATE);
        ::ShowWindow(page->m_hWnd, SW_HIDE);
        return true;
    }

    // Gives the rectangle for pages in the sheet's client coordinates. With tabs it is the tab
    // control's display area; a wizard uses the margin and the page size stored by Build. A margin
    // of 4 units with a horizontal base unit of 8 is 4 * 8 / 4 = 8 pixels.
    static QRect PageArea(CPropertySheet& sheet) {
        WindowRecord* record = FindWindow(sheet.m_hWnd);
        if (!record)
            return {};
        HWND tab = ::GetDlgItem(sheet.m_hWnd, AFX_IDC_TAB_CONTROL);
        if (tab) {
            WindowRecord* tabRecord = FindWindow(tab);
            QRect display = TabDisplayArea(tab);
            // The display area is relative to the tab control, while pages are children of the
            // sheet, hence the shift by the tab's position.
            return display.translated(tabRecord->widget->pos());
        }
        int x = MulDiv(kMargin, record->baseUnitX, 4);
        int y = MulDiv(kMargin, record->baseUnitY, 8);
        return QRect(x, y, sheet.m_pageWidth, sheet.m_pageHeight);
    }

    // Asks the active page whether it may be left; a nonzero answer refuses. It neither hides the
    // page nor changes m_activePage, so a caller can still give up the move afterwards.
    static BOOL KillActive(CPropertySheet& sheet) {
        if (sheet.m_activePage < 0)
            return TRUE;
        return NotifyPage(sheet, sheet.m_pages[static_cast<std::size_t>(sheet.m_activePage)],
                          PSN_KILLACTIVE)
                   ? FALSE
                   : TRUE;
    }

    // Shows the page, if it lets itself be activated; the tab control follows.
    static BOOL Activate(CPropertySheet& sheet, int index) {
        // The page being left is not asked here. Callers run KillActive first, or rely on
        // TCN_SELCHANGING having done so.
        if (index < 0 || index >= static_cast<int>(sheet.m_pages.size()))
            return FALSE;
        CPropertyPage* page = sheet.m_pages[static_cast<std::size_t>(index)];
        if (!EnsurePage(sheet, page))
            return FALSE;
        // A refusal comes before any visible change, so the old page stays shown and active. The
        // refusing page keeps its hidden window for a later attempt.
        if (NotifyPage(sheet, page, PSN_SETACTIVE) == -1)
            return FALSE;
        // The index comparison keeps a page that is activated again from being hidden, as happens
        // when Apply returns to the page already shown.
        if (sheet.m_activePage >= 0 && sheet.m_activePage != index)
            if (CPropertyPage* old = sheet.m_pages[static_cast<std::size_t>(sheet.m_activePage)];
                old->m_hWnd)
                ::ShowWindow(old->m_hWnd, SW_HIDE);
        sheet.m_activePage = index;
        ::ShowWindow(page->m_hWnd, SW_SHOW);
        // Pages learn each time they become the current tab, as the platform's do.
        ::SendMessage(page->m_hWnd, WM_CHILDACTIVATE, 0, 0);
        // The change may have come from a message or from Apply and not from a click, so the tab's
        // selection has to be brought into line. A wizard has no tab control and skips this.
        if (HWND tab = ::GetDlgItem(sheet.m_hWnd, AFX_IDC_TAB_CONTROL))
            ::SendMessage(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
        // A wizard without its own caption takes the title of each page as it is shown.
        if (Wizard(sheet) && sheet.m_caption.empty())
            ::SetWindowText(sheet.m_hWnd, CaptionOf(*page).c_str());
        // Focus goes to the first child that is a tab stop, enabled and visible. This has to
        // follow ShowWindow, because children of a hidden page do not count as visible.
        if (HWND first = ::GetWindow(page->m_hWnd, GW_CHILD)) {
            for (HWND child = first; child; child = ::GetWindow(child, GW_HWNDNEXT)) {
                if ((::GetWindowLongPtr(child, GWL_STYLE) & WS_TABSTOP) &&
                    ::IsWindowEnabled(child) && ::IsWindowVisible(child)) {
                    ::SetFocus(child);
                    break;
                }
            }
        }
        return TRUE;
    }

    // Apply is enabled while at least one page is modified. The button is absent in wizards and
    // under PSH_NOAPPLYNOW, in which case nothing happens.
    static void ShowApply(CPropertySheet& sheet) {
        bool changed = false;
        for (CPropertyPage* page : sheet.m_pages)
            changed = changed || page->m_bModified;
        if (HWND apply = Button(sheet, ID_APPLY_NOW))
            ::EnableWindow(apply, changed);
    }

    // Asks the active page to let go, which stores its control values, and then sends PSN_APPLY to
    // the created pages in order. Returns false at the first refusal; pages before it have already
    // applied their changes by then.
    static bool Apply(CPropertySheet& sheet) {
        if (!KillActive(sheet))
            return false;
        for (std::size_t i = 0; i < sheet.m_pages.size(); ++i) {
            CPropertyPage* page = sheet.m_pages[i];
            if (!page->m_hWnd)
                continue;
            LRESULT result = NotifyPage(sheet, page, PSN_APPLY);
            if (result == PSNRET_INVALID_NOCHANGEPAGE) {
                Activate(sheet, static_cast<int>(i));
                return false;
            }
            if (result == PSNRET_INVALID)
                return false;
        }
        // The marks are cleared only once no page has refused, so after a failed run the Apply
        // button stays enabled.
        for (CPropertyPage* page : sheet.m_pages)
            page->m_bModified = FALSE;
        ShowApply(sheet);
        return true;
    }

    // Finds the page a wizard step named by its template id. The -1 for an unknown id makes Move
    // stay where it is.
    static int IndexOfTemplate(CPropertySheet& sheet, LRESULT id) {
        for (std::size_t i = 0; i < sheet.m_pages.size(); ++i)
            if (ResourceIdOf(sheet.m_pages[i]->m_lpszTemplateName) == static_cast<int>(id))
                return static_cast<int>(i);
        return -1;
    }

    // Next or Back: the page says where to go (0 the neighbour, -1 stay, or a template id); a
    // page that refuses its activation is passed over in the same direction.
    static void Move(CPropertySheet& sheet, int direction) {
        if (sheet.m_activePage < 0)
            return;
        CPropertyPage* current = sheet.m_pages[static_cast<std::size_t>(sheet.m_activePage)];
        // The wizard notification goes out before PSN_KILLACTIVE, so OnWizardNext runs before
        // OnKillActive has copied the controls into the page's members.
        LRESULT target = NotifyPage(sheet, current, direction > 0 ? PSN_WIZNEXT : PSN_WIZBACK);
        if (target == -1)
            return;
        // From page 2, an answer of 0 to Next gives index 3, while a template id gives that page's
        // index wherever it stands in the list.
        int index = target ? IndexOfTemplate(sheet, target) : sheet.m_activePage + direction;
        // Checked before KillActive, so a move that leads nowhere does not make the page validate
        // its data.
        if (index < 0 || index >= static_cast<int>(sheet.m_pages.size()))
            return;
        if (!KillActive(sheet))
            return;
        // With four pages and page 1 active, Next tries page 2 and, if that refuses, page 3.
        // Running off either end leaves m_activePage as it was, because Activate changes it only
        // on success.
        while (index >= 0 && index < static_cast<int>(sheet.m_pages.size()) &&
               !Activate(sheet, index))
            index += direction;
    }

    // Next and Finish occupy the same place, so exactly one of them is shown.
    // PSWIZB_DISABLEDFINISH shows Finish greyed, and PSWIZB_FINISH shows it enabled.
    static void ShowWizardButtons(CPropertySheet& sheet) {
        DWORD flags = sheet.m_wizardButtons;
        if (HWND back = Button(sheet, ID_WIZBACK))
            ::EnableWindow(back, (flags & PSWIZB_BACK) != 0);
        HWND next = Button(sheet, ID_WIZNEXT);
        HWND finish = Button(sheet, ID_WIZFINISH);
        bool finishShown = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
        if (next) {
            ::ShowWindow(next, finishShown ? SW_HIDE : SW_SHOW);
            ::EnableWindow(next, (flags & PSWIZB_NEXT) != 0);
        }
        if (finish) {
            ::ShowWindow(finish, finishShown ? SW_SHOW : SW_HIDE);
            ::EnableWindow(finish, (flags & PSWIZB_FINISH) != 0);
        }
    }

    static LRESULT Command(CPropertySheet& sheet, int id) {
        switch (id) {
            case IDOK:
                // The sheet closes only if the pages accept; otherwise it stays open for
                // correction.
                if (Apply(sheet))
                    sheet.EndDialog(IDOK);
                return 0;
            case IDCANCEL: {
                // Only the active page can veto the cancel, by a nonzero answer. After that the
                // created pages are told to reset, and their answers are ignored.
                if (sheet.m_activePage >= 0 &&
                    NotifyPage(sheet, sheet.m_pages[static_cast<std::size_t>(sheet.m_activePage)],
                               PSN_QUERYCANCEL))
                    return 0;
                for (CPropertyPage* page : sheet.m_pages)
                    NotifyPage(sheet, page, PSN_RESET);
                sheet.EndDialog(IDCANCEL);
                return 0;
            }
            case ID_APPLY_NOW:
                Apply(sheet);
                return 0;
            case ID_WIZNEXT:
                Move(sheet, 1);
                return 0;
            case ID_WIZBACK:
                Move(sheet, -1);
                return 0;
            case ID_WIZFINISH:
                // Finish sends neither PSN_KILLACTIVE nor PSN_APPLY, so a page that needs its
                // control values here must fetch them in OnWizardFinish. A nonzero answer keeps
                // the wizard open.
                if (sheet.m_activePage >= 0 &&
                    NotifyPage(sheet, sheet.m_pages[static_cast<std::size_t>(sheet.m_activePage)],
                               PSN_WIZFINISH))
                    return 0;
                // DoModal reports a finished wizard as ID_WIZFINISH, not IDOK, so callers must
                // compare with that value.
                sheet.EndDialog(ID_WIZFINISH);
                return 0;
            case IDHELP:
                if (sheet.m_activePage >= 0)
                    NotifyPage(sheet, sheet.m_pages[static_cast<std::size_t>(sheet.m_activePage)],
                               PSN_HELP);
                return 0;
            default:
                return 0;
        }
    }

    static LRESULT SheetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        CPropertySheet* sheet = SheetOf(hwnd);
        if (!sheet)
            return DefWindowProc(hwnd, message, wParam, lParam);
        switch (message) {
            case WM_COMMAND:
                return Command(*sheet, LOWORD(wParam));
            case WM_NOTIFY: {
                auto* header = reinterpret_cast<NMHDR*>(lParam);
                // Notifications from children other than the tab control are dropped.
                if (!header || header->idFrom != static_cast<UINT_PTR>(AFX_IDC_TAB_CONTROL))
                    return 0;
                // The tab control reads TRUE as a veto, the reverse of what KillActive returns.
                if (header->code == TCN_SELCHANGING)
                    return KillActive(*sheet) ? FALSE : TRUE;
                // By now the tab control has already switched its selection. If the new page
                // refuses, the selection is put back to the page still shown.
                if (header->code == TCN_SELCHANGE) {
                    int wanted =
                        static_cast<int>(::SendMessage(header->hwndFrom, TCM_GETCURSEL, 0, 0));
                    int before = sheet->m_activePage;
                    if (!Activate(*sheet, wanted))
                        ::SendMessage(header->hwndFrom, TCM_SETCURSEL, static_cast<WPARAM>(before),
                                      0);
                }
                return 0;
            }
            case PSM_CHANGED:
            case PSM_UNCHANGED:
                // The page is identified by its window handle, as the sender passes no index.
                for (CPropertyPage* page : sheet->m_pages)
                    if (page->m_hWnd == reinterpret_cast<HWND>(wParam))
                        page->m_bModified = message == PSM_CHANGED;
                ShowApply(*sheet);
                return 0;
            case PSM_SETWIZBUTTONS:
                sheet->m_wizardButtons = static_cast<DWORD>(lParam);
                ShowWizardButtons(*sheet);
                return 0;
            case PSM_PRESSBUTTON: {
                // The order follows the PSBTN_ numbers, which are used directly as the index:
                // PSBTN_BACK is 0 and PSBTN_HELP is 6. Reordering the list would press the wrong
                // buttons.
                static constexpr int kIds[] = {ID_WIZBACK,   ID_WIZNEXT, ID_WIZFINISH, IDOK,
                                               ID_APPLY_NOW, IDCANCEL,   IDHELP};
                // Posted, not sent, so the button's work starts after the caller has returned.
                // Numbers outside the list are ignored, including negative ones, which become very
                // large as WPARAM.
                if (wParam < std::size(kIds))
                    ::PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(kIds[wParam]), 0),
                                  0);
                return 0;
            }
            case PSM_SETCURSEL:
                // The current page is asked first, and the result tells the caller whether the
                // requested page really became active.
                if (KillActive(*sheet))
                    return Activate(*sheet, static_cast<int>(wParam));
                return FALSE;
            case PSM_GETTABCONTROL:
                return reinterpret_cast<LRESULT>(::GetDlgItem(hwnd, AFX_IDC_TAB_CONTROL));
            case PSM_GETCURRENTPAGEHWND:
                return sheet->m_activePage >= 0
                           ? reinterpret_cast<LRESULT>(
                                 sheet->m_pages[static_cast<std::size_t>(sheet->m_activePage)]
                                     ->m_hWnd)
                           : 0;
            // Names the button that Enter should press. A wizard's answer follows its current
            // flags, because Next and Finish trade places.
            case DM_GETDEFID: {
                int id = IDOK;
                if (Wizard(*sheet))
                    id = (sheet->m_wizardButtons & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH))
                             ? ID_WIZFINISH
                             : ID_WIZNEXT;
                return MAKELRESULT(static_cast<WORD>(id), DC_HASDEFID);
            }
            // Closing by the title bar takes the Cancel path, so the active page can veto it as
            // well.
            case WM_CLOSE:
                return Command(*sheet, IDCANCEL);
            default:
                return DefWindowProc(hwnd, message, wParam, lParam);
        }
    }

    static HWND AddChild(HWND sheet, const char* className, const char* text, DWORD style, int id,
                         QRect rect, HFONT font) {
        CreateParams params;
        params.className = className;
        params.text = text;
        params.style = WS_CHILD | WS_VISIBLE | style;
        params.x = rect.x();
        params.y = rect.y();
        params.cx = rect.width();
        params.cy = rect.height();
        params.parent = sheet;
        params.id = id;
        HWND child = MakeWindow(params);
        ::SendMessage(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        return child;
    }

    // The sheet window: its font and the pages' size from the page templates, the tab control
    // or the wizard's line, and the buttons along the bottom.
    static HWND Build(CPropertySheet& sheet, HWND owner) {
        HFONT font = DefaultFont();
        int pageWidth = 0;
        int pageHeight = 0;
        // The sheet must fit its largest page, so width and height are maximised separately. A
        // page without a template ends the build before any window has been made.
        for (CPropertyPage* page : sheet.m_pages) {
            auto pageTemplate = TemplateOf(*page);
            if (!pageTemplate)
                return nullptr;
            HFONT pageFont = DefaultFont();
            if ((pageTemplate->style & DS_SETFONT) && pageTemplate->font)
                pageFont = SharedFont(pageTemplate->font->face, pageTemplate->font->pointSize,
                                      pageTemplate->font->weight, pageTemplate->font->italic);
            // The first page decides the font of the sheet itself, its tabs and its buttons.
            if (page == sheet.m_pages.front())
                font = pageFont;
            int unitX = 0;
            int unitY = 0;
            // Each page is measured in its own font. A page 200 units wide with base unit 6 needs
            // 300 pixels, while one of 180 units with base unit 8 needs 360 and sets the width.
            DialogBaseUnits(pageFont, unitX, unitY);
            pageWidth = std::max(pageWidth, MulDiv(pageTemplate->cx, unitX, 4));
            pageHeight = std::max(pageHeight, MulDiv(pageTemplate->cy, unitY, 8));
        }
        sheet.m_pageWidth = pageWidth;
        sheet.m_pageHeight = pageHeight;
        int unitX = 0;
        int unitY = 0;
        DialogBaseUnits(font, unitX, unitY);
        // Converts dialog units to pixels: horizontal units are quarters and vertical ones eighths
        // of the base unit. With a horizontal unit of 8, a button of 50 units is 100 pixels wide.
        auto px = [&](int units) { return MulDiv(units, unitX, 4); };
        auto py = [&](int units) { return MulDiv(units, unitY, 8); };

        CreateParams params;
        params.className = kSheetClass;
        params.text = sheet.m_caption;
        params.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        params.parent = owner;
        params.attach = &sheet;
        HWND hwnd = MakeWindow(params);
        WindowRecord* record = FindWindow(hwnd);
        record->data = std::make_unique<SheetData>();
        // From here on SheetProc can find the sheet. This comes before the children are made, so
        // that their messages are handled.
        record->DataAs<SheetData>()->sheet = &sheet;
        record->font = font;
        record->baseUnitX = unitX;
        record->baseUnitY = unitY;
        record->widget->setFont(QtFontOf(font));
        record->widget->setWindowTitle(ToQt(sheet.m_caption));

        bool wizard = Wizard(sheet);
        int bottom = 0;
        int contentWidth = 0;
        if (!wizard) {
            HWND tab = AddChild(hwnd, "SysTabControl32", "", WS_TABSTOP, AFX_IDC_TAB_CONTROL,
                                QRect(px(kMargin), py(kMargin), pageWidth, pageHeight), font);
            // Tabs are inserted in the order of m_pages, since Activate and TCN_SELCHANGE use one
            // index for both. The page count as position is past the end at each step, so the tab
            // is appended.
            for (CPropertyPage* page : sheet.m_pages) {
                std::string caption = CaptionOf(*page);
                TCITEM item{};
                item.mask = TCIF_TEXT;
                item.pszText = caption.data();
                ::SendMessage(tab, TCM_INSERTITEM, static_cast<WPARAM>(sheet.GetPageCount()),
                              reinterpret_cast<LPARAM>(&item));
            }
            // TRUE asks for the reverse calculation, from the wanted page area to the outer size
            // of the control. It follows the insertion of the tabs because their row takes part of
            // the height.
            RECT frame{0, 0, pageWidth, pageHeight};
            ::SendMessage(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&frame));
            int tabWidth = frame.right - frame.left;
            int tabHeight = frame.bottom - frame.top;
            ::MoveWindow(tab, px(kMargin), py(kMargin), tabWidth, tabHeight, FALSE);
            bottom = py(kMargin) + tabHeight;
            contentWidth = tabWidth;
        } else {
            // A wizard has no tab control; a thin etched line closes off the page area one margin
            // below it.
            bottom = py(kMargin) + pageHeight + py(kMargin);
            AddChild(hwnd, "STATIC", "", SS_ETCHEDHORZ, -1,
                     QRect(px(kMargin), bottom, pageWidth, 2), font);
            contentWidth = pageWidth;
        }

        struct ButtonSpec {
            int id;
            const char* text;
            bool shown;
        };
        std::vector<ButtonSpec> buttons;
        if (wizard) {
            buttons = {{ID_WIZBACK, "< &Back", true},
                       {ID_WIZNEXT, "&Next >", true},
                       {IDCANCEL, "Cancel", true},
                       {IDHELP, "&Help", (sheet.m_psh.dwFlags & PSH_HASHELP) != 0}};
        } else {
            buttons = {{IDOK, "OK", true},
                       {IDCANCEL, "Cancel", true},
                       {ID_APPLY_NOW, "&Apply", !(sheet.m_psh.dwFlags & PSH_NOAPPLYNOW)},
                       {IDHELP, "&Help", (sheet.m_psh.dwFlags & PSH_HASHELP) != 0}};
        }
        // Unwanted buttons go before the widths are summed, so the row has no gaps.
        std::erase_if(buttons, [](const ButtonSpec& spec) { return !spec.shown; });
        // The last button has no gap after it. Three buttons at a horizontal unit of 8 take 3 *
        // 108 - 8 = 316 pixels.
        int buttonsWidth =
            static_cast<int>(buttons.size()) * px(kButtonWidth + kButtonGap) - px(kButtonGap);
        int width = std::max(contentWidth, buttonsWidth) + 2 * px(kMargin);
        int y = bottom + py(kMargin);
        // Starting from the right edge aligns the row to the right, even when the content is wider
        // than the buttons.
        int x = width - px(kMargin) - buttonsWidth;
        for (const ButtonSpec& spec : buttons) {
            QRect place(x, y, px(kButtonWidth), py(kButtonHeight));
            bool isDefault = spec.id == IDOK || spec.id == ID_WIZNEXT;
            AddChild(hwnd, "BUTTON", spec.text,
                     WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), spec.id, place,
                     font);
            // Finish is laid exactly over Next, and x is not advanced for it. ShowWizardButtons
            // later picks the visible one.
            if (spec.id == ID_WIZNEXT)
                AddChild(hwnd, "BUTTON", "Finish", WS_TABSTOP | BS_PUSHBUTTON, ID_WIZFINISH, place,
                         font);
            x += px(kButtonWidth + kButtonGap);
        }
        int height = y + py(kButtonHeight) + py(kMargin);
        record = FindWindow(hwnd);
        record->widget->resize(width, height);
        LayoutFrame(*record);
        if (wizard)
            ShowWizardButtons(sheet);
        else
            ShowApply(sheet);
        return hwnd;
    }
};

namespace vl::mfc::detail {

namespace {

// Children are placed in the frame's client widget, inside its decorations. The record's data is
// left for Build to fill in.
void MakeSheetWidget(WindowRecord& record, QWidget* parent) {
    auto* frame = new FrameWidget(parent);
    record.widget = frame;
    record.client = frame->Client();
}

}  // namespace

void RegisterPropertySheetClass() {
    RegisterWindowClass(kSheetClass, &PropertySheetAccess::SheetProc, &MakeSheetWidget);
}

}  // namespace vl::mfc::detail

CPropertyPage::CPropertyPage() = default;

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) : CDialog(nIDTemplate) {
    // A template given by number also serves as the page's help id; the constructor taking a name
    // sets no help id.
    Construct(nIDTemplate, nIDCaption);
}

CPropertyPage::CPropertyPage(LPCSTR lpszTemplateName, UINT nIDCaption) : CDialog(lpszTemplateName) {
    m_nIDCaption = nIDCaption;
    m_caption = LoadedString(nIDCaption);
    m_psp.dwSize = sizeof(m_psp);
}

void CPropertyPage::Construct(UINT nIDTemplate, UINT nIDCaption) {
    m_nIDHelp = nIDTemplate;
    m_lpszTemplateName = MAKEINTRESOURCE(static_cast<WORD>(nIDTemplate));
    m_nIDCaption = nIDCaption;
    m_caption = LoadedString(nIDCaption);
    m_psp.dwSize = sizeof(m_psp);
}

// The flag is kept even without a window, but the sheet is told only once both windows exist.
// DoModal clears the flags, so marking a page before the sheet opens has no lasting effect.
void CPropertyPage::SetModified(BOOL bChanged) {
    m_bModified = bChanged;
    if (CPropertySheet* sheet = GetSheet(); sheet && sheet->m_hWnd)
        ::SendMessage(sheet->m_hWnd, bChanged ? PSM_CHANGED : PSM_UNCHANGED,
                      reinterpret_cast<WPARAM>(m_hWnd), 0);
}

// The sheet is found through the page's parent window, so the result is null until the page has
// been created.
CPropertySheet* CPropertyPage::GetSheet() const {
    if (!m_hWnd)
        return nullptr;
    return PropertySheetAccess::SheetOf(::GetParent(m_hWnd));
}

BOOL CPropertyPage::OnSetActive() {
    // The first activation follows the dialog's initialisation, which has already filled the
    // controls. Later visits refresh them from the members, which other pages may have changed.
    if (m_bFirstSetActive)
        m_bFirstSetActive = FALSE;
    else
        UpdateData(FALSE);
    return TRUE;
}

BOOL CPropertyPage::OnKillActive() {
    // Copies the controls into the members; FALSE from a failed validation keeps the user on this
    // page.
    return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply() {
    OnOK();
    return TRUE;
}

// Deliberately empty, like OnCancel: the dialog class's versions would end the dialog, but closing
// is the sheet's task.
void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

void CPropertyPage::OnReset() {
    OnCancel();
}

BOOL CPropertyPage::OnQueryCancel() {
    return TRUE;
}

// 0 moves to the neighbouring page, -1 stays, and any other value is the template id of the page
// to go to. OnWizardNext follows the same rule.
LRESULT CPropertyPage::OnWizardBack() {
    return 0;
}

LRESULT CPropertyPage::OnWizardNext() {
    return 0;
}

BOOL CPropertyPage::OnWizardFinish() {
    return TRUE;
}

// Translates between two conventions: the virtual methods return TRUE for consent, whereas most
// notifications want 0 for it. A FALSE from OnKillActive therefore becomes TRUE, the refusal. A
// return value of TRUE only says that the notification was handled.
BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    switch (header->code) {
        case PSN_SETACTIVE:
            *pResult = OnSetActive() ? 0 : -1;
            return TRUE;
        case PSN_KILLACTIVE:
            *pResult = OnKillActive() ? FALSE : TRUE;
            return TRUE;
        case PSN_APPLY:
            *pResult = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
            return TRUE;
        case PSN_RESET:
            // No result is written, since a reset cannot be refused.
            OnReset();
            return TRUE;
        case PSN_QUERYCANCEL:
            *pResult = OnQueryCancel() ? FALSE : TRUE;
            return TRUE;
        case PSN_WIZBACK:
            *pResult = OnWizardBack();
            return TRUE;
        case PSN_WIZNEXT:
            *pResult = OnWizardNext();
            return TRUE;
        case PSN_WIZFINISH:
            *pResult = OnWizardFinish() ? FALSE : TRUE;
            return TRUE;
        default:
            return CDialog::OnNotify(wParam, lParam, pResult);
    }
}

// Ending a page ends the whole sheet; a page outside a sheet ignores the call.
void CPropertyPage::EndDialog(int nResult) {
    if (CPropertySheet* sheet = GetSheet())
        sheet->EndDialog(nResult);
}

CPropertySheet::CPropertySheet() {
    m_psh.dwSize = sizeof(m_psh);
}

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_caption(LoadedString(nIDCaption)), m_pParentWnd(pParentWnd) {
    m_psh.dwSize = sizeof(m_psh);
    m_psh.nStartPage = iSelectPage;
}

CPropertySheet::CPropertySheet(LPCSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_caption(pszCaption ? pszCaption : ""), m_pParentWnd(pParentWnd) {
    m_psh.dwSize = sizeof(m_psh);
    m_psh.nStartPage = iSelectPage;
}

CPropertySheet::~CPropertySheet() = default;

// The sheet stores the bare pointer and never deletes it, so the page must outlive its use here.
// Tabs are created by Build, so pages belong in the list before DoModal.
void CPropertySheet::AddPage(CPropertyPage* pPage) {
    m_pages.push_back(pPage);
}

void CPropertySheet::RemovePage(CPropertyPage* pPage) {
    std::erase(m_pages, pPage);
}

int CPropertySheet::GetPageCount() const {
    return static_cast<int>(m_pages.size());
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const {
    return nPage >= 0 && nPage < GetPageCount() ? m_pages[static_cast<std::size_t>(nPage)]
                                                : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) const {
    auto found = std::find(m_pages.begin(), m_pages.end(), pPage);
    return found == m_pages.end() ? -1 : static_cast<int>(found - m_pages.begin());
}

CPropertyPage* CPropertySheet::GetActivePage() const {
    return GetPage(m_activePage);
}

int CPropertySheet::GetActiveIndex() const {
    return m_activePage;
}

BOOL CPropertySheet::SetActivePage(int nPage) {
    // Before the window exists the index is merely remembered as the start page and TRUE is
    // returned unchecked. OnInitDialog replaces an index out of range by 0.
    if (!m_hWnd) {
        m_psh.nStartPage = static_cast<UINT>(nPage);
        return TRUE;
    }
    return static_cast<BOOL>(SendMessage(PSM_SETCURSEL, static_cast<WPARAM>(nPage), 0));
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* pPage) {
    int index = GetPageIndex(pPage);
    return index >= 0 ? SetActivePage(index) : FALSE;
}

void CPropertySheet::SetTitle(LPCSTR lpszText, UINT) {
    m_caption = lpszText ? lpszText : "";
    if (m_hWnd)
        SetWindowText(m_caption.c_str());
}

CTabCtrl* CPropertySheet::GetTabControl() const {
    return static_cast<CTabCtrl*>(
        FromHandle(m_hWnd ? ::GetDlgItem(m_hWnd, AFX_IDC_TAB_CONTROL) : nullptr));
}

// Must be called before DoModal, since Build chooses between tabs and wizard buttons once.
void CPropertySheet::SetWizardMode() {
    m_psh.dwFlags |= PSH_WIZARD;
}

void CPropertySheet::SetWizardButtons(DWORD dwFlags) {
    // Stored even without a window, so that flags set beforehand are applied at the end of Build.
    m_wizardButtons = dwFlags;
    if (m_hWnd)
        SendMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(dwFlags));
}

void CPropertySheet::PressButton(int nButton) {
    SendMessage(PSM_PRESSBUTTON, static_cast<WPARAM>(nButton), 0);
}

void CPropertySheet::EndDialog(int nEndID) {
    ::EndDialog(m_hWnd, nEndID);
}

// Returns the id given to EndDialog, or -1 when there are no pages or a page's template cannot be
// found. The whole run takes place on the GUI thread.
INT_PTR CPropertySheet::DoModal() {
    return static_cast<INT_PTR>(OnGuiThread([&]() -> LRESULT {
        EnsureGui();
        if (m_pages.empty())
            return -1;
        CWnd* owner = GetSafeOwner(m_pParentWnd);
        HWND ownerWindow = owner ? owner->m_hWnd : nullptr;
        // Read before the sheet is built, because activating the first page moves the focus.
        HWND focusBefore = ::GetFocus();
        m_activePage = -1;
        // Left-over state is cleared, so the same sheet object can be run again.
        for (CPropertyPage* page : m_pages) {
            page->m_bFirstSetActive = TRUE;
            page->m_bModified = FALSE;
        }
        HWND sheet = PropertySheetAccess::Build(*this, ownerWindow);
        if (!sheet)
            return -1;
        if (WindowRecord* record = FindWindow(sheet)) {
            // Set before OnInitDialog, where page code runs and may already end the sheet; setting
            // these later would overwrite its result. The preset IDCANCEL stands until another
            // result is given.
            record->continueModal = true;
            record->modalResult = IDCANCEL;
        }
        OnInitDialog();
        CenterWindow();
        INT_PTR result =
            RunModalDialog(sheet, ownerWindow, focusBefore, [this] { DestroyWindow(); });
        m_activePage = -1;
        return static_cast<LRESULT>(result);
    }));
}

BOOL CPropertySheet::OnInitDialog() {
    int start = static_cast<int>(m_psh.nStartPage);
    if (start < 0 || start >= GetPageCount())
        start = 0;
    // Tries the start page and then those after it until one accepts. With start 2 of five pages
    // and page 2 refusing, page 3 is next; pages 0 and 1 are not tried.
    for (int index = start; index < GetPageCount(); ++index)
        if (PropertySheetAccess::Activate(*this, index))
            break;
    return TRUE;
}
