// Rewrites sections of an INI file through the profile functions without ever leaving it half
// rewritten: each profile write replaces the whole file, so the writes go to a copy in the same
// folder, and the copy replaces the file only when every one of them succeeded.
#pragma once

#include "mfc/cstring.h"

namespace vl::rules {

class IniRewrite {
public:
    // Starts from a copy of the file, or from nothing when there is no file yet. The copy's
    // name begins with the prefix (at most three characters are used).
    IniRewrite(const CString& path, const char* copyPrefix);
    // Removes the copy; the file stays as it was unless Commit put the copy in place.
    ~IniRewrite();
    IniRewrite(const IniRewrite&) = delete;
    IniRewrite& operator=(const IniRewrite&) = delete;

    // Every section of that name, without regard to case.
    void DeleteSection(const char* section);
    void WriteValue(const char* section, const char* key, const CString& value);
    // A section header without keys: the profile functions make sections only with a key, so a
    // placeholder key is written and deleted again.
    void WriteEmptySection(const char* section, const char* placeholderKey);

    // Puts the copy in place of the file. False when any step failed; the file is then as it
    // was before.
    bool Commit();

private:
    void Check(BOOL succeeded);
    void RemoveCopy();

    CString m_path;
    CString m_copy;  // empty once removed, or when none could be made
    bool m_ok = true;
};

}  // namespace vl::rules
