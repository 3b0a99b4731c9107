// Directory attribute values and the directory API's value arrays.
#include "library/attribute_set.h"

#include <algorithm>
#include <cstring>

namespace vl::library {

namespace {

// Keeps an ordered list of named attribute records and converts it to and from the directory API's
// two parallel entries, one of names and one of values. The setters go through Append, which grows
// m_names and m_records together, so an index means the same attribute in both. GetNamesEntry and
// GetValuesEntry rebuild their arrays on each call and point into the set's own strings and bytes,
// so a returned entry is good only while the set lives unchanged. LoadFrom goes the other way and
// copies what it reads, so the API's memory can be freed afterwards.
void SetText(ATT_VALUE& value, std::string& text) {
    value.DapiType = DAPI_STRING8;
    value.Value.pszA = text.data();
    value.size = static_cast<UINT>(text.size());
    value.pNextValue = nullptr;
}

// A text of the API: at most size bytes, up to a zero.
std::string TextOf(const ATT_VALUE& value) {
    return std::string(value.Value.pszA, strnlen(value.Value.pszA, value.size));
}

}  // namespace

void CAttributeSet::Serialize(CArchive&) {}

void CAttributeSet::AssertValid() const {}

void CAttributeSet::Dump(CDumpContext&) const {}

// The returned reference survives later calls, because growing the vector moves only the owning
// pointers and not the records. Names are not compared: adding a name twice makes two records, and
// Find reports the first.
CAttributeSet::Record& CAttributeSet::Append(DWORD kind, const std::string& name) {
    m_names.push_back(name);
    m_records.push_back(std::make_unique<Record>());
    m_records.back()->kind = kind;
    return *m_records.back();
}

// Adds a name without a value. A DAPI_STRING8 record made this way has no strings and goes out as
// DAPI_NO_VALUE.
int CAttributeSet::AddAttribute(DWORD kind, const std::string& name) {
    Append(kind, name);
    return GetSize() - 1;
}

void CAttributeSet::SetString(const std::string& name, const std::string& text) {
    Append(DAPI_STRING8, name).strings.push_back(text);
}

void CAttributeSet::SetStrings(const std::string& name, const std::vector<std::string>& texts) {
    Append(DAPI_STRING8, name).strings = texts;
}

void CAttributeSet::SetInteger(const std::string& name, LONG value) {
    Append(DAPI_INT, name).integer = value;
}

void CAttributeSet::SetBoolean(const std::string& name, BOOL value) {
    Append(DAPI_BOOL, name).boolean = static_cast<BYTE>(value & 0xFF);
}

void CAttributeSet::SetBinary(const std::string& name, const CBinaryValue& bytes) {
    Append(DAPI_BINARY, name).bytes.CopyFrom(bytes);
}

PDAPI_ENTRY CAttributeSet::GetNamesEntry() {
    m_nameValues.assign(m_names.size(), ATT_VALUE{});
    for (std::size_t i = 0; i < m_names.size(); ++i)
        SetText(m_nameValues[i], m_names[i]);
    m_namesEntry = {static_cast<ULONG>(m_names.size()), VALUE_ARRAY,
                    m_nameValues.empty() ? nullptr : m_nameValues.data()};
    return &m_namesEntry;
}

PDAPI_ENTRY CAttributeSet::GetValuesEntry() {
    // Counts the strings beyond the first of each text record: records with 3, 1 and 0 strings
    // need 2 extras.
    std::size_t extras = 0;
    for (const auto& record : m_records)
        if (record->kind == DAPI_STRING8 && record->strings.size() > 1)
            extras += record->strings.size() - 1;
    m_leadingValues.assign(m_records.size(), ATT_VALUE{});
    // Sized in full before the loop, since the chains hold pointers to these elements and a later
    // reallocation would leave them dangling.
    m_extraValues.assign(extras, ATT_VALUE{});
    std::size_t nextExtra = 0;
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        Record& record = *m_records[i];
        ATT_VALUE& leading = m_leadingValues[i];
        switch (record.kind) {
            case DAPI_STRING8: {
                // The slot stays in the array even without a value, so that values and names keep
                // the same indexes.
                if (record.strings.empty()) {
                    leading.DapiType = DAPI_NO_VALUE;
                    break;
                }
                SetText(leading, record.strings[0]);
                // Links the strings in order. For "a", "b", "c" the leading value holds "a" and
                // points to the extra with "b", which points to the one with "c"; SetText has
                // already ended that one with nullptr.
                ATT_VALUE* last = &leading;
                for (std::size_t v = 1; v < record.strings.size(); ++v) {
                    ATT_VALUE& extra = m_extraValues[nextExtra++];
                    SetText(extra, record.strings[v]);
                    last->pNextValue = &extra;
                    last = &extra;
                }
                break;
            }
            case DAPI_BINARY:
                leading.DapiType = DAPI_BINARY;
                leading.Value.lpBinary = record.bytes.GetData();
                leading.size = record.bytes.GetSize();
                break;
            case DAPI_INT:
                leading.DapiType = DAPI_INT;
                leading.Value.iValue = record.integer;
                leading.size = sizeof(INT);
                break;
            case DAPI_BOOL:
                leading.DapiType = DAPI_BOOL;
                leading.Value.bValue = record.boolean;
                leading.size = sizeof(BOOL);
                break;
            default:
                leading.DapiType = DAPI_NO_VALUE;
                break;
        }
    }
    m_valuesEntry = {static_cast<ULONG>(m_records.size()), VALUE_ARRAY,
                     m_leadingValues.empty() ? nullptr : m_leadingValues.data()};
    return &m_valuesEntry;
}

