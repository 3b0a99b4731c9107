// The registry key and environment operations of the extension's setup and removal programs,
// with TRUE/FALSE results and the text of the last failure, and the names they work on.
#pragma once

#include <mfc/object.h>
#include <win32/registry.h>

#include <optional>
#include <string>

namespace vl::clientext_setup {

// The mail client's key of registered extensions; it belongs to the client and is never made.
inline constexpr const char* kExtensionsKey = "Software\\Microsoft\\Exchange\\Client\\Extensions";
inline constexpr const char* kRegistrationName = "Kestrane Vellora";

// "4.0;" + folder (with its backslash) + file + ";1;01;1".
std::string RegistrationData(const std::string& systemFolder, const std::string& fileName);

class CRegistryKey : public CObject {
public:
    ~CRegistryKey() override;

    // Closes any open key, then opens the sub-key of parent (never creating it).
    bool Open(const std::string& subKey, HKEY parent, REGSAM access);
    void Close();
    bool IsOpen() const { return m_key != nullptr; }
    // A string of at most 255 bytes; a missing value fails when required, else gives "".
    bool ReadString(std::string& value, const std::string& name, bool required);
    // The value's string, or none when it is missing (or not a string).
    std::optional<std::string> ExistingString(const std::string& name) const;
    bool WriteString(const std::string& name, const std::string& text);
    // A value that does not exist counts as deleted.
    bool DeleteValue(const std::string& name);
    const std::string& GetErrorText() const { return m_errorText; }

private:
    bool Misuse(const char* missing);
    bool Failure(const std::string& sentence, LONG code);

    HKEY m_key = nullptr;
    std::string m_errorText;
};

class CEnvironment : public CObject {
public:
    void ClearError() { m_errorText.clear(); }
    // Found once and kept; always ends with a backslash.
    bool GetSystemFolder(std::string& folder);
    bool FileExists(const std::string& path, bool& found);
    // A file that does not exist counts as removed.
    bool RemoveFile(const std::string& path);
    DWORD GetSystemErrorCode() const { return m_systemErrorCode; }
    const std::string& GetErrorText() const { return m_errorText; }

private:
    std::string m_systemFolder;
    DWORD m_systemErrorCode = 0;
    std::string m_errorText;
};

// Deletes the client's extension caches (EXTEND.DAT) of the Windows folder and of the current
// user's application data folders, silently: the client rebuilds them.
void DeleteExtensionCaches(CEnvironment& environment);

}  // namespace vl::clientext_setup
