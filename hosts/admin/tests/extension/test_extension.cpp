// A small administrator extension for the program's tests: one page, made from its own
// template in the object's language, that shows and edits one string of the section
// "TESTDATA" through the host functions; it hides two standard pages. What it is asked and
// sees goes to the file VL_TEST_EXTENSION_LOG names; VL_TEST_EXTENSION_VERSION gives the
// version its table claims and VL_TEST_EXTENSION_DIALOG its page's template. Typing "refuse" makes
// the page refuse to be confirmed.
#include "test_extension_resources.h"

#include <admin/extension.h>
#include <com/ptr.h>
#include <mapi/address_book.h>
#include <mapi/property_tags.h>
#include <edk/packed_section.h>
#include <mapi/memory.h>
#include <mfc/window_api.h>
#include <win32/module.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char16_t kSection[] = u"TESTDATA";

// Kept from ADMIN_Initialize and used for every call to the host, so nothing on the page can work
// before that function has succeeded.
const ADMIN_AdministratorFunction* g_host = nullptr;
ADMIN_AdministratorConnection g_connection{};
HWND g_page = nullptr;
int g_activations = 0;
// Whether the object already has the section. A successful load or write sets it and WM_INITDIALOG
// clears it; Apply passes its opposite to the host as the last argument of pfnSetObjectData.
bool g_hadSection = false;
// True just while Reload fills the edit control, so that PageProc can tell its own EN_CHANGE from
// typing.
bool g_loading = false;
// The array LoadPages hands to the host. It stays owned here and must live until the host calls
// FreePages.
ADMIN_SheetInfo* g_records = nullptr;

// The file is opened for appending and closed again for each line, so the lines logged so far can
// be read while the program still runs. Without the variable nothing is written.
void Log(const std::string& line) {
    if (const char* file = std::getenv("VL_TEST_EXTENSION_LOG"))
        if (FILE* out = std::fopen(file, "a")) {
            std::fprintf(out, "%s\n", line.c_str());
            std::fclose(out);
        }
}

