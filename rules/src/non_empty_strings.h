// Copying string lists without their empty entries, which the rule tables never hold.
#pragma once

#include "mfc/string_list.h"

namespace vl::rules {

// Replaces the target's entries by the source's entries that are not empty, in order. The two
// may be the same list.
void CopyNonEmptyStrings(const CStringList& source, CStringList& target);

}  // namespace vl::rules
