// A directory object's property sheet: the standard pages, the extension's pages, and the host
// functions through which the extension's pages read and write the object's extension data.
#include "object_sheet.h"

#include "admin_resources.h"

#include <mfc/cstring.h>
#include <mfc/icons.h>
#include <mfc/message_box.h>
#include <mfc/window_api.h>
#include <win32/errors.h>
#include <win32/resource.h>
#include <world/text.h>

#include <algorithm>

namespace vl::admin {

namespace {

// Failures of the host functions beside the platform's codes.
constexpr DWORD kReadFailed = 30;   // the object could not be read
constexpr DWORD kWriteFailed = 29;  // the object could not be written

// The sheet now in DoModal, or null. The host functions are static and receive only a page's
// window handle, so this is their one way back to an object.
ObjectSheet* g_open = nullptr;

// The match is exact. A class outside this list gets the General page alone, and no extension is
// looked up for it.
bool IsRecipient(const std::string& objectClass) {
    for (const char* known : {"Mailbox", "Mailbox-Agent", "Remote-Address", "Distribution-List"})
        if (objectClass == known)
            return true;
    return false;
}

std::u16string Utf16(std::string_view text) {
    return vl::world::Utf8ToUtf16(text);
}

// An attribute that is absent or empty falls through to the next name and at last to the fallback,
// so the result is empty only when the fallback is.
std::string DisplayNameOf(const DirectoryObject& object, const std::string& fallback) {
    for (const char* name : {"Display Name", "Admin-Display-Name"})
        if (std::string text = object.Text(name); !text.empty())
            return text;
    return fallback;
}

// Lines "name: value" of the attributes named (all of them when none are).
std::string ValueLines(const DirectoryObject& object, std::initializer_list<const char*> names) {
    std::string text;
    // The lines follow the order of the object's attributes, not that of the names asked for, and
    // an attribute with several values gives one line per value.
    for (const auto& [attribute, values] : object.attributes) {
        bool wanted =
            names.size() == 0 || std::any_of(names.begin(), names.end(),
                                             [&](const char* name) { return attribute == name; });
        if (!wanted)
            continue;
        for (const std::string& value : values)
            text += attribute + ": " + value + "\r\n";
    }
    return text.empty() ? "(none)" : text;
}

// Gives the first section of that name, or end() when there is none. The iterator points into the
// caller's vector and dies with any change that reallocates it.
std::vector<Bytes>::iterator FindSection(std::vector<Bytes>& sections, std::u16string_view name) {
    return std::find_if(sections.begin(), sections.end(),
                        [&](const Bytes& section) { return SectionNameOf(section) == name; });
}

}  // namespace

// The object is held by reference and belongs to the ObjectSheet, which must outlive the page. A
// page whose dialog is first created after WriteSection has replaced the object therefore shows
// the newer values.
CStandardPage::CStandardPage(UINT number, const DirectoryObject& object, std::string homeServer)
    : CPropertyPage(number),
      m_number(number),
      m_object(object),
      m_homeServer(std::move(homeServer)) {}

BOOL CStandardPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    switch (m_number) {
        case IDD_PAGE_GENERAL:
            SetDlgItemText(IDC_GENERAL_NAME, LastNameOf(m_object.dn).c_str());
            SetDlgItemText(IDC_GENERAL_DISPLAY, DisplayNameOf(m_object, "").c_str());
            SetDlgItemText(IDC_GENERAL_CLASS, m_object.objectClass.c_str());
            SetDlgItemText(IDC_GENERAL_DN, m_object.dn.c_str());
            SetDlgItemText(IDC_GENERAL_SERVER, m_homeServer.c_str());
            break;
        case IDD_PAGE_PERMISSIONS:
            SetDlgItemText(IDC_PAGE_VALUES,
                           ValueLines(m_object, {"Obj-Users", "Assoc-NT-Account"}).c_str());
            break;
        case IDD_PAGE_EMAIL_ADDRESSES:
            SetDlgItemText(IDC_PAGE_VALUES, ValueLines(m_object, {"E-mail address"}).c_str());
            break;
        case IDD_PAGE_ADVANCED:
            SetDlgItemText(IDC_PAGE_VALUES, ValueLines(m_object, {}).c_str());
            break;
        default:
            SetDlgItemText(IDC_PAGE_VALUES, "(none)");
            break;
    }
    return TRUE;
}

CExtensionPage::CExtensionPage(const LoadedExtension& extension, const ADMIN_SheetInfo& info,
                               std::string caption)
    : CProcedurePropertyPage(info.hInstance, MAKEINTRESOURCE(static_cast<WORD>(info.uiDialogId)),
                             info.lpfnDlgProc, info.lParam, info.wLangId, std::move(caption)),
      m_extension(extension) {}