// Keeps the low byte of each UTF-16 unit, which is exact for ASCII names. A null pointer gives an
// empty string.
std::string Narrow(LPCWSTR text) {
    std::string out;
    for (; text && *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

// The section's string through the host: "missing", "failed <code>" or the value.
std::string LoadValue(HWND page, std::string& value) {
    // The host is asked twice: first for the size, then for the bytes into a buffer of that size.
    // A size of 0 without a failure means that the object has no such section.
    ULONG size = 0;
    if (DWORD failure = g_host->pfnGetObjectDataSize(page, kSection, &size))
        return "failed " + std::to_string(failure);
    if (size == 0)
        return "missing";
    std::string bytes(size, '\0');
    if (DWORD failure =
            g_host->pfnGetObjectData(page, kSection, reinterpret_cast<BYTE*>(bytes.data()), size))
        return "failed " + std::to_string(failure);
    ULONG count = 0;
    LPSPropValue values = nullptr;
    if (FAILED(vl::edk::UnpackSection(reinterpret_cast<const BYTE*>(bytes.data()), size, &count,
                                      &values)) ||
        count < 1)
        return "unreadable";
    // The text has to be copied before MAPIFreeBuffer releases the values it belongs to; a null
    // string counts as empty.
    value = values[0].Value.lpszA ? values[0].Value.lpszA : "";
    MAPIFreeBuffer(values);
    g_hadSection = true;
    return "loaded";
}

// Activation passes false for toControl, so text typed but not yet applied survives; the state
// line is renewed either way.
void Reload(HWND page, bool toControl) {
    std::string value;
    std::string state = LoadValue(page, value);
    Log("load " + state + (state == "loaded" ? " " + value : ""));
    if (toControl) {
        // The page's own filling is no change of the administrator's.
        g_loading = true;
        // The edit control sends EN_CHANGE before this call returns, so raising the flag around
        // the call is enough.
        SetDlgItemText(page, IDC_TEST_VALUE, value.c_str());
        g_loading = false;
    }
    std::string text = state + ", activations " + std::to_string(g_activations);
    SetDlgItemText(page, IDC_TEST_STATE, text.c_str());
}

// One recipient picked in the address book of the host's session.
void Pick(HWND page) {
    vl::com::Ptr<IAddrBook> book;
    if (!g_connection.lpMapiSession ||
        FAILED(g_connection.lpMapiSession->OpenAddressBook(0, nullptr, AB_NO_DIALOG, book.Out()))) {
        Log("pick no address book");
        return;
    }
    // Address takes the parent window by pointer and as an integer, hence the local copy.
    auto window = reinterpret_cast<ULONG_PTR>(page);
    ADRPARM parameters{};
    parameters.ulFlags = DIALOG_MODAL | ADDRESS_ONE | AB_SELECTONLY | AB_RESOLVE;
    parameters.lpszCaption = const_cast<LPSTR>("Pick a Recipient");
    LPADRLIST list = nullptr;
    HRESULT result = book->Address(&window, &parameters, &list);
    std::string name;
    // Runs only for a successful call that returned at least one entry, and reads the first entry
    // alone, as ADDRESS_ONE allows one recipient.
    for (ULONG i = 0; SUCCEEDED(result) && list && list->cEntries && i < list->aEntries[0].cValues;
         ++i)
        if (list->aEntries[0].rgPropVals[i].ulPropTag == PR_DISPLAY_NAME)
            name = list->aEntries[0].rgPropVals[i].Value.lpszA;
    // Frees the list with the properties of its entries, so the name is copied out above first.
    FreePadrlist(list);
    Log(SUCCEEDED(result) ? "picked " + name : "pick failed");
}

// Handles three messages: the first fill, a renewed activation, and the controls' notifications. A
// change typed by the user only marks the data as changed; the write happens in Apply.
INT_PTR CALLBACK PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            g_page = hwnd;
            g_activations = 0;
            g_hadSection = false;
            // LoadPages puts 77 into the page record's lParam, so the log shows what the host
            // passed on to the dialog.
            Log("init " + std::to_string(lParam));
            g_host->pfnSetIconControl(hwnd, IDC_TEST_ICON);
            g_host->pfnSetTitleControl(hwnd, IDC_TEST_TITLE);
            Reload(hwnd, true);
            return TRUE;
        case WM_CHILDACTIVATE:
            ++g_activations;
            Log("activate " + std::to_string(g_activations));
            Reload(hwnd, false);
            return FALSE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_TEST_PICK && HIWORD(wParam) == BN_CLICKED)
                Pick(hwnd);
            if (LOWORD(wParam) == IDC_TEST_VALUE && HIWORD(wParam) == EN_CHANGE && !g_loading)
                g_host->pfnInvalidateData(hwnd);
            return FALSE;
        default:
            return FALSE;
    }
}

// Reads at most 255 characters, as the buffer also holds the terminating null.
std::string ValueOf(HWND page) {
    char text[256] = {};
    GetDlgItemText(page, IDC_TEST_VALUE, text, sizeof text);
    return text;
}

BOOL ReturnTrue(ULONG_PTR) {
    return TRUE;
}

// Hands the host one page record and its count. All four pointers are checked before anything is
// allocated, so a refused call leaves nothing to free.
BOOL LoadPages(const ADMIN_ObjectInfo* info, ULONG, ADMIN_SheetInfo** records, UINT* count,
               void** reserved) {
    if (!info || !records || !count || !reserved)
        return FALSE;
    // The low ten bits of a locale are its primary language, and 7 is German. Austrian German,
    // 0x0C07, gives 7 and so 0x407; French, 0x040C, gives 0x0C and so falls to US English, 0x409.
    WORD language = (info->lcid & 0x3FF) == 7 ? 0x407 : 0x409;
    Log("pages " + Narrow(info->lpszObjectDN) + " server " + Narrow(info->lpszServerName) +
        " language " + std::to_string(language));
    // The braces zero the record, so fields not set below are null or 0.
    g_records = new ADMIN_SheetInfo[1]{};
    // The module is found from the address of a function in it, which gives this library and not
    // the program that loaded it; the dialog and title are resources of this library.
    g_records[0].hInstance = vl::win32::ModuleAt(reinterpret_cast<const void*>(&LoadPages));
    const char* dialog = std::getenv("VL_TEST_EXTENSION_DIALOG");
    g_records[0].uiDialogId = dialog ? static_cast<UINT>(std::atoi(dialog)) : IDD_TEST_PAGE;
    g_records[0].lpfnDlgProc = &PageProc;
    g_records[0].uiTitleId = IDS_TEST_TITLE;
    g_records[0].lParam = 77;
    g_records[0].wLangId = language;
    *records = g_records;
    *count = 1;
    *reserved = nullptr;
    return TRUE;
}

