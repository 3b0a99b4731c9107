// The user request form program: the application object, its class registration and its start.
#include "request_form.h"
#include "user_app.h"

#include <forms/form_program.h>

namespace vl::forms {

namespace {

class CVLUFormProgram : public FormProgram<CVLUFormApp, CRequestFormFactory> {};

CVLUFormProgram theApp;

}  // namespace

}  // namespace vl::forms
