// IMAPIFormInfo: a read-only snapshot of a form's description, taken when it was resolved.
#include "form_objects.h"

#include "com/ref_counted.h"
#include "mapi/error_info.h"
#include "prop_answers.h"

namespace vl::mapi {

namespace {

class FormInfo : public com::RefCounted<IMAPIFormInfo> {
public:
    explicit FormInfo(FormDescription description) : m_description(std::move(description)) {}

    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        return m_error.Get(hResult, ulFlags, lppMAPIError);
    }
    HRESULT SaveChanges(ULONG ulFlags) override { return ReadOnly(); }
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
        return m_error.Fail(MAPI_E_NO_SUPPORT, "A form's properties open as values only.");
    }
    HRESULT SetProps(ULONG cValues, LPSPropValue lpPropArray,
                     LPSPropProblemArray* lppProblems) override {
        return ReadOnly();
    }
    HRESULT DeleteProps(LPSPropTagArray lpPropTagArray, LPSPropProblemArray* lppProblems) override {
        return ReadOnly();
    }

private:
    HRESULT ReadOnly() {
        return m_error.Fail(MAPI_E_NO_ACCESS, "A form's information cannot be changed here.");
    }

    // In identifier order.
    std::vector<Property> Properties() const {
        return {Property::String(PR_MESSAGE_CLASS, m_description.messageClass),
                Property::String(PR_DISPLAY_NAME, m_description.displayName)};
    }

    FormDescription m_description;
    ErrorInfo m_error{kFormManagerComponent};
};

}  // namespace

LPMAPIFORMINFO NewFormInfo(FormDescription description) {
    return new FormInfo(std::move(description));
}

}  // namespace vl::mapi
