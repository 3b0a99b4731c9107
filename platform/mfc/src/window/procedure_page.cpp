// Pages of other modules' dialog procedures: the template found in the page's language, the
// window made as a child of the sheet, and the sheet's notifications taken by the object.
#include "mfc/procedure_page.h"

#include "dialog_window.h"
#include "win32/errors.h"
#include "win32/last_error.h"
#include "win32/resource.h"
#include "window_system.h"

#include <rc/resource_error.h>

#include <cstddef>
#include <span>

using namespace vl::mfc::detail;

// Hosts a dialog from another module, with that module's own dialog procedure, as a page of a
// property sheet. CreatePage finds the template, creates the window as a child of the sheet with
// FirstProc as its procedure, and FirstProc hands over to the real procedure at WM_INITDIALOG. The
// thread-local t_creating tells FirstProc which page is being made. Sheet notifications reach the
// object through OnNotify, while window messages go to the module's procedure.
IMPLEMENT_DYNAMIC(CProcedurePropertyPage, CPropertyPage)

namespace vl::mfc {

// Returns the parsed template, or an empty optional when the resource is missing, empty or
// malformed. In the last two cases the last error is set to ERROR_INVALID_DATA; a failed search
// leaves the error of FindResourceEx.
std::optional<vl::rc::DialogTemplate> FindDialogTemplateInLanguage(HINSTANCE module,
                                                                   LPCSTR templateName,
                                                                   WORD language) {
    HRSRC found = FindResourceEx(module, RT_DIALOG, templateName, language);
    // Falls back to the neutral language 0 only when the template exists in other languages. Any
    // other failure, or a search that was neutral already, ends here.
    if (!found && language != 0 && GetLastError() == ERROR_RESOURCE_LANG_NOT_FOUND)
        found = FindResourceEx(module, RT_DIALOG, templateName, 0);
    if (!found)
        return std::nullopt;
    const void* data = LockResource(LoadResource(module, found));
    DWORD size = SizeofResource(module, found);
    if (!data || !size) {
        SetLastError(ERROR_INVALID_DATA);
        return std::nullopt;
    }
    // The parser reports bad data by throwing; the exception stops here so that callers deal with
    // one kind of failure.
    try {
        return vl::rc::ParseDialogTemplate(
            std::span<const std::byte>(static_cast<const std::byte*>(data), size));
    } catch (const vl::rc::ResourceError&) {
        SetLastError(ERROR_INVALID_DATA);
        return std::nullopt;
    }
}

}  // namespace vl::mfc

namespace {

// The page whose window is being created on this thread, or null outside CreatePage. FirstProc
// needs it because the window is not yet tied to any object.
thread_local CProcedurePropertyPage* t_creating = nullptr;

}  // namespace

struct ProcedurePageAccess {
    // Stands in for the page's procedure until WM_INITDIALOG: the object knows its window by
    // then, so what the procedure calls back during its initialisation finds the page.
    static INT_PTR CALLBACK FirstProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        CProcedurePropertyPage* page = t_creating;
        if (!page)
            return FALSE;
        // Messages that arrive before WM_INITDIALOG are passed on while m_hWnd is still unset.
        if (message != WM_INITDIALOG)
            return page->m_dialogProc(hwnd, message, wParam, lParam);
        page->m_hWnd = hwnd;
        // Replacing the procedure before forwarding WM_INITDIALOG lets later messages, even ones
        // sent during that call, go straight to the module's procedure.
        SetWindowLongPtr(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(page->m_dialogProc));
        return page->m_dialogProc(hwnd, message, wParam, page->m_initParam);
    }
};

CProcedurePropertyPage::CProcedurePropertyPage(HINSTANCE module, LPCSTR templateName,
                                               DLGPROC dialogProc, LPARAM initParam, WORD language,
                                               std::string caption)
    : m_module(module),
      m_dialogProc(dialogProc),
      m_initParam(initParam),
      m_language(language),
      m_title(std::move(caption)) {
    // A template is named by number or by text. The number is kept as an id and the text is
    // copied, so the caller's string need not outlive the constructor.
    if (IS_INTRESOURCE(templateName))
        m_templateId = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(templateName));
    else if (templateName)
        m_templateText = templateName;
    // This pointer and pszTitle below can refer to the object's own strings, so those strings must
    // not change or move while the pointers are in use.
    m_lpszTemplateName = TemplateName();
    m_psp.dwSize = sizeof(m_psp);
    m_psp.pszTitle = m_title.c_str();
}

CProcedurePropertyPage::~CProcedurePropertyPage() = default;

LPCSTR CProcedurePropertyPage::TemplateName() const {
    return m_templateId ? MAKEINTRESOURCE(*m_templateId) : m_templateText.c_str();
}

std::optional<vl::rc::DialogTemplate> CProcedurePropertyPage::FindTemplate() const {
    return vl::mfc::FindDialogTemplateInLanguage(m_module, TemplateName(), m_language);
}

BOOL CProcedurePropertyPage::CreatePage(HWND sheet) {
    return static_cast<BOOL>(OnGuiThread([&]() -> LRESULT {
        auto pageTemplate = FindTemplate();
        if (!pageTemplate)
            return FALSE;
        DialogRequest request;
        request.dialogTemplate = &*pageTemplate;
        request.instance = m_module;
        request.parent = sheet;
        request.dialogProc = &ProcedurePageAccess::FirstProc;
        request.initParam = m_initParam;
        request.templateId = ResourceIdOf(TemplateName());
        request.asChild = true;
        // The previous value is saved because a page's initialisation may create another such
        // page. Both assignments sit inside the GUI-thread call, since the variable is per thread
        // and FirstProc must read it there.
        CProcedurePropertyPage* outer = t_creating;
        t_creating = this;
        HWND hwnd = CreateDialogFromTemplate(request);
        t_creating = outer;
        if (!hwnd) {
            // FirstProc may have stored the handle before creation failed, so it is cleared to
            // keep the page from looking created.
            m_hWnd = nullptr;
            return FALSE;
        }
        // The procedure's module may have attached an object of its own in WM_INITDIALOG; this
        // object then sits beside it and never takes the window's messages.
        m_hWnd = nullptr;
        if (!Attach(hwnd))
            m_hWnd = hwnd;
        return TRUE;
    }));
}

// Replaces the base class's data exchange: the controls belong to the module's procedure, so there
// are no members to update here or in OnKillActive.
BOOL CProcedurePropertyPage::OnSetActive() {
    return TRUE;
}

BOOL CProcedurePropertyPage::OnKillActive() {
    return TRUE;
}

BOOL CProcedurePropertyPage::OnApply() {
    return TRUE;
}

void CProcedurePropertyPage::OnHelp() {}

BOOL CProcedurePropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // Help is answered here because the base class has no case for PSN_HELP; the other
    // notifications take the usual route.
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->code == PSN_HELP) {
        OnHelp();
        return TRUE;
    }
    return CPropertyPage::OnNotify(wParam, lParam, pResult);
}
