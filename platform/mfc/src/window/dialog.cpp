// The class library's dialog: its template, modal and modeless creation, OK and Cancel.
#include "mfc/dialog.h"

#include "dialog_window.h"
#include "mfc/win_app.h"
#include "win32/resource.h"
#include "window_system.h"

using namespace vl::mfc::detail;

// Creates dialogs from a named resource or a template held in memory, runs them modally or leaves
// them open, and ends them on OK or Cancel. The template and parent are stored in the object
// first; CreateFromTemplate or DoModal then makes a DialogRequest from them on the user-interface
// thread. AfxDlgProc answers WM_INITDIALOG with OnInitDialog, which fills the controls through
// UpdateData(FALSE). OnOK reads them back through UpdateData(TRUE) and ends the dialog only if
// that succeeds.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate),
      m_lpszTemplateName(MAKEINTRESOURCE(static_cast<WORD>(nIDTemplate))),
      m_pParentWnd(pParentWnd) {}

CDialog::CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd)
    : m_pParentWnd(pParentWnd), m_templateName(lpszTemplateName ? lpszTemplateName : "") {
    // Points into the object's own copy, so the caller's string need not outlive the call.
    m_lpszTemplateName = m_templateName.c_str();
}

CDialog::~CDialog() = default;

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    m_nIDHelp = nIDTemplate;
    // The number is carried in the pointer itself, cut to 16 bits.
    m_lpszTemplateName = MAKEINTRESOURCE(static_cast<WORD>(nIDTemplate));
    m_pParentWnd = pParentWnd;
    return CreateFromTemplate(pParentWnd);
}

BOOL CDialog::Create(LPCSTR lpszTemplateName, CWnd* pParentWnd) {
    m_templateName = lpszTemplateName ? lpszTemplateName : "";
    m_lpszTemplateName = m_templateName.c_str();
    m_pParentWnd = pParentWnd;
    return CreateFromTemplate(pParentWnd);
}

void CDialog::InitModalIndirect(const vl::rc::DialogTemplate& dialogTemplate, CWnd* pParentWnd) {
    // Only stores a copy of the template; the window is made later by DoModal.
    m_indirect = dialogTemplate;
    m_pParentWnd = pParentWnd;
}

BOOL CDialog::CreateIndirect(const vl::rc::DialogTemplate& dialogTemplate, CWnd* pParentWnd) {
    m_indirect = dialogTemplate;
    m_pParentWnd = pParentWnd;
    return CreateFromTemplate(pParentWnd);
}

namespace {

std::optional<vl::rc::DialogTemplate> TemplateOf(
    const std::optional<vl::rc::DialogTemplate>& indirect, LPCSTR name) {
    // A template in memory wins over a name or id.
    if (indirect)
        return indirect;
    return vl::win32::FindDialogTemplate(AfxGetResourceHandle(), name);
}

DialogRequest RequestFor(const vl::rc::DialogTemplate& dialogTemplate, CDialog* dialog, LPCSTR name,
                         bool indirect, HWND parent) {
    DialogRequest request;
    // The request holds a pointer and no copy, so the template must live until the dialog has been
    // created. Both callers keep it in a local for that long.
    request.dialogTemplate = &dialogTemplate;
    request.instance = AfxGetResourceHandle();
    request.parent = parent;
    request.dialogProc = &AfxDlgProc;
    request.attach = dialog;
    if (!indirect)
        request.templateId = ResourceIdOf(name);
    return request;
}

}  // namespace

BOOL CDialog::CreateFromTemplate(CWnd* pParentWnd, bool asChild) {
    return static_cast<BOOL>(OnGuiThread([&]() -> LRESULT {
        auto dialogTemplate = TemplateOf(m_indirect, m_lpszTemplateName);
        if (!dialogTemplate)
            return FALSE;
        DialogRequest request =
            RequestFor(*dialogTemplate, this, m_lpszTemplateName, m_indirect.has_value(),
                       pParentWnd ? pParentWnd->m_hWnd : nullptr);
        request.asChild = asChild;
        return CreateDialogFromTemplate(request) != nullptr;
    }));
}

