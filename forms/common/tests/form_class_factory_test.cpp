// The class object of the form programs, in this process.
#include "forms/form_class_factory.h"

#include "forms/form_identifiers.h"

#include <com/ref_counted.h>
#include <mapi/form_interfaces.h>

#include <gtest/gtest.h>

namespace vl::forms {
namespace {

// Checks that the class object gives out the one form it was built with and that the references
// balance. CountedForm is a minimal COM object whose count can be read, so the test sees the
// factory take its reference, hand out two instances and drop its own at the end.
class CountedForm : public com::RefCounted<IMAPIViewContext> {
public:
    HRESULT GetLastError(HRESULT, ULONG, LPMAPIERROR*) override { return S_OK; }
    // AddRef followed by Release leaves the count as it was and returns it.
    ULONG References() {
        AddRef();
        return Release();
    }
};

TEST(FormClassFactories, EveryInstanceIsTheProgramsOneFormObject) {
    auto* form = new CountedForm;
    auto* factory = new CAuthorizationFormFactory(form);
    // One reference comes from new, the other is held by the factory.
    EXPECT_EQ(form->References(), 2u);
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IMAPIViewContext, &first), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &second), S_OK);
    EXPECT_EQ(first, static_cast<IMAPIViewContext*>(form));
    EXPECT_EQ(second, first);
    // Starts as non-null so that the check below proves a refused interface clears it.
    void* refused = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IMAPIForm, &refused), E_NOINTERFACE);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_INVALIDARG);
    EXPECT_EQ(factory->CreateInstance(form, IID_IUnknown, &refused), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    static_cast<IUnknown*>(first)->Release();
    static_cast<IUnknown*>(second)->Release();

    void* unknown = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(unknown, static_cast<IClassFactory*>(factory));
    EXPECT_EQ(factory->QueryInterface(IID_IMAPIForm, &unknown), E_NOINTERFACE);
    // The count was 2: one from construction and one from the QueryInterface that succeeded.
    EXPECT_EQ(factory->Release(), 1u);
    // The last release of the class object drops its reference to the form.
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(form->References(), 1u);
    form->Release();
}

}  // namespace
}  // namespace vl::forms
