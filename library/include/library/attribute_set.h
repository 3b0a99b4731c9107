// One directory object's attributes as the directory API exchanges them: named, typed values
// turned into the two entries that DAPIWrite takes and refilled from the two that DAPIRead
// returns.
#pragma once

#include "library/binary_value.h"

#include <dapi/dapi.h>
#include <mfc/object.h>
#include <win32/types.h>

#include <memory>
#include <string>
#include <vector>

namespace vl::library {

class CAttributeSet : public CObject {
public:
    CAttributeSet() = default;
    ~CAttributeSet() override = default;

    // The set is never stored; kept for the object base's order of operations.
    void Serialize(CArchive& ar) override;
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;

    // Appends a name and an empty record of the kind (DAPI_STRING8, DAPI_BINARY, DAPI_INT,
    // DAPI_BOOL); returns its index. A name may occur more than once: lookups take the first.
    int AddAttribute(DWORD kind, const std::string& name);
    void SetString(const std::string& name, const std::string& text);
    void SetStrings(const std::string& name, const std::vector<std::string>& texts);
    void SetInteger(const std::string& name, LONG value);
    // Keeps the low byte of the value, as the directory's boolean does.
    void SetBoolean(const std::string& name, BOOL value);
    void SetBinary(const std::string& name, const CBinaryValue& bytes);

    // Built anew on each call from the current content; what they point to stays valid until
    // the set is changed, emptied, refilled or destroyed. Values of the other kinds than
    // string lists go out as their own types; a string list without a value as DAPI_NO_VALUE.
    PDAPI_ENTRY GetNamesEntry();
    PDAPI_ENTRY GetValuesEntry();

    // Empties the set and refills it from a DAPIRead result: of each attribute only the first
    // value; attributes without an 8-bit name, without a value or with wide text are skipped.
    // Only the attributes that both entries describe are read.
    void LoadFrom(const DAPI_ENTRY* values, const DAPI_ENTRY* names);
    void RemoveAll();

    // The first attribute whose name equals the name exactly (case-sensitive).
    bool Find(const std::string& name, int& index) const;
    // The first value of that attribute; FALSE when it is absent or holds no string.
    bool GetString(const std::string& name, std::string& text) const;

    int GetSize() const { return static_cast<int>(m_names.size()); }

private:
    struct Record {
        DWORD kind = DAPI_STRING8;
        std::vector<std::string> strings;
        CBinaryValue bytes;
        LONG integer = 0;
        BYTE boolean = 0;
    };

    Record& Append(DWORD kind, const std::string& name);

    std::vector<std::string> m_names;
    std::vector<std::unique_ptr<Record>> m_records;
    std::vector<ATT_VALUE> m_nameValues;
    std::vector<ATT_VALUE> m_leadingValues;
    // Sized before it is filled, so that the chain pointers into it stay valid.
    std::vector<ATT_VALUE> m_extraValues;
    DAPI_ENTRY m_namesEntry{};
    DAPI_ENTRY m_valuesEntry{};
};

}  // namespace vl::library
