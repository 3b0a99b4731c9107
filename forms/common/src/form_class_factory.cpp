// The class object of the form programs.
#include "forms/form_class_factory.h"

#include "forms/form_identifiers.h"

namespace vl::forms {

// Serves as the COM class object for one form object that exists before it, so activation reaches
// that object rather than a new one. The reference taken here keeps the form alive until the class
// object is deleted by its last Release. CreateInstance passes the request on to the form, and
// Register offers the class object to other processes. The two derived factories differ only in
// the class identifier they supply.
FormClassFactory::FormClassFactory(const CLSID& classId, IUnknown* formObject)
    : m_classId(classId), m_formObject(formObject) {
    if (m_formObject)
        m_formObject->AddRef();
}

FormClassFactory::~FormClassFactory() {
    if (m_formObject)
        m_formObject->Release();
}

HRESULT FormClassFactory::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        AddRef();
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG FormClassFactory::AddRef() {
    return ++m_references;
}

ULONG FormClassFactory::Release() {
    ULONG left = --m_references;
    if (left == 0) {
        if (m_cookie != 0)
            CoRevokeClassObject(m_cookie);
        delete this;
    }
    return left;
}

HRESULT FormClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
    if (!ppvObject)
        return E_INVALIDARG;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    *ppvObject = nullptr;
    if (!m_formObject)
        return E_OUTOFMEMORY;
    // The form's QueryInterface adds the caller's reference, so two calls give two references to
    // the same object.
    return m_formObject->QueryInterface(riid, ppvObject);
}

HRESULT FormClassFactory::LockServer(BOOL) {
    return S_OK;
}

HRESULT FormClassFactory::Register() {
    // Single use lets one client connect; the next activation starts another program.
    return CoRegisterClassObject(m_classId, static_cast<IClassFactory*>(this), CLSCTX_LOCAL_SERVER,
                                 REGCLS_SINGLEUSE, &m_cookie);
}

CRequestFormFactory::CRequestFormFactory(IUnknown* formObject)
    : FormClassFactory(CLSID_RequestForm, formObject) {}

CAuthorizationFormFactory::CAuthorizationFormFactory(IUnknown* formObject)
    : FormClassFactory(CLSID_AuthorizationForm, formObject) {}

}  // namespace vl::forms
