// The property sheet of one directory object: its standard pages (General first) and, for an
// object with an administrator extension, the extension's pages with the host functions they
// call back. One sheet is open at a time; the host functions find it through its pages.
#pragma once

#include "directory_access.h"
#include "extension_libraries.h"

#include <admin/extension.h>
#include <mfc/procedure_page.h>

#include <memory>
#include <string>
#include <vector>

namespace vl::admin {

class ObjectSheet;

// A standard page: a template of this program whose id is the page's standard number.
class CStandardPage : public CPropertyPage {
public:
    CStandardPage(UINT number, const DirectoryObject& object, std::string homeServer);
    UINT Number() const { return m_number; }
    BOOL OnInitDialog() override;

private:
    UINT m_number;
    const DirectoryObject& m_object;
    std::string m_homeServer;
};

// A page of an extension: Apply asks the extension to confirm, then to apply.
class CExtensionPage : public CProcedurePropertyPage {
public:
    CExtensionPage(const LoadedExtension& extension, const ADMIN_SheetInfo& info,
                   std::string caption);
    BOOL OnApply() override;
    void OnHelp() override;

private:
    const LoadedExtension& m_extension;
};

class ObjectSheet {
public:
    ObjectSheet(const TreeItem& item, ExtensionLibraries& extensions, CWnd* parent,
                LANGID language);
    ~ObjectSheet();

    // Reads the object, makes the pages, runs the sheet; IDOK, IDCANCEL, or -1 when the
    // object cannot be read (reported).
    INT_PTR Run();

    // The host functions, for the pages of the open sheet.
    static const ADMIN_AdministratorFunction& HostFunctions();

private:
    static ObjectSheet* SheetOfPage(HWND page);
    CExtensionPage* PageOf(HWND page) const;
    DWORD SectionSize(HWND page, LPCWSTR name, ULONG* size);
    DWORD ReadSection(HWND page, LPCWSTR name, BYTE* data, ULONG size);
    DWORD WriteSection(HWND page, const BYTE* packed, ULONG size, BOOL newSection);
    static DWORD HostSectionSize(HWND page, LPCWSTR name, ULONG* size);
    static DWORD HostReadSection(HWND page, LPCWSTR name, BYTE* data, ULONG size);
    static DWORD HostWriteSection(HWND page, const BYTE* packed, ULONG size, BOOL newSection);
    static DWORD HostChanged(HWND page);
    static DWORD HostIcon(HWND page, int control);
    static DWORD HostTitle(HWND page, int control);
    static DWORD HostUnused();

    void AddExtensionPages();

    TreeItem m_item;
    ExtensionLibraries& m_extensions;
    CWnd* m_parent;
    LANGID m_language;
    DirectoryObject m_object;
    std::string m_homeServer;
    // The object as the last section size read it, so that the read that follows gives the
    // same bytes.
    DirectoryObject m_read;
    bool m_readValid = false;
    std::unique_ptr<CPropertySheet> m_sheet;
    std::vector<std::unique_ptr<CStandardPage>> m_standardPages;
    std::vector<std::unique_ptr<CExtensionPage>> m_extensionPages;
    const LoadedExtension* m_extension = nullptr;
    bool m_pagesLoaded = false;
    std::u16string m_dn16, m_siteDn16, m_server16, m_organization16;
    ADMIN_ObjectInfo m_objectInfo{};
};

}  // namespace vl::admin
