// The page base: the section's round trip through the administrator program's host functions.
#include "page_admin_ext.h"

#include "admin_state.h"

#include <edk/packed_section.h>
#include <edk/wide_text.h>
#include <mapi/errors.h>
#include <mapi/memory.h>
#include <mfc/message_box.h>
#include <mfc/window_api.h>

#include <cstring>
#include <vector>

using vl::admin::HostFunctions;

BEGIN_MESSAGE_MAP(CPageAdminExt, CDialog)
ON_WM_CHILDACTIVATE()
END_MESSAGE_MAP()

CPageAdminExt::CPageAdminExt(UINT dialogId, UINT titleId, LPCSTR sectionName)
    : CDialog(dialogId), m_dialogId(dialogId), m_titleId(titleId) {
    if (sectionName && FAILED(vl::edk::ConvertToWide(sectionName, &m_sectionName)))
        m_sectionName = nullptr;
    // The position in this list is also the position of the page's record in the array that
    // AdminExtLoadPages hands out.
    vl::admin::PageList().push_back(this);
}

// Leaves the list first, so no lookup can return a page whose buffers are being freed.
// MAPIFreeBuffer accepts null, so a page that never loaded needs no tests here.
CPageAdminExt::~CPageAdminExt() {
    auto& pages = vl::admin::PageList();
    std::erase(pages, this);
    FreeValues();
    MAPIFreeBuffer(m_packed);
    MAPIFreeBuffer(m_sectionName);
}

// One call frees the array together with the strings that SetString linked to it through
// MAPIAllocateMore. Pointers obtained from GetString are invalid afterwards.
void CPageAdminExt::FreeValues() {
    MAPIFreeBuffer(m_values);
    m_values = nullptr;
    m_valueCount = 0;
}

// Runs for each opening of the page, while the page object itself lives on between sheets. A
// derived page calls this first and then looks at m_openLoad and ValueCount to decide what to
// show.
BOOL CPageAdminExt::OnInitDialog() {
    CDialog::OnInitDialog();
    if (CWnd* sheet = GetParent())
        sheet->GetWindowText(m_caption);
    if (const ADMIN_AdministratorFunction* host = HostFunctions()) {
        if (host->pfnSetIconControl)
            host->pfnSetIconControl(m_hWnd, 1000);
        if (host->pfnSetTitleControl)
            host->pfnSetTitleControl(m_hWnd, 1001);
    }
    // Must precede LoadData, which keeps the held values when the read fails or the object has no
    // section. Without the reset, the values of the object shown before could be saved into this
    // one.
    ResetSection();
    m_openLoad = LoadData();
    return TRUE;
}

void CPageAdminExt::ResetSection() {
    FreeValues();
    MAPIFreeBuffer(m_packed);
    m_packed = nullptr;
    m_packedSize = 0;
}