// The short circuit matters: when the extension does not confirm, pfnApply is never called. A
// false result from either one keeps the sheet open, so the user can correct the page.
BOOL CExtensionPage::OnApply() {
    const ADMIN_ExtensionFunction& table = *m_extension.table;
    return table.pfnConfirm(0, m_hWnd) && table.pfnApply(0, m_hWnd);
}

void CExtensionPage::OnHelp() {
    const ADMIN_ExtensionFunction& table = *m_extension.table;
    // The help entries of the table may be null, so both are tested before pfnHasHelp is asked
    // about this page.
    if (table.pfnHasHelp && table.pfnDoHelp && table.pfnHasHelp(0, m_hWnd))
        table.pfnDoHelp(0, m_hWnd);
}

ObjectSheet::ObjectSheet(const TreeItem& item, ExtensionLibraries& extensions, CWnd* parent,
                         LANGID language)
    : m_item(item), m_extensions(extensions), m_parent(parent), m_language(language) {}

// Run clears g_open itself. This covers a sheet destroyed before Run gets that far, so that no
// host function reaches a dead object.
ObjectSheet::~ObjectSheet() {
    if (g_open == this)
        g_open = nullptr;
}

const ADMIN_AdministratorFunction& ObjectSheet::HostFunctions() {
    // The table is filled by position, so the order must match the declaration of
    // ADMIN_AdministratorFunction. It is static, which keeps the returned reference valid for
    // extensions that hold on to it.
    static const ADMIN_AdministratorFunction functions{
        &HostSectionSize, &HostReadSection, &HostWriteSection, &HostUnused, &HostUnused,
        &HostChanged,     &HostIcon,        &HostTitle,        &HostUnused, &HostUnused,
        &HostUnused,      &HostUnused,      &HostUnused};
    return functions;
}

// Reads the object, collects the extension's pages, adds the standard pages and then the
// extension's, and runs the sheet modally. The page objects are members because the sheet is given
// plain pointers to them.
INT_PTR ObjectSheet::Run() {
    std::string error;
    // The server name is empty here because the home server is only learned from this read.
    // Section reads and writes later name m_homeServer.
    if (!ReadDirectoryObject("", m_item.dn, m_object, error)) {
        AfxMessageBox(error.c_str(), MB_OK | MB_ICONSTOP);
        return -1;
    }
    m_homeServer = LastNameOf(m_object.Text("Home-Server"));
    std::string caption = DisplayNameOf(m_object, m_item.name) + " Properties";
    m_sheet = std::make_unique<CPropertySheet>(caption.c_str(), m_parent);

    bool recipient = IsRecipient(m_object.objectClass);
    // The extension comes first although its pages are shown last: it has a say in which standard
    // pages appear, so it must be loaded before they are chosen.
    if (recipient)
        AddExtensionPages();
    std::vector<UINT> numbers{IDD_PAGE_GENERAL};
    if (recipient)
        numbers.insert(numbers.end(), {IDD_PAGE_PERMISSIONS, IDD_PAGE_DISTRIBUTION_LISTS,
                                       IDD_PAGE_EMAIL_ADDRESSES, IDD_PAGE_DELIVERY_RESTRICTIONS,
                                       IDD_PAGE_CUSTOM_ATTRIBUTES, IDD_PAGE_ADVANCED});
    for (UINT number : numbers) {
        // Without an extension every number in the list becomes a page. With one, a standard page
        // it declines is never created, and the tabs after it move up.
        if (m_extension && !m_extension->table->pfnShowStandardPage(number))
            continue;
        m_standardPages.push_back(std::make_unique<CStandardPage>(number, m_object, m_homeServer));
        m_sheet->AddPage(m_standardPages.back().get());
    }
    for (const auto& page : m_extensionPages)
        m_sheet->AddPage(page.get());
    // A non-empty page list implies that m_extension is set, since pages are only added after a
    // successful pfnLoadPages.
    if (!m_extensionPages.empty() && m_extension->table->pfnHasHelp)
        m_sheet->m_psh.dwFlags |= PSH_HASHELP;

    // This must precede DoModal, because pages call the host functions while their dialogs are
    // being created. Before this point, as during pfnLoadPages, those calls get
    // ERROR_INVALID_WINDOW_HANDLE.
    g_open = this;
    INT_PTR result = m_sheet->DoModal();
    g_open = nullptr;
    // Pairs with the successful pfnLoadPages, even when no page made it into the sheet. It waits
    // until DoModal has returned, as the pages run the extension's dialog procedures until then.
    if (m_pagesLoaded)
        m_extension->table->pfnFreePages(0);
    return result;
}

