// The class object of a form program: registered for a single use, it hands every activation
// the program's one form object.
#pragma once

#include <com/class_factory.h>

#include <atomic>

namespace vl::forms {

class FormClassFactory : public IClassFactory {
public:
    // Holds a reference to the form object until the class object ends.
    FormClassFactory(const CLSID& classId, IUnknown* formObject);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    // The release that reaches 0 revokes a registration still held.
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
    HRESULT LockServer(BOOL fLock) override;

    // CoRegisterClassObject for the local server, single use; the cookie is kept.
    HRESULT Register();
    DWORD GetCookie() const { return m_cookie; }

protected:
    ~FormClassFactory() override;

private:
    std::atomic<ULONG> m_references{1};
    CLSID m_classId;
    IUnknown* m_formObject;
    DWORD m_cookie = 0;
};

// The two class objects differ only by their class.
class CRequestFormFactory : public FormClassFactory {
public:
    explicit CRequestFormFactory(IUnknown* formObject);
};

class CAuthorizationFormFactory : public FormClassFactory {
public:
    explicit CAuthorizationFormFactory(IUnknown* formObject);
};

}  // namespace vl::forms
