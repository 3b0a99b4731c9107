// Rewriting an INI file through a copy beside it.
#include "ini_rewrite.h"

#include "win32/errors.h"
#include "win32/files.h"
#include "win32/last_error.h"
#include "win32/profile.h"

#include <algorithm>

namespace vl::rules {

IniRewrite::IniRewrite(const CString& path, const char* copyPrefix) : m_path(path) {
    // The copy must be in the file's own folder: a file named without one is in the Windows
    // folder, where the profile functions look for it.
    CString folder;
    int cut = std::max({path.ReverseFind('\\'), path.ReverseFind('/'), path.ReverseFind(':')});
    if (cut >= 0) {
        folder = path.Left(cut + 1);
    } else {
        char windows[MAX_PATH];
        UINT length = GetWindowsDirectory(windows, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) {
            m_ok = false;
            return;
        }
        folder = CString(windows, static_cast<int>(length));
        m_path = folder + "\\" + path;
    }
    char copy[MAX_PATH];
    if (GetTempFileName(folder, copyPrefix, 0, copy) == 0) {
        m_ok = false;
        return;
    }
    m_copy = copy;
    if (!CopyFile(m_path, m_copy, FALSE) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        m_ok = false;
        return;
    }
    // A read-only file gives a read-only copy, which could be neither written nor removed;
    // the file's own mark still refuses the final replacement.
    Check(SetFileAttributes(m_copy, FILE_ATTRIBUTE_NORMAL));
}

IniRewrite::~IniRewrite() {
    RemoveCopy();
}

void IniRewrite::Check(BOOL succeeded) {
    if (!succeeded)
        m_ok = false;
}

void IniRewrite::DeleteSection(const char* section) {
    if (m_ok)
        Check(WritePrivateProfileString(section, nullptr, nullptr, m_copy));
}

void IniRewrite::WriteValue(const char* section, const char* key, const CString& value) {
    if (m_ok)
        Check(WritePrivateProfileString(section, key, value, m_copy));
}

void IniRewrite::WriteEmptySection(const char* section, const char* placeholderKey) {
    WriteValue(section, placeholderKey, "");
    if (m_ok)
        Check(WritePrivateProfileString(section, placeholderKey, nullptr, m_copy));
}

bool IniRewrite::Commit() {
    if (m_ok)
        Check(CopyFile(m_copy, m_path, FALSE));
    RemoveCopy();
    return m_ok;
}

// A copy that cannot be removed is only a stray temporary file: the file itself is already
// right (or untouched), so this does not make the rewrite fail.
void IniRewrite::RemoveCopy() {
    if (m_copy.IsEmpty())
        return;
    DeleteFile(m_copy);
    m_copy.Empty();
}

}  // namespace vl::rules
