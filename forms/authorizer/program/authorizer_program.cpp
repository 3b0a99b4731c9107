// The authorizer form program: the application object, its class registration and its start.
#include "authorization_form.h"
#include "authorizer_app.h"

#include <forms/form_class_factory.h>
#include <library/error_text.h>
#include <mfc/message_box.h>

#include <new>

namespace vl::forms {

namespace {

class CVLAFormProgram : public CVLAFormApp {
protected:
    bool RegisterClassObject() override;
};

bool CVLAFormProgram::RegisterClassObject() {
    auto* factory = new (std::nothrow) CAuthorizationFormFactory(static_cast<IMAPIForm*>(m_form));
    if (!factory) {
        AfxMessageBox("Out of memory.", MB_ICONSTOP);
        return false;
    }
    m_classObject = static_cast<IClassFactory*>(factory);
    HRESULT hr = factory->Register();
    if (FAILED(hr)) {
        // Nobody could reach the form: ending is all that is left.
        std::string text = "Could not register this form with the messaging system.";
        library::AppendMapiErrorText(text, hr);
        AfxMessageBox(text.c_str(), MB_ICONSTOP);
        return false;
    }
    m_form->KeepProgramReferences();
    return true;
}

CVLAFormProgram theApp;

}  // namespace

}  // namespace vl::forms
