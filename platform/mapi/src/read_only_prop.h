// The property side of objects whose properties can be read but not changed: GetProps and
// GetPropList answer from Properties(); opening a property as an object and changing one fail
// with the object's own texts.
#pragma once

#include "com/ref_counted.h"
#include "mapi/error_info.h"
#include "prop_answers.h"

#include <string>
#include <vector>

namespace vl::mapi {

struct ReadOnlyTexts {
    std::string component;     // what an error record names as the failing part
    std::string cannotOpen;    // OpenProperty's failure
    std::string cannotChange;  // SetProps' and DeleteProps' failure
};

template <typename Interface>
class ReadOnlyProp : public com::RefCounted<Interface> {
public:
    explicit ReadOnlyProp(ReadOnlyTexts texts)
        : m_error(texts.component), m_texts(std::move(texts)) {}

    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        return m_error.Get(hResult, ulFlags, lppMAPIError);
    }
    HRESULT SaveChanges(ULONG ulFlags) override { return S_OK; }
    HRESULT GetProps(LPSPropTagArray lpPropTagArray, ULONG ulFlags, ULONG* lpcValues,
                     LPSPropValue* lppPropArray) override {
        return m_error.Guard([&] {
            return AnswerGetProps(Properties(), lpPropTagArray, ulFlags, lpcValues, lppPropArray);
        });
    }
    HRESULT GetPropList(ULONG ulFlags, LPSPropTagArray* lppPropTagArray) override {
        return m_error.Guard([&] { return AnswerGetPropList(Properties(), lppPropTagArray); });
    }
    HRESULT OpenProperty(ULONG ulPropTag, LPCIID lpiid, ULONG ulInterfaceOptions, ULONG ulFlags,
                         LPUNKNOWN* lppUnk) override {
        if (lppUnk)
            *lppUnk = nullptr;
        return m_error.Fail(MAPI_E_NO_SUPPORT, m_texts.cannotOpen);
    }
    HRESULT SetProps(ULONG cValues, LPSPropValue lpPropArray,
                     LPSPropProblemArray* lppProblems) override {
        return CannotChange();
    }
    HRESULT DeleteProps(LPSPropTagArray lpPropTagArray, LPSPropProblemArray* lppProblems) override {
        return CannotChange();
    }

protected:
    // All the object's properties, in identifier order; may throw MapiFailure.
    virtual std::vector<Property> Properties() = 0;
    HRESULT CannotChange() { return m_error.Fail(MAPI_E_NO_ACCESS, m_texts.cannotChange); }

    ErrorInfo m_error;

private:
    ReadOnlyTexts m_texts;
};

}  // namespace vl::mapi