// Reads the section again each time the page is activated. OnDataReloaded is also called when the
// object has no section (S_FALSE), so an override has to check ValueCount.
void CPageAdminExt::OnChildActivate() {
    Default();
    const HRESULT result = LoadData();
    if (FAILED(result)) {
        // The values shown stay what the page holds, so Apply still writes them.
        ShowMessage(
            "The settings could not be read again from the directory. The page keeps "
            "the values it shows.",
            nullptr, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    OnDataReloaded();
}

BOOL CPageAdminExt::Apply() {
    return SUCCEEDED(SaveData());
}

BOOL CPageAdminExt::Confirm() {
    return TRUE;
}

void CPageAdminExt::OnDataReloaded() {}

BOOL CPageAdminExt::HasHelp() {
    ShowMessage("Help is not available for this property sheet.");
    return FALSE;
}

void CPageAdminExt::DoHelp() {
    ShowMessage("Help is not available for this property sheet.");
}

int CPageAdminExt::ShowMessage(LPCSTR text, LPCSTR caption, UINT type) {
    return ::MessageBox(m_hWnd, text, caption ? caption : m_caption.c_str(), type);
}

void CPageAdminExt::NotifyChanged() {
    if (const ADMIN_AdministratorFunction* host = HostFunctions())
        if (host->pfnInvalidateData)
            host->pfnInvalidateData(m_hWnd);
}

// Works in two calls to the host, first the size and then the bytes. The members change only after
// unpacking has succeeded, which is why each earlier failure frees just the local buffer and
// leaves the page as it was.
HRESULT CPageAdminExt::LoadData() {
    if (!m_sectionName)
        return S_OK;
    const ADMIN_AdministratorFunction* host = HostFunctions();
    if (!host || !host->pfnGetObjectDataSize || !host->pfnGetObjectData)
        return E_FAIL;
    ULONG size = 0;
    const DWORD sized = host->pfnGetObjectDataSize(m_hWnd, m_sectionName, &size);
    // The object holds no such section: what the page holds is kept, and the next save
    // appends a new section.
    if ((sized == 0 && size == 0) || sized == static_cast<DWORD>(MAPI_E_NOT_FOUND)) {
        MAPIFreeBuffer(m_packed);
        m_packed = nullptr;
        m_packedSize = 0;
        return S_FALSE;
    }
    if (sized != 0)
        return E_FAIL;
    LPBYTE buffer = nullptr;
    if (FAILED(MAPIAllocateBuffer(size, reinterpret_cast<LPVOID*>(&buffer))))
        return E_OUTOFMEMORY;
    if (host->pfnGetObjectData(m_hWnd, m_sectionName, buffer, size) != 0) {
        MAPIFreeBuffer(buffer);
        return E_FAIL;
    }
    ULONG count = 0;
    LPSPropValue values = nullptr;
    const HRESULT unpacked = vl::edk::UnpackSection(buffer, size, &count, &values);
    if (FAILED(unpacked)) {
        MAPIFreeBuffer(buffer);
        return unpacked;
    }
    // From here the page owns both forms: the packed bytes, whose presence tells SaveData that the
    // section exists, and the unpacked array that the getters and setters work on.
    FreeValues();
    MAPIFreeBuffer(m_packed);
    m_packed = buffer;
    m_packedSize = size;
    m_values = values;
    m_valueCount = count;
    return S_OK;
}

HRESULT CPageAdminExt::SaveData() {
    if (!m_sectionName)
        return S_OK;
    // A page without values is an error here, so an empty section is never written over a stored
    // one.
    if (m_valueCount == 0 || !m_values)
        return E_FAIL;
    const ADMIN_AdministratorFunction* host = HostFunctions();
    if (!host || !host->pfnSetObjectData)
        return E_FAIL;
    ULONG size = 0;
    LPBYTE packed = nullptr;
    const HRESULT result =
        vl::edk::PackSection(m_sectionName, m_valueCount, m_values, &size, &packed);
    if (FAILED(result))
        return result;
    // m_packed doubles as the mark that the object has this section. LoadData clears it when the
    // section is not found, and a successful save sets it, so the next save replaces instead of
    // appending.
    const BOOL newSection = m_packed == nullptr;
    // On failure m_packed is untouched, so a repeated save passes the same new-section flag.
    if (host->pfnSetObjectData(m_hWnd, packed, size, newSection) != 0) {
        MAPIFreeBuffer(packed);
        return E_FAIL;
    }
    MAPIFreeBuffer(m_packed);
    m_packed = packed;
    m_packedSize = size;
    return S_OK;
}

ULONG CPageAdminExt::TypeAt(ULONG index) const {
    return index < m_valueCount && m_values ? PROP_TYPE(m_values[index].ulPropTag) : 0;
}

LPCSTR CPageAdminExt::GetString(ULONG index) const {
    if (index >= m_valueCount || !m_values || PROP_TYPE(m_values[index].ulPropTag) != PT_STRING8)
        return nullptr;
    return m_values[index].Value.lpszA;
}

// A stored -1 looks the same as a missing value; TypeAt tells the two apart.
LONG CPageAdminExt::GetLong(ULONG index) const {
    if (index >= m_valueCount || !m_values || PROP_TYPE(m_values[index].ulPropTag) != PT_LONG)
        return -1;
    return m_values[index].Value.l;
}

BOOL CPageAdminExt::GetBool(ULONG index) const {
    if (index >= m_valueCount || !m_values || PROP_TYPE(m_values[index].ulPropTag) != PT_BOOLEAN)
        return 0;
    return m_values[index].Value.b;
}

// The common check of the setters: the position must exist and already have the wanted type, so a
// setter cannot change the layout of the record. value is assigned on success alone.
HRESULT CPageAdminExt::ValueFor(ULONG index, ULONG type, SPropValue*& value) {
    if (index >= m_valueCount)
        return E_INVALIDARG;
    if (!m_values || PROP_TYPE(m_values[index].ulPropTag) != type)
        return E_FAIL;
    value = &m_values[index];
    return S_OK;
}

HRESULT CPageAdminExt::SetString(ULONG index, LPCSTR text) {
    SPropValue* value = nullptr;
    if (HRESULT result = ValueFor(index, PT_STRING8, value); FAILED(result))
        return result;
    if (!text)
        return E_INVALIDARG;
    const std::size_t length = std::strlen(text);
    // The room is measured by the text it holds now, not by its first size. After "abcdef" is
    // replaced by "abc", setting "abcde" compares 3 with 5 and allocates again; the old room stays
    // linked until the array is freed.
    LPSTR room = value->Value.lpszA;
    // The old room is kept when the text fits; a longer one takes new room linked to the
    // array, freed with it.
    if (!room || std::strlen(room) < length) {
        if (SCODE sc = MAPIAllocateMore(static_cast<ULONG>(length + 1), m_values,
                                        reinterpret_cast<LPVOID*>(&room));
            FAILED(sc))
            return sc;
    }
    std::memcpy(room, text, length + 1);
    value->Value.lpszA = room;
    return S_OK;
}

HRESULT CPageAdminExt::SetLong(ULONG index, LONG number) {
    SPropValue* value = nullptr;
    if (HRESULT result = ValueFor(index, PT_LONG, value); FAILED(result))
        return result;
    value->Value.l = number;
    return S_OK;
}

// Any nonzero flag is stored as 1.
HRESULT CPageAdminExt::SetBool(ULONG index, BOOL flag) {
    SPropValue* value = nullptr;
    if (HRESULT result = ValueFor(index, PT_BOOLEAN, value); FAILED(result))
        return result;
    value->Value.b = static_cast<USHORT>(flag ? 1 : 0);
    return S_OK;
}

// Builds one block that holds the array and its strings, so a single MAPIFreeBuffer releases it.
// The caller's template is not changed and may be freed after the call.
HRESULT CPageAdminExt::CreateProps(ULONG count, const SPropValue* values) {
    if (count == 0 || !values)
        return E_INVALIDARG;
    if (!m_sectionName)
        return E_FAIL;
    std::vector<SPropValue> copy(values, values + count);
    // A bare type is completed to a full tag: 0x001E becomes 0x0001001E.
    for (SPropValue& value : copy)
        if (value.ulPropTag < 0x10000)
            value.ulPropTag = PROP_TAG(value.ulPropTag, 1);
    ULONG size = 0;
    if (SCODE sc = ScCountProps(static_cast<int>(count), copy.data(), &size); FAILED(sc))
        return sc;
    LPSPropValue array = nullptr;
    if (SCODE sc = MAPIAllocateBuffer(size, reinterpret_cast<LPVOID*>(&array)); FAILED(sc))
        return sc;
    std::memset(array, 0, size);
    if (SCODE sc = ScCopyProps(static_cast<int>(count), copy.data(), array, nullptr); FAILED(sc)) {
        MAPIFreeBuffer(array);
        return sc;
    }
    // The old values go only after the copy is complete, so a failure keeps them, and the template
    // may hold strings that point into them. m_packed is not touched: whether the next save is a
    // new section still depends on what was read.
    FreeValues();
    m_values = array;
    m_valueCount = count;
    NotifyChanged();
    return S_OK;
}
