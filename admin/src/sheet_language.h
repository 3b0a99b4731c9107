// The language in which the host creates the pages: the module's own resource language whose
// primary language is the program's, or US English.
#pragma once

#include <win32/types.h>

namespace vl::admin {

inline constexpr LANGID kDefaultPageLanguage = 1033;

// The first language of the module's resources whose primary language (low 10 bits) is that
// of the program's language; 1033 when the module has none.
LANGID SelectSheetLanguage(HMODULE module, LCID programLanguage);

}  // namespace vl::admin
