// The authorizer form program: the application object, its class registration and its start.
#include "authorization_form.h"
#include "authorizer_app.h"

#include <forms/form_program.h>

namespace vl::forms {

namespace {

class CVLAFormProgram : public FormProgram<CVLAFormApp, CAuthorizationFormFactory> {};

CVLAFormProgram theApp;

}  // namespace

}  // namespace vl::forms
