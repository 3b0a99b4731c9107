// A named list of tagged values in the messaging system's property model: converted to and from
// MAPI property-value arrays, looked up by property identifier, and packed into one
// extension-data section. CPropertySetArray is the list of sections that a directory writer
// takes.
#pragma once

#include "library/binary_value.h"

#include <mapi/property_value.h>
#include <mfc/ctime.h>
#include <mfc/object.h>
#include <win32/types.h>

#include <memory>
#include <string>
#include <vector>

namespace vl::library {

// This system's own type number for a nested set: never converted to MAPI or packed.
inline constexpr ULONG kNestedSetType = 0x0FAB;

class CPropertySet : public CObject {
public:
    CPropertySet();
    ~CPropertySet() override;

    // The item count, then per item its tag and its value in the class library's forms.
    void Serialize(CArchive& ar) override;

    // Append an item tagged identifier × 65536 + type. An item with the same identifier stays:
    // lookups find the first. Always TRUE.
    bool AddString(const std::string& text, ULONG id);
    bool AddLong(LONG value, ULONG id);
    bool AddBool(BOOL value, ULONG id);

    // The first item whose tag carries the identifier; else the error text says so.
    bool Find(ULONG id, int& index);
    // Find, then that item's member, whatever the item's type (a member that does not belong
    // to the type is zero or empty). The bytes stay valid while the set is unchanged.
    bool GetString(ULONG id, std::string& text);
    bool GetLong(ULONG id, LONG& value);
    bool GetBinary(ULONG id, ULONG& length, const BYTE*& bytes);

    // Replaces the items by the values. A value of a type the set does not hold (PT_ERROR for
    // a missing property) ends the conversion: its item keeps only the tag, and the values
    // after it are left out. Always TRUE.
    bool SetFromPropValues(ULONG count, const SPropValue* values);
    // The items as MAPI values, nested sets left out. The array and its pointers belong to the
    // set and stay valid until the next conversion, RemoveAll or the set's end.
    LPSPropValue ToPropValues();
    // The number of values in the array that the last conversion built.
    ULONG GetValueCount() const { return static_cast<ULONG>(m_values.size()); }

    void RemoveAll();
    // The set's values, packed under its name as one extension-data section.
    bool Pack(CBinaryValue& packed);

    int GetSize() const { return static_cast<int>(m_items.size()); }
    const std::string& GetErrorText() const { return m_errorText; }

    // The section name for packing; writers assign it directly ("VLDATA").
    std::string m_name;

private:
    struct Item {
        ULONG tag = 0;
        std::string text;
        LONG longValue = 0;
        // Only the low 16 bits are meaningful, as in a MAPI boolean.
        LONG boolValue = 0;
        CBinaryValue binary;
        CTime time;
        std::unique_ptr<CPropertySet> nested;
    };

    Item& Append(ULONG tag);
    // Find, then the item, or nullptr.
    Item* Found(ULONG id);

    std::vector<std::unique_ptr<Item>> m_items;
    std::vector<SPropValue> m_values;
    std::string m_errorText;
};

// The sections a writer hands to the directory writer; the array owns its sets.
class CPropertySetArray : public CObject {
public:
    CPropertySetArray();
    ~CPropertySetArray() override;

    // Appends a new, empty set and returns it; it lives as long as the array.
    CPropertySet* AddNew();
    // An index outside 0 to GetSize() - 1 throws std::out_of_range.
    CPropertySet* GetAt(int index) const;
    int GetSize() const { return static_cast<int>(m_sets.size()); }

private:
    std::vector<std::unique_ptr<CPropertySet>> m_sets;
};

}  // namespace vl::library
