/*
 * Copies a resource embedded in a module out to a file. Load finds and locks the resource and
 * keeps its handles and data pointer in members; WriteToFile, which needs a successful Load first,
 * writes those bytes out. Both begin by clearing the last error and report failure by returning
 * false, with the code and text left for the caller to fetch.
 */
#include "resource_file.h"

#include <library/error_text.h>
#include <win32/errors.h>
#include <win32/files.h>
#include <win32/handles.h>
#include <win32/last_error.h>

namespace vl::clientext_setup {

void CResourceFile::ClearError() {
    m_errorCode = 0;
    m_errorText.clear();
}

// Always returns false, so that a caller can record the error and leave in one statement.
bool CResourceFile::Failure(const std::string& text, DWORD code) {
    m_errorCode = code;
    m_errorText = text + library::Win32ErrorText(code);
    return false;
}

bool CResourceFile::Load(HMODULE module, UINT id, LPCSTR type) {
    ClearError();
    m_module = module;
    // Cleared first, so that a Load that fails after an earlier success leaves no old data for
    // WriteToFile to write.
    m_loaded = nullptr;
    m_data = nullptr;
    // FindResource reads a name starting with # as a decimal identifier: 129 becomes "#129".
    std::string name = "#" + std::to_string(id);
    m_resource = FindResource(module, name.c_str(), type);
    if (!m_resource)
        return Failure("Could not locate a resource in this executable file.\n", GetLastError());
    m_loaded = LoadResource(module, m_resource);
    if (!m_loaded)
        return Failure("Could not load a resource from this file.\n", GetLastError());
    m_data = LockResource(m_loaded);
    if (!m_data)
        return Failure("Could not lock a resource from this file.\n", GetLastError());
    return true;
}

bool CResourceFile::WriteToFile(const std::string& path) {
    ClearError();
    if (!m_data) {
        m_errorText =
            "An attempt was made to write resource data to a file without loading the "
            "resource first.";
        return false;
    }
    DWORD size = SizeofResource(m_module, m_resource);
    if (size == 0)
        return Failure("Could not access information about a resource in this file.\n",
                       GetLastError());
    const std::string fileFailure = "Could not create or write data to the file: " + path + "\n";
    HANDLE file = CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Failure(fileFailure, GetLastError());
    DWORD written = 0;
    // A short write counts as a failure too. The incomplete file is left on disk, and deleting it
    // is up to the caller, as Install does.
    bool ok = WriteFile(file, m_data, size, &written, nullptr) && written == size;
    DWORD code = ok ? 0 : GetLastError();
    // CloseHandle stands first in the condition so that it runs even after a failed write. Its own
    // error counts only when the write succeeded, which keeps the earlier code.
    if (!CloseHandle(file) && ok) {
        ok = false;
        code = GetLastError();
    }
    if (!ok)
        return Failure(fileFailure, code ? code : ERROR_DISK_FULL);
    return true;
}

}  // namespace vl::clientext_setup
