// The tables of IUnknown and IClassFactory.
#include "apartment.h"

#include "com/class_factory.h"
#include "com/interface_table.h"

namespace vl::com {

// Pairs a method table with a proxy for IUnknown and for IClassFactory, which
// RegisterStandardInterfaces joins into one marshaler each and registers. The IUnknown table lists
// no methods, as QueryInterface travels under its own reserved number, kQueryInterfaceMethod.
template <>
struct Table<IUnknown> : InterfaceTable<IUnknown> {};

// ClassFactoryProxy forwards by these same member pointers, so change the list and its overrides
// together.
template <>
struct Table<IClassFactory>
    : InterfaceTable<IClassFactory, &IClassFactory::CreateInstance, &IClassFactory::LockServer> {};

namespace {

class UnknownProxy : public Proxy<IUnknown> {
public:
    using Proxy::Proxy;
};

class ClassFactoryProxy : public Proxy<IClassFactory> {
public:
    using Proxy::Proxy;
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
        return Forward<&IClassFactory::CreateInstance>(pUnkOuter, riid, ppvObject);
    }
    HRESULT LockServer(BOOL fLock) override { return Forward<&IClassFactory::LockServer>(fLock); }
};

}  // namespace

void RegisterStandardInterfaces() {
    RegisterInterface(MarshalerOf<IUnknown, UnknownProxy>());
    RegisterInterface(MarshalerOf<IClassFactory, ClassFactoryProxy>());
}

}  // namespace vl::com
