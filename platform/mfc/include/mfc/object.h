// The class library's object base: run-time class records, class tests, dynamic creation.
#pragma once

#include "win32/types.h"

class CArchive;
class CDumpContext;
class CObject;

// One record per class that declares it. The records chain to their bases, so a class test
// walks the chain; a creation function makes the class dynamically creatable.
struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    // 0xFFFF for a class without an archive form.
    UINT m_wSchema;
    CObject* (*m_pfnCreateObject)();
    CRuntimeClass* m_pBaseClass;

    // nullptr for a class without a creation function.
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
    // Only the records of classes implemented with a creation function are registered.
    static CRuntimeClass* FromName(LPCSTR lpszClassName);
};

class CObject {
public:
    // Subclasses rely on this order of the virtual operations.
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const;
    virtual void Dump(CDumpContext& dc) const;

    BOOL IsKindOf(const CRuntimeClass* pClass) const;
    BOOL IsSerializable() const;

    static CRuntimeClass classCObject;

protected:
    CObject() = default;

public:
    // Objects of the library are owned through pointers, never copied.
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
};

// The class test of a downcast: nullptr when the object is not of that class.
CObject* AfxDynamicDownCast(CRuntimeClass* pClass, CObject* pObject);

namespace vl::mfc {

// Makes a record findable by its name; the IMPLEMENT macros register at program start.
struct ClassRegistration {
    explicit ClassRegistration(CRuntimeClass* pClass);
};

}  // namespace vl::mfc

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DYNAMIC_DOWNCAST(class_name, object) \
    (static_cast<class_name*>(AfxDynamicDownCast(RUNTIME_CLASS(class_name), object)))

#define DECLARE_DYNAMIC(class_name)         \
public:                                     \
    static CRuntimeClass class##class_name; \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define VL_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                   \
    CRuntimeClass class_name::class##class_name = {#class_name,                                   \
                                                   static_cast<int>(sizeof(class_name)), wSchema, \
                                                   pfnNew, RUNTIME_CLASS(base_class_name)};       \
    CRuntimeClass* class_name::GetRuntimeClass() const {                                          \
        return RUNTIME_CLASS(class_name);                                                         \
    }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    VL_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define VL_IMPLEMENT_CREATABLE(class_name, base_class_name, wSchema)                          \
    CObject* class_name::CreateObject() {                                                     \
        return new class_name;                                                                \
    }                                                                                         \
    VL_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, class_name::CreateObject) \
    static const ::vl::mfc::ClassRegistration vlClassRegistration##class_name(                \
        RUNTIME_CLASS(class_name));

#define IMPLEMENT_DYNCREATE(class_name, base_class_name) \
    VL_IMPLEMENT_CREATABLE(class_name, base_class_name, 0xFFFF)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema) \
    VL_IMPLEMENT_CREATABLE(class_name, base_class_name, wSchema)
