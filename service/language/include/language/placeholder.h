// Puts a name into a language text in place of its placeholder ("%s" the requester, "%a" the
// authorizer).
#pragma once

#include "mfc/cstring.h"

// Replaces every occurrence of placeholder in text, scanning on after each inserted
// replacement, so a replacement that holds the placeholder is kept as it is. An empty
// placeholder changes nothing.
void ReplacePlaceholder(CString& text, const CString& placeholder, const CString& replacement);