void ObjectSheet::AddExtensionPages() {
    std::string error;
    m_extension = m_extensions.ForObject(m_object, m_homeServer, error);
    // A null result with an empty error means there is nothing to report, and the sheet opens
    // quietly with its standard pages.
    if (!m_extension) {
        if (!error.empty())
            AfxMessageBox(error.c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::string siteDn = SiteDnOf(m_object.dn);
    // The UTF-16 strings are members because m_objectInfo stores bare pointers into them. Locals
    // would leave those pointers dangling once this method returns, while the extension's pages
    // are still in use.
    m_dn16 = Utf16(m_object.dn);
    m_siteDn16 = Utf16(siteDn);
    m_server16 = Utf16(m_homeServer);
    // Cuts the site's name at its second slash: in "/o=Acme/ou=East" the search from 1 finds
    // position 7, which leaves "/o=Acme", and LastNameOf takes the name from that.
    std::string organization = LastNameOf(siteDn.substr(0, siteDn.find('/', 1)));
    m_organization16 = Utf16(organization);
    m_objectInfo.ulObjectClass = 0;
    m_objectInfo.lpszObjectDN = m_dn16.c_str();
    m_objectInfo.lpszSiteDN = m_siteDn16.c_str();
    m_objectInfo.lpszServerName = m_server16.c_str();
    m_objectInfo.lcid = m_language;
    m_objectInfo.lpszOrganization = m_organization16.c_str();

    ADMIN_SheetInfo* records = nullptr;
    UINT count = 0;
    void* reserved = nullptr;
    if (!m_extension->table->pfnLoadPages(&m_objectInfo, 0, &records, &count, &reserved)) {
        AfxMessageBox(
            ("The administrator extension " + m_extension->path + " could not make its pages.")
                .c_str(),
            MB_OK | MB_ICONEXCLAMATION);
        // Dropping the extension makes Run show all the standard pages and, with m_pagesLoaded
        // still false, skip pfnFreePages.
        m_extension = nullptr;
        return;
    }
    m_pagesLoaded = true;
    for (UINT i = 0; records && i < count; ++i) {
        // The zeroed buffer gives an empty caption when the title string cannot be loaded. A
        // longer title is cut to 255 characters.
        char title[256] = {};
        LoadString(records[i].hInstance, records[i].uiTitleId, title, sizeof title);
        auto page = std::make_unique<CExtensionPage>(*m_extension, records[i], title);
        // A page without its template would keep the whole sheet from opening.
        if (!page->FindTemplate()) {
            AfxMessageBox(
                ("The administrator extension " + m_extension->path + " has no dialog template " +
                 std::to_string(records[i].uiDialogId) + " for its page.")
                    .c_str(),
                MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        m_extensionPages.push_back(std::move(page));
    }
}

// Only a window of one of the open sheet's extension pages is accepted. A standard page, a foreign
// window or a call with no sheet open gives null.
ObjectSheet* ObjectSheet::SheetOfPage(HWND page) {
    return g_open && g_open->PageOf(page) ? g_open : nullptr;
}

CExtensionPage* ObjectSheet::PageOf(HWND page) const {
    // A page whose dialog does not exist yet has a null m_hWnd, so without this test a null handle
    // would match it.
    if (!page)
        return nullptr;
    for (const auto& own : m_extensionPages)
        if (own->m_hWnd == page)
            return own.get();
    return nullptr;
}

// Reads the object anew on its home server and keeps it in m_read for the ReadSection that
// follows. An absent section is a success with size 0, which is how a page tells it from a
// failure.
DWORD ObjectSheet::SectionSize(HWND, LPCWSTR name, ULONG* size) {
    if (!name || !size)
        return ERROR_INVALID_PARAMETER;
    *size = 0;
    std::string error;
    m_readValid = ReadDirectoryObject(m_homeServer, m_object.dn, m_read, error);
    // A read that failed is no missing section: the page must not take defaults for it.
    if (!m_readValid)
        return kReadFailed;
    auto found = FindSection(m_read.extensionData, name);
    if (found != m_read.extensionData.end())
        *size = static_cast<ULONG>(found->size());
    return 0;
}

DWORD ObjectSheet::ReadSection(HWND page, LPCWSTR name, BYTE* data, ULONG size) {
    if (!name || (size && !data))
        return ERROR_INVALID_PARAMETER;
    // With no valid snapshot, after a write or when no size was asked for, SectionSize is called
    // just to take one. Otherwise the bytes come from the read that gave the size.
    if (!m_readValid) {
        ULONG ignored = 0;
        if (DWORD failure = SectionSize(page, name, &ignored))
            return failure;
    }
    auto found = FindSection(m_read.extensionData, name);
    // Reading zero bytes of an absent section succeeds, which agrees with the size 0 that
    // SectionSize reports for it.
    if (found == m_read.extensionData.end())
        return size == 0 ? 0 : ERROR_INVALID_PARAMETER;
    // Nothing is copied into a buffer that is too small. A larger one is accepted, and its tail is
    // left untouched.
    if (size < found->size())
        return ERROR_INSUFFICIENT_BUFFER;
    std::copy(found->begin(), found->end(), data);
    return 0;
}

// Replaces or appends one section in a fresh copy of the object and writes the whole list back.
// The caller's newSection flag is ignored.
DWORD ObjectSheet::WriteSection(HWND, const BYTE* packed, ULONG size, BOOL) {
    if (!packed || size == 0)
        return ERROR_INVALID_PARAMETER;
    Bytes section(packed, packed + size);
    std::u16string name = SectionNameOf(section);
    // The name is taken from the packed bytes themselves, and without one the section could not be
    // found again.
    if (name.empty())
        return ERROR_INVALID_PARAMETER;
    DirectoryObject current;
    std::string error;
    // The sections come from a new read rather than from m_object, so changes stored since the
    // sheet opened are carried along instead of being overwritten with old ones.
    if (!ReadDirectoryObject(m_homeServer, m_object.dn, current, error))
        return kReadFailed;
    // The section of that name is replaced wherever the page thinks it stands, so a page that
    // believes its section new never adds a second one.
    std::vector<Bytes> sections = current.extensionData;
    if (auto found = FindSection(sections, name); found != sections.end())
        *found = std::move(section);
    else
        sections.push_back(std::move(section));
    if (!WriteExtensionData(m_homeServer, current, sections, error))
        return kWriteFailed;
    current.extensionData = std::move(sections);
    // Reached only after a successful write, so a failure leaves m_object as it was. Clearing
    // m_readValid then forces the next ReadSection to fetch the object again instead of returning
    // bytes from before the write.
    m_object = std::move(current);
    m_readValid = false;
    return 0;
}

DWORD ObjectSheet::HostSectionSize(HWND page, LPCWSTR name, ULONG* size) {
    ObjectSheet* sheet = SheetOfPage(page);
    return sheet ? sheet->SectionSize(page, name, size) : ERROR_INVALID_WINDOW_HANDLE;
}

DWORD ObjectSheet::HostReadSection(HWND page, LPCWSTR name, BYTE* data, ULONG size) {
    ObjectSheet* sheet = SheetOfPage(page);
    return sheet ? sheet->ReadSection(page, name, data, size) : ERROR_INVALID_WINDOW_HANDLE;
}

DWORD ObjectSheet::HostWriteSection(HWND page, const BYTE* packed, ULONG size, BOOL newSection) {
    ObjectSheet* sheet = SheetOfPage(page);
    return sheet ? sheet->WriteSection(page, packed, size, newSection)
                 : ERROR_INVALID_WINDOW_HANDLE;
}

DWORD ObjectSheet::HostChanged(HWND page) {
    ObjectSheet* sheet = SheetOfPage(page);
    if (!sheet)
        return ERROR_INVALID_WINDOW_HANDLE;
    // PageOf cannot give null here, because SheetOfPage has just found the same handle through it.
    // SetModified enables the sheet's Apply button.
    sheet->PageOf(page)->SetModified(TRUE);
    return 0;
}

DWORD ObjectSheet::HostIcon(HWND page, int control) {
    if (!SheetOfPage(page))
        return ERROR_INVALID_WINDOW_HANDLE;
    HWND item = GetDlgItem(page, control);
    if (!item)
        return ERROR_CONTROL_ID_NOT_FOUND;
    // The icon is the system's stock application icon, whatever the object's class. It is a shared
    // resource, so nobody has to destroy it.
    SendMessage(item, STM_SETICON, reinterpret_cast<WPARAM>(LoadIcon(nullptr, IDI_APPLICATION)), 0);
    return 0;
}

DWORD ObjectSheet::HostTitle(HWND page, int control) {
    ObjectSheet* sheet = SheetOfPage(page);
    if (!sheet)
        return ERROR_INVALID_WINDOW_HANDLE;
    if (!GetDlgItem(page, control))
        return ERROR_CONTROL_ID_NOT_FOUND;
    // Uses the same name and fallback as the sheet's caption, so page and caption agree, apart
    // from the " Properties" at the caption's end.
    SetDlgItemText(page, control, DisplayNameOf(sheet->m_object, sheet->m_item.name).c_str());
    return 0;
}

// Fills the table entries this host does not offer, so that an extension calling one gets an error
// code instead of jumping through a null pointer.
DWORD ObjectSheet::HostUnused() {
    return ERROR_INVALID_FUNCTION;
}

}  // namespace vl::admin
