// Placeholder substitution in language texts.
#include "language/placeholder.h"

void ReplacePlaceholder(CString& text, const CString& placeholder, const CString& replacement) {
    // An empty placeholder would stand at every position and never let the scan end.
    if (placeholder.IsEmpty())
        return;
    std::size_t position = 0;
    while (position < text.size()) {
        if (text.compare(position, placeholder.size(), placeholder) == 0) {
            text.replace(position, placeholder.size(), replacement);
            position += replacement.size();
        } else {
            ++position;
        }
    }
}
