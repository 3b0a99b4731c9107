// The property-value set: MAPI conversions, lookups, packing and the archive form.
#include "library/property_set.h"

#include "library/error_text.h"

#include <edk/packed_section.h>
#include <mapi/memory.h>
#include <mfc/archive.h>
#include <mfc/cstring.h>

namespace vl::library {

namespace {

// Holds a list of tagged values and moves them between typed calls, MAPI SPropValue arrays, a
// packed extension-data section and an MFC archive. Items enter through Append, whether from the
// Add methods, SetFromPropValues or a loading Serialize, and the getters look them up by property
// id through Find. ToPropValues builds m_values as a view into m_items, so its result must not be
// used once the items change. Pack rebuilds that view and hands it to the section packer.
constexpr LONGLONG kTicksPerSecond = 10'000'000;
// FILETIME counts 100-nanosecond ticks from 1601 while CTime counts seconds from 1970, so this
// shift is added before scaling to ticks.
constexpr LONGLONG kSecondsFrom1601To1970 = 11'644'473'600;

// MAPI times are UTC, so the FILETIME is the same instant as the calendar time and a time
// value comes back unchanged from a MAPI array.
FILETIME ToFileTime(const CTime& time) {
    // Time 0 becomes 11,644,473,600 seconds, or 116,444,736,000,000,000 ticks, which needs 64-bit
    // arithmetic before the split into two halves.
    auto ticks = static_cast<ULONGLONG>(
        (static_cast<LONGLONG>(time.GetTime()) + kSecondsFrom1601To1970) * kTicksPerSecond);
    FILETIME fileTime;
    fileTime.dwLowDateTime = static_cast<DWORD>(ticks);
    fileTime.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return fileTime;
}

}  // namespace

CPropertySet::CPropertySet() = default;

CPropertySet::~CPropertySet() = default;

// Each item has its own allocation, so the returned reference stays good while the vector grows,
// until RemoveAll. An id that is already present is not replaced: a second item is added and Find
// goes on returning the first.
CPropertySet::Item& CPropertySet::Append(ULONG tag) {
    auto item = std::make_unique<Item>();
    item->tag = tag;
    m_items.push_back(std::move(item));
    return *m_items.back();
}

// PROP_TAG puts the id in the upper 16 bits and the type in the lower: PT_STRING8 with id 0x3001
// gives 0x3001001E.
bool CPropertySet::AddString(const std::string& text, ULONG id) {
    Append(PROP_TAG(PT_STRING8, id)).text = text;
    return true;
}

bool CPropertySet::AddLong(LONG value, ULONG id) {
    Append(PROP_TAG(PT_LONG, id)).longValue = value;
    return true;
}

bool CPropertySet::AddBool(BOOL value, ULONG id) {
    Append(PROP_TAG(PT_BOOLEAN, id)).boolValue = value;
    return true;
}

// Compares only the id half of the tag, not the type, and stops at the first match. On a miss
// index keeps its value and m_errorText is set, which serves the getters as their error too.
bool CPropertySet::Find(ULONG id, int& index) {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (PROP_ID(m_items[i]->tag) == id) {
            index = static_cast<int>(i);
            return true;
        }
    }
    m_errorText = "Could not locate a specified property.";
    return false;
}

CPropertySet::Item* CPropertySet::Found(ULONG id) {
    int index = 0;
    return Find(id, index) ? m_items[static_cast<std::size_t>(index)].get() : nullptr;
}

// The item's type is not checked, so callers must ask for the type that was stored. On a miss text
// is left as it was.
bool CPropertySet::GetString(ULONG id, std::string& text) {
    Item* item = Found(id);
    if (!item)
        return false;
    text = item->text;
    return true;
}

bool CPropertySet::GetLong(ULONG id, LONG& value) {
    Item* item = Found(id);
    if (!item)
        return false;
    value = item->longValue;
    return true;
}

// Hands out a pointer into the item, not a copy, so it must not be used after the item is changed
// or removed.
bool CPropertySet::GetBinary(ULONG id, ULONG& length, const BYTE*& bytes) {
    Item* item = Found(id);
    if (!item)
        return false;
    length = item->binary.GetSize();
    bytes = item->binary.GetData();
    return true;
}

// Replaces the current content; a null array gives an empty set whatever the count.
bool CPropertySet::SetFromPropValues(ULONG count, const SPropValue* values) {
    RemoveAll();
    for (ULONG i = 0; values && i < count; ++i) {
        const SPropValue& value = values[i];
        Item& item = Append(value.ulPropTag);
        switch (PROP_TYPE(value.ulPropTag)) {
            case PT_LONG:
                item.longValue = value.Value.l;
                break;
            case PT_BOOLEAN:
                item.boolValue = value.Value.b;
                break;
            case PT_STRING8:
                // A std::string cannot be built from a null pointer, so a missing text is kept as
                // an empty one.
                item.text = value.Value.lpszA ? value.Value.lpszA : "";
                break;
            case PT_SYSTIME:
                item.time = CTime(value.Value.ft);
                break;
            case PT_BINARY:
                item.binary.SetBytes(value.Value.bin.cb, value.Value.bin.lpb);
                break;
            default:
                return true;
        }
    }
    return true;
}

