// The directory entry of the session's user, which both forms read for the user's names.
#pragma once

#include <com/ptr.h>
#include <mapi/mapi.h>

#include <span>

namespace vl::forms {

// The property array of a GetProps call, freed when it goes.
class PropertyValues {
public:
    PropertyValues() = default;
    ~PropertyValues() {
        if (m_values)
            MAPIFreeBuffer(m_values);
    }
    PropertyValues(const PropertyValues&) = delete;
    PropertyValues& operator=(const PropertyValues&) = delete;
    ULONG* Count() { return &m_count; }
    LPSPropValue* Out() { return &m_values; }
    std::span<const SPropValue> Values() const {
        return m_values ? std::span<const SPropValue>(m_values, m_count)
                        : std::span<const SPropValue>();
    }

private:
    ULONG m_count = 0;
    LPSPropValue m_values = nullptr;
};

// Opens the session user's entry and reads all its properties; the failure, after its box,
// when either cannot be done.
HRESULT ReadUserEntry(IMAPISession* session, com::Ptr<IMAPIProp>& entry, PropertyValues& values);

}  // namespace vl::forms