BOOL ShowStandardPage(UINT id) {
    return id != 4007 && id != 4040;
}

int ReturnMinusOne() {
    return -1;
}

// True only for the page initialised last; after FreePages no live page matches.
BOOL HasHelp(ULONG_PTR, HWND page) {
    return page == g_page;
}

void DoHelp(ULONG_PTR, HWND page) {
    Log("help");
    SetDlgItemText(page, IDC_TEST_HELP, "help shown");
}

// The comparison is exact: "refuse" stops the confirmation, while "Refuse" or "refuse " passes.
BOOL Confirm(ULONG_PTR, HWND page) {
    bool refused = ValueOf(page) == "refuse";
    Log(refused ? "confirm refused" : "confirm");
    return !refused;
}

// Packs the control's text as a section of one property and writes it through the host. The low
// half of the tag, 0x001E, is the type of 8-bit strings, which is why lpszA carries the value.
BOOL Apply(ULONG_PTR, HWND page) {
    std::string value = ValueOf(page);
    SPropValue prop{};
    prop.ulPropTag = 0x0001001E;
    prop.Value.lpszA = value.data();
    ULONG size = 0;
    LPBYTE packed = nullptr;
    if (FAILED(vl::edk::PackSection(kSection, 1, &prop, &size, &packed)))
        return FALSE;
    // The last argument is TRUE while the section is not known to exist. After the first success
    // g_hadSection is set, so a second Apply on the same page passes FALSE.
    DWORD result = g_host->pfnSetObjectData(page, packed, size, g_hadSection ? FALSE : TRUE);
    MAPIFreeBuffer(packed);
    Log("apply " + value + " " + std::to_string(result));
    if (result == 0)
        g_hadSection = true;
    return result == 0;
}

void FreePages(ULONG_PTR) {
    Log("free");
    delete[] g_records;
    g_records = nullptr;
    g_page = nullptr;
}

// The entries are matched by position, so their order must follow the structure's fields: Apply
// stands before Confirm. The table is not const because ADMIN_Initialize may replace its version.
ADMIN_ExtensionFunction g_table{ADMIN_EXTENSION_VERSION,
                                &ReturnTrue,
                                &ReturnTrue,
                                &LoadPages,
                                &ShowStandardPage,
                                &ReturnMinusOne,
                                &HasHelp,
                                &DoHelp,
                                &Apply,
                                &Confirm,
                                &FreePages};

}  // namespace

// The connection is copied, but of the host's functions only the pointer is kept, so that table
// must outlive the extension's use of it.
extern "C" BOOL ADMIN_Initialize(const ADMIN_AdministratorConnection* connection,
                                 const ADMIN_AdministratorFunction* host,
                                 const ADMIN_ExtensionFunction** table) {
    if (!connection || !host || !table || !host->pfnGetObjectData)
        return FALSE;
    g_connection = *connection;
    g_host = host;
    if (const char* version = std::getenv("VL_TEST_EXTENSION_VERSION"))
        g_table.ulVersion = static_cast<ULONG>(std::atoi(version));
    Log(std::string("initialize session ") + (connection->lpMapiSession ? "yes" : "no"));
    *table = &g_table;
    return TRUE;
}
