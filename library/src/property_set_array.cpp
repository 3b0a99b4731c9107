// The list of extension-data sections that a directory writer takes.
#include "library/property_set.h"

namespace vl::library {

CPropertySetArray::CPropertySetArray() = default;

CPropertySetArray::~CPropertySetArray() = default;

CPropertySet* CPropertySetArray::AddNew() {
    m_sets.push_back(std::make_unique<CPropertySet>());
    return m_sets.back().get();
}

CPropertySet* CPropertySetArray::GetAt(int index) const {
    return m_sets.at(static_cast<std::size_t>(index)).get();
}

}  // namespace vl::library
