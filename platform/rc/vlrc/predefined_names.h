// The names every script can use without including a header: the style constants of
// <rc/styles.h> and the other constants that scripts need.
#pragma once

namespace vl::rc {

class Preprocessor;

void DefinePredefinedNames(Preprocessor& preprocessor);

}  // namespace vl::rc
