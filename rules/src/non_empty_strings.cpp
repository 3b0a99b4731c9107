// Copying string lists without their empty entries.
#include "non_empty_strings.h"

#include <vector>

namespace vl::rules {

void CopyNonEmptyStrings(const CStringList& source, CStringList& target) {
    // The entries are gathered first because source and target may be one list; emptying the
    // target any earlier would destroy entries that have not been read yet.
    std::vector<CString> kept;
    for (POSITION position = source.GetHeadPosition(); position;) {
        const CString& entry = source.GetNext(position);
        if (!entry.IsEmpty())
            kept.push_back(entry);
    }
    target.RemoveAll();
    for (const CString& entry : kept)
        target.AddTail(entry);
}

}  // namespace vl::rules
