// Reading a form configuration file (Form.cfg) into the configuration the library keeps.
#pragma once

#include "mapi/form_library.h"

#include <string_view>

namespace vl::mapi {

// text: the file's lines (LF or CR LF). Listed files that are given relative to the file's
// folder are made full against configPath. Throws MapiFailure(MAPI_E_INVALID_PARAMETER) for a
// configuration that does not describe a form.
FormConfiguration ParseFormConfiguration(std::string_view text, std::string_view configPath);

}  // namespace vl::mapi