void CAttributeSet::LoadFrom(const DAPI_ENTRY* values, const DAPI_ENTRY* names) {
    // Emptied before the entries are checked, so missing entries leave an empty set and not the
    // old contents.
    RemoveAll();
    if (!values || !names || !values->rgEntryValues || !names->rgEntryValues)
        return;
    // The entries are parallel; an attribute that one of them lacks is not read at all.
    ULONG count = std::min(values->unAttributes, names->unAttributes);
    for (ULONG i = 0; i < count; ++i) {
        const ATT_VALUE& nameValue = names->rgEntryValues[i];
        // Without a usable name the value is passed over too, so an index in the set can be lower
        // than the index in the entries.
        if (nameValue.DapiType != DAPI_STRING8 || !nameValue.Value.pszA)
            continue;
        std::string name = TextOf(nameValue);
        const ATT_VALUE& value = values->rgEntryValues[i];
        switch (value.DapiType) {
            case DAPI_STRING8:
                if (value.Value.pszA)
                    SetString(name, TextOf(value));
                break;
            case DAPI_BINARY: {
                // A null pointer with a size is dropped, while size 0 still adds the attribute,
                // with no bytes.
                if (!value.Value.lpBinary && value.size != 0)
                    break;
                CBinaryValue bytes;
                bytes.SetBytes(value.size, value.Value.lpBinary);
                SetBinary(name, bytes);
                break;
            }
            case DAPI_INT:
                SetInteger(name, value.Value.iValue);
                break;
            case DAPI_BOOL:
                SetBoolean(name, value.Value.bValue);
                break;
            default:
                break;
        }
    }
}

void CAttributeSet::RemoveAll() {
    m_names.clear();
    m_records.clear();
    m_nameValues.clear();
    m_leadingValues.clear();
    m_extraValues.clear();
    // The entries point into the arrays just cleared, so they are reset with them.
    m_namesEntry = {};
    m_valuesEntry = {};
}

// Compares exactly, including case, and takes the first match. The index is written only on
// success.
bool CAttributeSet::Find(const std::string& name, int& index) const {
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i] == name) {
            index = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

bool CAttributeSet::GetString(const std::string& name, std::string& text) const {
    int index = 0;
    if (!Find(name, index))
        return false;
    const Record& record = *m_records[static_cast<std::size_t>(index)];
    // Another kind, or a text without strings, counts as not found and leaves the caller's text as
    // it was.
    if (record.kind != DAPI_STRING8 || record.strings.empty())
        return false;
    text = record.strings[0];
    return true;
}

}  // namespace vl::library
