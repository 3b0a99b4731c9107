// The owning collection and its refresh by mark and sweep.
#include "library/collection.h"

#include "library/build_kind.h"
#include "library/user_data.h"

#if VL_BUILD_KIND == 1
#include "library/exch_site.h"
#endif

#include <mfc/archive.h>

#include <climits>

namespace vl::library {

// Owns its elements: Add and CreateElement put them in, and removal deletes them. A refresh runs
// in three steps: ClearMarks, then the owner marks what it finds again, then RemoveUnmarked
// deletes the rest. An archive holds a count and the contents of the elements but not their class,
// so loading builds them from m_elementClass.
IMPLEMENT_SERIAL(CCollection, CObArray, 1)

CCollection::CCollection(CRuntimeClass* elementClass, CRuntimeClass* userDataClass)
    : m_elementClass(elementClass), m_userDataClass(userDataClass) {}

CCollection::~CCollection() {
    // The base array holds plain pointers and would not delete the elements itself.
    RemoveAll();
}

void CCollection::AssertValid() const {}

void CCollection::Dump(CDumpContext&) const {}

CObject* CCollection::GetAt(int index) const {
    if (index < 0 || index >= GetSize())
        return nullptr;
    return CObArray::GetAt(index);
}

int CCollection::Add(CObject* element) {
    // Null is refused because Serialize calls each element without a check.
    if (!element)
        return -1;
    return CObArray::Add(element);
}

CObject* CCollection::CreateElement() {
    if (!m_elementClass)
        return nullptr;
    CObject* element = m_elementClass->CreateObject();
    if (!element)
        return nullptr;
    if (m_userDataClass) {
        if (auto* data = DYNAMIC_DOWNCAST(CUserData, element))
            data->CreateUserData(m_userDataClass);
#if VL_BUILD_KIND == 1
        else if (auto* site = DYNAMIC_DOWNCAST(CExchSite, element))
            site->GetSiteData().CreateUserData(m_userDataClass);
#endif
    }
    // The owner's choice travels down: a site gives its servers the organization's user data.
    if (auto* collection = DYNAMIC_DOWNCAST(CCollection, element))
        collection->m_userDataClass = m_userDataClass;
    CObArray::Add(element);
    return element;
}

void CCollection::RemoveAt(int index) {
    if (index < 0 || index >= GetSize())
        return;
    CObject* element = CObArray::GetAt(index);
    // Taken out before the delete, so the array does not hold a pointer to a deleted element.
    CObArray::RemoveAt(index);
    delete element;
}

void CCollection::RemoveAll() {
    // Removes from the end, so no remaining elements have to shift.
    while (GetSize() > 0)
        RemoveAt(GetSize() - 1);
}

void CCollection::EnsureCount(int count) {
    // Only adds, and stops early when an element cannot be created, so the size can stay below
    // count.
    while (GetSize() < count && CreateElement()) {
    }
}

void CCollection::ClearMarks() {
    for (int i = 0; i < GetSize(); ++i)
        if (auto* data = DYNAMIC_DOWNCAST(CUserData, CObArray::GetAt(i)))
            data->ClearMark();
}

int CCollection::RemoveUnmarked() {
    for (int i = 0; i < GetSize();) {
        // After a removal the next element slides into index i, so i stays. With marked, unmarked,
        // marked, index 1 is removed and the third element is then checked at index 1. Elements
        // that are not CUserData have no mark here and are kept.
        auto* data = DYNAMIC_DOWNCAST(CUserData, CObArray::GetAt(i));
        if (data && !data->IsMarked())
            RemoveAt(i);
        else
            ++i;
    }
    return GetSize();
}

void CCollection::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<DWORD>(GetSize());
        for (int i = 0; i < GetSize(); ++i)
            CObArray::GetAt(i)->Serialize(ar);
        return;
    }
    DWORD count = 0;
    ar >> count;
    if (count > static_cast<DWORD>(INT_MAX))
        AfxThrowArchiveException(CArchiveException::badIndex);
    // The old elements go only after the count has passed its check. An exception from a later
    // element leaves those loaded so far in the collection.
    RemoveAll();
    // One element at a time: an archive that claims more elements than it holds runs out of
    // bytes before it can make the collection grow without bound.
    for (DWORD i = 0; i < count; ++i) {
        CObject* element = CreateElement();
        if (!element)
            break;
        element->Serialize(ar);
    }
}

}  // namespace vl::library
