// The base of the extension's property pages: one named extension-data section of the object,
// read through the administrator program and kept as an array of property values that the
// page reads and sets by position, and written back packed.
#pragma once

#include <mapi/property_value.h>
#include <mfc/cstring.h>
#include <mfc/dialog.h>
#include <mfc/message_box.h>

class CPageAdminExt : public CDialog {
public:
    // sectionName null: a page without a section.
    CPageAdminExt(UINT dialogId, UINT titleId, LPCSTR sectionName);
    ~CPageAdminExt() override;
    CPageAdminExt(const CPageAdminExt&) = delete;
    CPageAdminExt& operator=(const CPageAdminExt&) = delete;

    virtual BOOL Apply();
    virtual BOOL Confirm();
    virtual void OnDataReloaded();
    virtual BOOL HasHelp();
    virtual void DoHelp();

    BOOL OnInitDialog() override;

    UINT DialogId() const { return m_dialogId; }
    UINT TitleId() const { return m_titleId; }
    ULONG ValueCount() const { return m_valueCount; }
    // The packed section last read or written; none before.
    const BYTE* PackedSection() const { return m_packed; }
    ULONG PackedSize() const { return m_packedSize; }

    // Values by position; the type is the low 16 bits of the tag. NULL, -1 and 0 when the
    // value is missing or of another type.
    LPCSTR GetString(ULONG index) const;
    // The type of the value; 0 beyond the values.
    ULONG TypeAt(ULONG index) const;
    LONG GetLong(ULONG index) const;
    BOOL GetBool(ULONG index) const;
    // E_INVALIDARG beyond the values or for no text, E_FAIL for another type.
    HRESULT SetString(ULONG index, LPCSTR text);
    HRESULT SetLong(ULONG index, LONG value);
    HRESULT SetBool(ULONG index, BOOL value);
    // Replaces the values by a copy of the template; a tag below 0x10000 gets identifier 1.
    HRESULT CreateProps(ULONG count, const SPropValue* values);

    int ShowMessage(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);
    void NotifyChanged();

    // Reads the section: S_OK with the values, E_FAIL when the program could not give it,
    // the unpacking's code for a damaged one. A failed read keeps the values held before.
    // A section the object does not hold reads as no values (S_FALSE).
    HRESULT LoadData();
    // Packs and writes the values; the new-section flag only when no section was read or
    // written before. A failed pack or write keeps the section held before.
    HRESULT SaveData();

protected:
    afx_msg void OnChildActivate();
    // Forgets the values and the section of the object shown before.
    void ResetSection();
    // The result of the load when the page was opened.
    HRESULT m_openLoad = S_OK;
    // The caption of the program's sheet, for message boxes.
    CString m_caption;

    DECLARE_MESSAGE_MAP()

private:
    void FreeValues();
    HRESULT ValueFor(ULONG index, ULONG type, SPropValue*& value);

    UINT m_dialogId;
    UINT m_titleId;
    LPWSTR m_sectionName = nullptr;
    ULONG m_packedSize = 0;
    LPBYTE m_packed = nullptr;
    ULONG m_valueCount = 0;
    LPSPropValue m_values = nullptr;
};