// The strings and byte blocks in the result still belong to the items, so the caller must not free
// them. Items of other types are skipped: a long, a nested set and a string give two values, not
// three.
LPSPropValue CPropertySet::ToPropValues() {
    m_values.clear();
    for (const auto& item : m_items) {
        SPropValue value{};
        value.ulPropTag = item->tag;
        switch (PROP_TYPE(item->tag)) {
            case PT_LONG:
                value.Value.l = item->longValue;
                break;
            case PT_BOOLEAN:
                value.Value.b = static_cast<USHORT>(item->boolValue);
                break;
            case PT_STRING8:
                value.Value.lpszA = item->text.data();
                break;
            case PT_SYSTIME:
                value.Value.ft = ToFileTime(item->time);
                break;
            case PT_BINARY:
                value.Value.bin.cb = item->binary.GetSize();
                value.Value.bin.lpb = item->binary.GetData();
                break;
            default:  // nested sets and items without a value of their own
                continue;
        }
        m_values.push_back(value);
    }
    // The address is taken only after the last push_back, because growth may move the array.
    return m_values.data();
}

// The view goes together with the items, since its pointers lead into them.
void CPropertySet::RemoveAll() {
    m_values.clear();
    m_items.clear();
}

// A set without a name is refused, and packed is changed only on success.
bool CPropertySet::Pack(CBinaryValue& packed) {
    LPSPropValue values = ToPropValues();
    if (m_name.empty()) {
        m_errorText =
            "An attempt was made to pack extension data without a valid extension data name.\n" +
            SupportContactText();
        return false;
    }
    ULONG size = 0;
    LPBYTE buffer = nullptr;
    HRESULT hr = edk::PackSection(m_name.c_str(), GetValueCount(), values, &size, &buffer);
    if (FAILED(hr)) {
        m_errorText = "Could not pack extension data.";
        AppendMapiErrorText(m_errorText, hr);
        return false;
    }
    packed.SetBytes(size, buffer);
    // The section buffer is MAPI memory and must be released with MAPIFreeBuffer, after its bytes
    // have been handed over.
    MAPIFreeBuffer(buffer);
    return true;
}

// The stream is a count, then a tag and value for each item; a single long 7 with id 0x6600 is
// stored as 1, 0x66000003, 7. Both directions must switch over the same types in the same way, or
// every later item is read from the wrong place. The set's name is not stored.
void CPropertySet::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<DWORD>(m_items.size());
        for (const auto& item : m_items) {
            ar << static_cast<DWORD>(item->tag);
            switch (PROP_TYPE(item->tag)) {
                case PT_LONG:
                    ar << item->longValue;
                    break;
                case PT_BOOLEAN:
                    ar << item->boolValue;
                    break;
                case PT_STRING8:
                    ar << CString(item->text);
                    break;
                case PT_SYSTIME:
                    ar << item->time;
                    break;
                case PT_BINARY:
                    item->binary.Serialize(ar);
                    break;
                case kNestedSetType:
                    if (item->nested)
                        item->nested->Serialize(ar);
                    else  // a nested tag that came without a set: stored as an empty one
                        ar << DWORD{0};
                    break;
                // Other types store their tag alone, and loading likewise reads nothing after it.
                default:
                    break;
            }
        }
        return;
    }
    RemoveAll();
    DWORD count = 0;
    ar >> count;
    // Items are appended one by one, so a count that the archive cannot back ends at its end.
    for (DWORD i = 0; i < count; ++i) {
        DWORD tag = 0;
        ar >> tag;
        Item& item = Append(tag);
        switch (PROP_TYPE(tag)) {
            case PT_LONG:
                ar >> item.longValue;
                break;
            case PT_BOOLEAN:
                ar >> item.boolValue;
                break;
            case PT_STRING8: {
                CString text;
                ar >> text;
                item.text = text;
                break;
            }
            case PT_SYSTIME:
                ar >> item.time;
                break;
            case PT_BINARY:
                item.binary.Serialize(ar);
                break;
            case kNestedSetType:
                item.nested = std::make_unique<CPropertySet>();
                // Recursion reads the nested count and items; a stored count of 0 comes back as an
                // empty set, not as a null pointer.
                item.nested->Serialize(ar);
                break;
            default:
                break;
        }
    }
}

}  // namespace vl::library
