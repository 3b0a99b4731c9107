// Which automation script a form program runs under. The forms run in programs of their own
// that COM starts with the client's environment, so the client decides what they inherit:
// VL_UI_FORM_SCRIPTS lists the scripts (separated by ':') of the forms in the order the client
// starts them, the last one serving any further form; without it no form inherits a script,
// and the client's own VL_UI_SCRIPT never reaches a form.
#pragma once

#include <cstddef>

namespace vl::mailclient {

inline constexpr const char* kEnvFormScripts = "VL_UI_FORM_SCRIPTS";
inline constexpr const char* kEnvScript = "VL_UI_SCRIPT";

// Sets VL_UI_SCRIPT of this process for the form program it starts as the index-th (from 0);
// the client's own forms and the commands of its extensions count each on their own.
void HandOnFormScript(std::size_t index);

}  // namespace vl::mailclient
