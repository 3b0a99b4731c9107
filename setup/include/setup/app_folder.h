// The folder of a local copy of the product that an earlier installation recorded ("AppDir").
#pragma once

#include <string>

namespace vl::setup {

// Makes the folder an absolute folder below a drive root ("C:\Vellora\") or below a share
// ("\\MACHINE\share\Vellora\"), with "\" separators and one trailing "\". FALSE, the folder
// emptied, for an empty, relative or root folder or one with a "." or ".." level: setup deletes
// files in it and then the folder itself.
bool NormalizeAppFolder(std::string& folder);

}  // namespace vl::setup
