// Naming, reading and value texts of the rule files: the rule sections of the language files
// and the user-list file, both read and written with the profile functions.
#pragma once

#include "ini_rewrite.h"

#include "mfc/cstring.h"
#include "mfc/string_list.h"

namespace vl::rules {

// "\\server\ADD-INS\VLADMIN\I386\" followed by the file name: the product folder of the
// server's add-ins share.
CString ProductFolderFile(const CString& server, const CString& fileName);

// A value as a buffer of 1024 characters takes it: at most 1023 characters, empty when the key
// or the file is missing.
CString ReadProfileText(const CString& path, const char* section, const char* key);

// Appends the values of the keys numbered 1, 2, ... (keyFormat holds one %d). The first key
// that is missing or empty ends the list, so whatever follows a gap is not read.
void ReadNumberedValues(const CString& path, const char* section, const char* keyFormat,
                        CStringList& list);

// Writes the list's entries as the keys numbered 1, 2, ... (keyFormat holds one %d), each as
// ProfileValueText gives it.
void WriteNumberedValues(IniRewrite& file, const char* section, const char* keyFormat,
                         const CStringList& list);

// The text to write so that the profile reader gives the value back: it drops the blanks around
// a value and one pair of enclosing quotes, so such a value is written in quotes.
CString ProfileValueText(const CString& value);

}  // namespace vl::rules
