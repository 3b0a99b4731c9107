// CResourceFile: one custom resource of a module written out to a file unchanged.
#pragma once

#include <mfc/object.h>
#include <win32/resource.h>

#include <string>

namespace vl::clientext_setup {

class CResourceFile : public CObject {
public:
    // Finds "#<id>" of the type in the module, loads and locks it; false with the error set.
    bool Load(HMODULE module, UINT id, LPCSTR type);
    // Creates (or replaces) the file with every byte of the loaded resource.
    bool WriteToFile(const std::string& path);

    DWORD GetErrorCode() const { return m_errorCode; }
    const std::string& GetErrorText() const { return m_errorText; }

private:
    void ClearError();
    bool Failure(const std::string& text, DWORD code);

    HMODULE m_module = nullptr;
    HRSRC m_resource = nullptr;
    HGLOBAL m_loaded = nullptr;
    const void* m_data = nullptr;
    DWORD m_errorCode = 0;
    std::string m_errorText;
};

}  // namespace vl::clientext_setup
