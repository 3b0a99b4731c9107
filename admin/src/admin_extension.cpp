// The library's frame: its application object, its one page, ADMIN_Initialize and the table of
// entries the administrator program calls, and the dialog procedure of the pages.
#include "admin_state.h"
#include "page_admin_ext.h"
#include "page_options.h"
#include "sheet_language.h"

#include <admin/extension.h>
#include <mfc/dialog.h>
#include <mfc/module_state.h>
#include <mfc/win_app.h>
#include <mfc/window_api.h>

#include <algorithm>
#include <memory>
#include <new>

namespace {

using namespace vl::admin;

// Both ExitInstance and the destructor release the sheet object, since either may be the last to
// run; the pointer is set to null after the delete, so the second call finds nothing to do.
class CVLAdminApp : public CWinApp {
public:
    CVLAdminApp() : CWinApp("InitDLL.dll") {}
    BOOL InitInstance() override { return TRUE; }
    int ExitInstance() override {
        ReleaseSheetWindow();
        return CWinApp::ExitInstance();
    }
    ~CVLAdminApp() override { ReleaseSheetWindow(); }

private:
    // The object that stands for the program's sheet is the library's; the window is not.
    void ReleaseSheetWindow() {
        // Detach must come before the delete: the destructor of a CWnd that still holds a handle
        // destroys that window, and this one belongs to the administrator program.
        if (m_pMainWnd) {
            m_pMainWnd->Detach();
            delete m_pMainWnd;
            m_pMainWnd = nullptr;
        }
    }
};

CVLAdminApp theApp;
// Constructing the page enters it in PageList, which is how AdminExtLoadPages and AdminExtPageProc
// come to know it. A further page needs just another static object like this one.
CPageOptions thePageOptions;

// The records the last load-pages call handed out, until free-pages.
std::unique_ptr<ADMIN_SheetInfo[]> g_sheetInfo;

// Joins a dialog window made by the program to the library's page object. On WM_INITDIALOG the
// lParam is the page pointer that AdminExtLoadPages put in the page's record; once the window is
// subclassed, FindPageByWindow can find the page for the help, apply and confirm entries.
INT_PTR AdminExtPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (message == WM_INITDIALOG) {
        auto* page = reinterpret_cast<CPageAdminExt*>(lParam);
        auto& pages = PageList();
        // The pointer is looked up by value before anything is read through it, so an lParam that
        // is no registered page is refused without being dereferenced.
        if (std::find(pages.begin(), pages.end(), page) == pages.end())
            return FALSE;
        // A page shows on one sheet at a time.
        if (page->m_hWnd && page->m_hWnd != window && IsWindow(page->m_hWnd))
            return FALSE;
        // A handle left from a closed sheet has to be detached first, because SubclassWindow
        // expects an object that has no window. A page already joined to this window is left as it
        // is.
        if (page->m_hWnd != window) {
            if (page->m_hWnd)
                page->Detach();
            page->SubclassWindow(window);
        }
        CWinApp* app = AfxGetApp();
        HWND sheet = ::GetParent(window);
        if (app && sheet) {
            if (!app->m_pMainWnd)
                app->m_pMainWnd = new CWnd;
            // The sheet of an earlier opening is gone: the object stands for the new one.
            if (app->m_pMainWnd->m_hWnd && !IsWindow(app->m_pMainWnd->m_hWnd))
                app->m_pMainWnd->Detach();
            if (!app->m_pMainWnd->m_hWnd)
                app->m_pMainWnd->Attach(sheet);
        }
    }
    return AfxDlgProc(window, message, wParam, lParam);
}

BOOL AdminExtReturnTrue(ULONG_PTR) {
    return TRUE;
}

BOOL AdminExtReturnTrueInModule(ULONG_PTR) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return TRUE;
}

