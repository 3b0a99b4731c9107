// Run-time class records, their registry by name and the class tests.
#include "mfc/object.h"

#include "mfc/dump_context.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Keeps pointers to the run-time class records in a list guarded by a mutex, and answers class
// questions from the records. ClassRegistration adds a record and FromName searches by name, both
// under the lock; the derivation tests follow the base-class links and need no registry. The list
// does not own the records, so each must outlive its use.
struct ClassRegistry {
    std::mutex mutex;
    std::vector<CRuntimeClass*> classes;
};

ClassRegistry& Registry() {
    // Built on first use, so records can register while other static objects are still being
    // constructed.
    static ClassRegistry registry;
    return registry;
}

}  // namespace

// The schema 0xFFFF is what IsSerializable takes as "cannot be serialized".
CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF,
                                       nullptr, nullptr};

CObject* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
    for (const CRuntimeClass* pClass = this; pClass; pClass = pClass->m_pBaseClass) {
        // Records are compared by address, and the walk starts at the class itself, so a class
        // counts as derived from itself.
        if (pClass == pBaseClass)
            return TRUE;
    }
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName) {
    if (!lpszClassName)
        return nullptr;
    ClassRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    // If two classes share a name, the one registered first is found.
    for (CRuntimeClass* pClass : registry.classes) {
        if (std::strcmp(pClass->m_lpszClassName, lpszClassName) == 0)
            return pClass;
    }
    return nullptr;
}

namespace vl::mfc {

ClassRegistration::ClassRegistration(CRuntimeClass* pClass) {
    ClassRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    registry.classes.push_back(pClass);
}

}  // namespace vl::mfc

CRuntimeClass* CObject::GetRuntimeClass() const {
    return RUNTIME_CLASS(CObject);
}

void CObject::Serialize(CArchive&) {}

void CObject::AssertValid() const {}

void CObject::Dump(CDumpContext& dc) const {
    dc << "a " << GetRuntimeClass()->m_lpszClassName << " at " << static_cast<const void*>(this)
       << "\n";
}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const {
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

BOOL CObject::IsSerializable() const {
    return GetRuntimeClass()->m_wSchema != 0xFFFF;
}

CObject* AfxDynamicDownCast(CRuntimeClass* pClass, CObject* pObject) {
    return pObject && pObject->IsKindOf(pClass) ? pObject : nullptr;
}
