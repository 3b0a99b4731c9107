// The form program's own part: the class registration, which only the program does (the tests
// run the same application without COM).
#pragma once

#include <forms/form_class_factory.h>
#include <library/error_text.h>
#include <mfc/message_box.h>

#include <new>
#include <string>

namespace vl::forms {

// App is the form's application object, Factory the class object of its form.
template <class App, class Factory>
class FormProgram : public App {
protected:
    bool RegisterClassObject() override {
        auto* factory = new (std::nothrow) Factory(static_cast<IMAPIForm*>(this->m_form));
        if (!factory) {
            AfxMessageBox("Out of memory.", MB_ICONSTOP);
            return false;
        }
        this->m_classObject = static_cast<IClassFactory*>(factory);
        HRESULT hr = factory->Register();
        if (FAILED(hr)) {
            // Nobody could reach the form: ending is all that is left.
            std::string text = "Could not register this form with the messaging system.";
            library::AppendMapiErrorText(text, hr);
            AfxMessageBox(text.c_str(), MB_ICONSTOP);
            return false;
        }
        this->m_form->KeepProgramReferences();
        return true;
    }
};

}  // namespace vl::forms