BOOL AdminExtLoadPages(const ADMIN_ObjectInfo* objectInfo, ULONG flags, ADMIN_SheetInfo** sheetInfo,
                       UINT* sheetCount, void** reserved) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!objectInfo || !sheetInfo || !sheetCount || !reserved)
        return FALSE;
    // Stored before any page opens, because the pages read the server name from ObjectInfo while
    // they initialize.
    StoreObjectInformation(*objectInfo, flags);
    HINSTANCE module = AfxGetInstanceHandle();
    const LANGID language = SelectSheetLanguage(module, objectInfo->lcid);
    SetPageLanguage(language);
    const auto& pages = PageList();
    std::unique_ptr<ADMIN_SheetInfo[]> records(new (std::nothrow) ADMIN_SheetInfo[pages.size()]);
    if (!records)
        return FALSE;
    // Each record carries its page's address as the parameter that comes back to AdminExtPageProc.
    // The page objects must therefore stay alive as long as the records are in use, which static
    // pages do.
    for (std::size_t i = 0; i < pages.size(); ++i)
        records[i] = {module,
                      pages[i]->DialogId(),
                      &AdminExtPageProc,
                      pages[i]->TitleId(),
                      reinterpret_cast<LPARAM>(pages[i]),
                      language};
    // Records of an earlier call that was never freed go now.
    g_sheetInfo = std::move(records);
    *sheetInfo = g_sheetInfo.get();
    *sheetCount = static_cast<UINT>(pages.size());
    *reserved = nullptr;
    return TRUE;
}

// Answers FALSE for the listed ids and TRUE for any other: 4008 gives FALSE, 4009 gives TRUE.
BOOL AdminExtShowStandardPage(UINT standardPage) {
    switch (standardPage) {
        case 4007:
        case 4008:
        case 4011:
        case 4014:
        case 4022:
        case 4040:
        case 4051:
        case 4090:
            return FALSE;
        default:
            return TRUE;
    }
}

int AdminExtReturnMinusOne() {
    return -1;
}

// The help, apply and confirm entries share this pattern: the window handle selects the page and
// the call is passed on to its virtual method. A window that belongs to no page gives FALSE, or no
// action in AdminExtDoHelp.
BOOL AdminExtHasHelp(ULONG_PTR, HWND window) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CPageAdminExt* page = FindPageByWindow(window);
    return page ? page->HasHelp() : FALSE;
}

void AdminExtDoHelp(ULONG_PTR, HWND window) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (CPageAdminExt* page = FindPageByWindow(window))
        page->DoHelp();
}

BOOL AdminExtApplyPage(ULONG_PTR, HWND window) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CPageAdminExt* page = FindPageByWindow(window);
    return page ? page->Apply() : FALSE;
}

BOOL AdminExtConfirmPage(ULONG_PTR, HWND window) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CPageAdminExt* page = FindPageByWindow(window);
    return page ? page->Confirm() : FALSE;
}

// After this the array given out by AdminExtLoadPages is gone. The pages themselves stay
// registered, so a later load builds new records from the same objects.
void AdminExtFreePages(ULONG_PTR) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    g_sheetInfo.reset();
}

// The entries are matched by position, so their order has to follow the members of
// ADMIN_ExtensionFunction.
const ADMIN_ExtensionFunction kAdminExtTable = {
    ADMIN_EXTENSION_VERSION, AdminExtReturnTrue,       AdminExtReturnTrueInModule,
    AdminExtLoadPages,       AdminExtShowStandardPage, AdminExtReturnMinusOne,
    AdminExtHasHelp,         AdminExtDoHelp,           AdminExtApplyPage,
    AdminExtConfirmPage,     AdminExtFreePages,
};

}  // namespace

// Nothing is stored unless all the pointers and the host's read function are present. The host's
// table is kept by address, not copied, so it must outlive every use the pages make of it.
extern "C" BOOL ADMIN_Initialize(const ADMIN_AdministratorConnection* lpConnection,
                                 const ADMIN_AdministratorFunction* lpHostFunctions,
                                 const ADMIN_ExtensionFunction** lppExtensionFunctions) {
    if (!lpConnection || !lpHostFunctions || !lppExtensionFunctions ||
        !lpHostFunctions->pfnGetObjectData)
        return FALSE;
    StoreAdminConnection(*lpConnection);
    StoreHostFunctions(lpHostFunctions);
    *lppExtensionFunctions = &kAdminExtTable;
    return TRUE;
}