INT_PTR CDialog::DoModal() {
    return static_cast<INT_PTR>(OnGuiThread([&]() -> LRESULT {
        auto dialogTemplate = TemplateOf(m_indirect, m_lpszTemplateName);
        // A missing template and a failed creation both give -1.
        if (!dialogTemplate)
            return -1;
        CWnd* owner = GetSafeOwner(m_pParentWnd);
        HWND ownerWindow = owner ? owner->m_hWnd : nullptr;
        // Read before the dialog exists, because creating it may move the focus.
        HWND focusBefore = ::GetFocus();
        DialogRequest request = RequestFor(*dialogTemplate, this, m_lpszTemplateName,
                                           m_indirect.has_value(), ownerWindow);
        request.modal = true;
        HWND dialog = CreateDialogFromTemplate(request);
        if (!dialog)
            return -1;
        return static_cast<LRESULT>(
            RunModalDialog(dialog, ownerWindow, focusBefore, [this] { DestroyWindow(); }));
    }));
}

BOOL CDialog::OnInitDialog() {
    // If the controls cannot be filled, the dialog ends with -1 instead of showing incomplete
    // data.
    if (!UpdateData(FALSE)) {
        EndDialog(-1);
        return FALSE;
    }
    return TRUE;
}

void CDialog::OnOK() {
    // A failed check leaves the dialog open for the user to correct the input.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int nResult) {
    ::EndDialog(m_hWnd, nResult);
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
    if (!pWndCtrl)
        return;
    pWndCtrl->SetFocus();
    char className[16];
    // Only an edit control gets its text selected; the name is compared exactly.
    if (::GetClassName(pWndCtrl->m_hWnd, className, sizeof(className)) &&
        std::string_view(className) == "EDIT")
        pWndCtrl->SendMessage(EM_SETSEL, 0, -1);
}

namespace {

// The next (or previous) control that takes the focus with Tab, after the one that has it.
HWND NextTabStop(HWND dialog, bool forward) {
    std::vector<HWND> stops;
    // The stops are gathered in sibling order, which is therefore the Tab order.
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if ((::GetWindowLongPtr(child, GWL_STYLE) & WS_TABSTOP) && ::IsWindowVisible(child) &&
            ::IsWindowEnabled(child))
            stops.push_back(child);
    if (stops.empty())
        return nullptr;
    HWND focus = ::GetFocus();
    // The focus may be deeper, as in the edit part of a combo box, so the search climbs to the
    // dialog's direct child.
    while (focus && ::GetParent(focus) != dialog)
        focus = ::GetParent(focus);
    auto at = std::find(stops.begin(), stops.end(), focus);
    // Without a known starting point, both directions begin at the first stop.
    if (at == stops.end())
        return stops.front();
    auto index = static_cast<std::size_t>(at - stops.begin());
    // Wraps at both ends. With three stops, going back from index 0 gives (0 + 3 - 1) % 3 = 2;
    // adding the size first keeps the unsigned value from going below zero.
    std::size_t next =
        forward ? (index + 1) % stops.size() : (index + stops.size() - 1) % stops.size();
    return stops[next];
}

}  // namespace

void CDialog::NextDlgCtrl() const {
    if (HWND next = NextTabStop(m_hWnd, true))
        ::SetFocus(next);
}

void CDialog::PrevDlgCtrl() const {
    if (HWND previous = NextTabStop(m_hWnd, false))
        ::SetFocus(previous);
}

void CDialog::SetDefID(UINT nID) {
    SendMessage(DM_SETDEFID, nID, 0);
}

DWORD CDialog::GetDefID() const {
    // In the Win32 answer the low word is the button's id, and the high word is DC_HASDEFID if
    // there is a default button.
    return static_cast<DWORD>(SendMessage(DM_GETDEFID, 0, 0));
}

void CDialog::MapDialogRect(LPRECT lpRect) const {
    ::MapDialogRect(m_hWnd, lpRect);
}

INT_PTR AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM) {
    // FALSE leaves the message to the standard dialog handling.
    if (message != WM_INITDIALOG)
        return FALSE;
    auto* dialog = DYNAMIC_DOWNCAST(CDialog, CWnd::FromHandlePermanent(hWnd));
    // A window without a CDialog object answers TRUE, which lets the system set the first focus.
    return dialog ? dialog->OnInitDialog() : TRUE;
}
