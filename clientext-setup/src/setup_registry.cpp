/*
 * Wraps registry and file-system calls so that a failure comes back as false, with a readable text
 * kept in the object that made the call. A key must be opened before its values can be read or
 * written, and it is closed again on reopening or destruction. ExistingString is the quiet
 * exception: it gives none and leaves the error text alone. DeleteExtensionCaches joins the two
 * classes, reading folder names through a key and handing the resulting paths to the environment,
 * whose failures it ignores.
 */
#include "setup_registry.h"

#include <library/error_text.h>
#include <win32/errors.h>
#include <win32/files.h>
#include <win32/last_error.h>

namespace vl::clientext_setup {

namespace {

constexpr const char* kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// An empty folder would come back as a lone backslash, the root of the current drive, so callers
// rule out empty input first.
std::string WithBackslash(std::string folder) {
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    return folder;
}

// Neither result is passed on: a cache that can't be looked up or deleted doesn't stop the caller.
void DeleteCache(CEnvironment& environment, const std::string& path) {
    bool found = false;
    if (environment.FileExists(path, found) && found)
        environment.RemoveFile(path);
}

}  // namespace

// No separator is added between the two parts, so the folder must already end with a backslash, as
// the one from GetSystemFolder does.
std::string RegistrationData(const std::string& systemFolder, const std::string& fileName) {
    return "4.0;" + systemFolder + fileName + ";1;01;1";
}

CRegistryKey::~CRegistryKey() {
    Close();
}

// Resetting the handle makes a second call harmless, so an explicit Close followed by the
// destructor frees the key once.
void CRegistryKey::Close() {
    if (m_key)
        RegCloseKey(m_key);
    m_key = nullptr;
}

// Completes the sentence that the caller has already begun in m_errorText. This is why the callers
// set that text before checking their arguments and clear it once the checks have passed.
bool CRegistryKey::Misuse(const char* missing) {
    m_errorText += missing;
    m_errorText += library::SupportContactText();
    return false;
}

bool CRegistryKey::Failure(const std::string& sentence, LONG code) {
    m_errorText = sentence + library::Win32ErrorText(static_cast<DWORD>(code));
    return false;
}

bool CRegistryKey::Open(const std::string& subKey, HKEY parent, REGSAM access) {
    m_errorText = "An attempt was made to open a registry key ";
    if (subKey.empty())
        return Misuse("without a valid key name.\n\n");
    // Closed only after the name check, so a call with an empty name leaves the earlier key open.
    Close();
    m_errorText.clear();
    LONG rc = RegOpenKeyEx(parent, subKey.c_str(), 0, access, &m_key);
    if (rc != ERROR_SUCCESS) {
        m_key = nullptr;
        return Failure("Could not access registry information on this machine.\n", rc);
    }
    return true;
}

bool CRegistryKey::ReadString(std::string& value, const std::string& name, bool required) {
    value.clear();
    m_errorText = "An attempt was made to retrieve a string value from the registry ";
    if (!m_key)
        return Misuse("without a valid open registry key.\n\n");
    m_errorText.clear();
    char buffer[256] = "";
    // One byte is held back for the terminator written below, because a registry string may be
    // stored without one. Longer data makes the query fail instead of being cut.
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    LONG rc = RegQueryValueEx(m_key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                              &size);
    if (rc == ERROR_FILE_NOT_FOUND && !required)
        return true;
    if (rc != ERROR_SUCCESS)
        return Failure("Could not read registry information on this machine.\n", rc);
    buffer[size < sizeof buffer ? size : sizeof buffer - 1] = '\0';
    value = buffer;
    return true;
}

// Holds up to 1023 bytes, against 255 in ReadString, and is const because it records no error.
std::optional<std::string> CRegistryKey::ExistingString(const std::string& name) const {
    if (!m_key)
        return std::nullopt;
    char buffer[1024] = "";
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    if (RegQueryValueEx(m_key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                        &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    buffer[size < sizeof buffer ? size : sizeof buffer - 1] = '\0';
    return std::string(buffer);
}

bool CRegistryKey::WriteString(const std::string& name, const std::string& text) {
    m_errorText = "An attempt to write a string value in the registry was made ";
    if (!m_key)
        return Misuse("without a valid open registry key.\n\n");
    if (name.empty())
        return Misuse("without a valid registry value name.\n\n");
    m_errorText.clear();
    // The size counts the terminating zero, as REG_SZ data should: a text of 5 characters is
    // stored as 6 bytes.
    LONG rc =
        RegSetValueEx(m_key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                      static_cast<DWORD>(text.size() + 1));
    if (rc != ERROR_SUCCESS)
        return Failure("Could not update registry information on this machine.\n", rc);
    return true;
}

bool CRegistryKey::DeleteValue(const std::string& name) {
    m_errorText = "An attempt was made to delete a registry value ";
    if (!m_key)
        return Misuse("without a valid open registry key.\n\n");
    if (name.empty())
        return Misuse("without a valid registry value name.\n\n");
    m_errorText.clear();
    LONG rc = RegDeleteValue(m_key, name.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
        return Failure("Could not update registry information on this machine.\n", rc);
    return true;
}

bool CEnvironment::GetSystemFolder(std::string& folder) {
    if (m_systemFolder.empty()) {
        char buffer[MAX_PATH] = "";
        UINT length = GetSystemDirectory(buffer, sizeof buffer);
        // With too small a buffer the call returns the length it needs, so a result of 256 or more
        // is a failure too if MAX_PATH is 260 only when it reaches 260. The cached folder stays
        // empty then, and the next call tries again.
        if (length == 0 || length >= sizeof buffer) {
            m_errorText = "Could not locate the system directory on this machine.\n" +
                          library::Win32ErrorText(GetLastError());
            return false;
        }
        m_systemFolder = WithBackslash(buffer);
    }
    folder = m_systemFolder;
    return true;
}

bool CEnvironment::FileExists(const std::string& path, bool& found) {
    found = false;
    WIN32_FIND_DATA data{};
    HANDLE search = FindFirstFile(path.c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        found = true;
        return true;
    }
    // Taken before the text is built, since later calls may change the last error. A missing file
    // is a successful answer with found left false; other codes are failures.
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND)
        return true;
    m_errorText = "Could not locate the file: " + path + "\n" + library::Win32ErrorText(code);
    return false;
}

bool CEnvironment::RemoveFile(const std::string& path) {
    if (DeleteFile(path.c_str()))
        return true;
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND)
        return true;
    m_systemErrorCode = code;
    m_errorText = "Could not remove the file: " + path + "\n" + library::Win32ErrorText(code);
    return false;
}

void DeleteExtensionCaches(CEnvironment& environment) {
    char windows[MAX_PATH] = "";
    UINT length = GetWindowsDirectory(windows, sizeof windows);
    // A length of zero or one that doesn't fit means that the buffer holds no usable path, so this
    // cache is skipped.
    if (length > 0 && length < sizeof windows)
        DeleteCache(environment, WithBackslash(windows) + "EXTEND.DAT");
    for (const char* name : {"AppData", "Local AppData"}) {
        CRegistryKey folders;
        std::string folder;
        // The empty check keeps the path from starting at the root of the drive. A failure for one
        // folder doesn't keep the loop from trying the other.
        if (folders.Open(kShellFoldersKey, HKEY_CURRENT_USER, KEY_ALL_ACCESS) &&
            folders.ReadString(folder, name, true) && !folder.empty())
            DeleteCache(environment, WithBackslash(folder) + "Microsoft\\Outlook\\EXTEND.DAT");
        folders.Close();
    }
}

}  // namespace vl::clientext_setup
