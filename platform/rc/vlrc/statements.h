// Readers of the statements with a structure of their own: dialogs, menus, version information.
// Each starts after the statement's keyword (and memory options) and ends after its END.
#pragma once

#include "rc/dialog_template.h"
#include "rc/menu.h"
#include "rc/version_info.h"
#include "token_reader.h"

#include <cstdint>
#include <vector>

namespace vl::rc {

// A LANGUAGE statement among the dialog's options sets language.
DialogTemplate ReadDialogStatement(TokenReader& in, bool extended, std::uint16_t& language);
std::vector<MenuItem> ReadMenuStatement(TokenReader& in, bool extended);
VersionInfo ReadVersionStatement(TokenReader& in);

}  // namespace vl::rc
