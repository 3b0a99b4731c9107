// The registry key wrapper: TRUE/FALSE results with the text of the last failure.
#include "library/registry_key.h"

#include "library/error_text.h"

#include <win32/errors.h>

#include <algorithm>
#include <cstring>

namespace vl::library {

// Wraps one registry key handle, m_key, which is closed on destruction and before another key is
// opened, and turns failed calls into false plus a text in m_errorText. VL_BUILD_KIND selects the
// operations: opening and reading strings in the nonzero kinds, writing and remote connection in
// kind 1, reading numbers in kind 2, and deletion in kind 0. Reading and writing need a key opened
// beforehand. Bad arguments go through Misuse and registry error codes through Failure.
CRegistryKey::~CRegistryKey() {
    Close();
}

void CRegistryKey::Serialize(CArchive&) {}

void CRegistryKey::AssertValid() const {}

void CRegistryKey::Dump(CDumpContext&) const {}

// Clearing m_key makes a second call harmless, which matters because the other methods and the
// destructor call this freely.
void CRegistryKey::Close() {
    if (m_key) {
        RegCloseKey(m_key);
        m_key = nullptr;
    }
}

// Appends to m_errorText, so the caller must first store the opening of the sentence there. The
// constant false lets callers return the result directly.
bool CRegistryKey::Misuse(const char* missing) {
    m_errorText += missing;
    m_errorText += SupportContactText();
    return false;
}

// Replaces m_errorText, unlike Misuse, so no opening sentence is needed beforehand.
bool CRegistryKey::Failure(const std::string& sentence, LONG code) {
    m_errorText = sentence + Win32ErrorText(static_cast<DWORD>(code));
    return false;
}

#if VL_BUILD_KIND != 0

// The arguments are checked before Close, so a refused call keeps the key that was open. Past the
// checks the old key is gone even if the new one fails to open. As Close runs before parent is
// used, parent must not be this object's own handle.
bool CRegistryKey::Open(const std::string& subKey, HKEY parent, REGSAM access, bool create) {
    m_errorText = "An attempt was made to open a registry key ";
    if (subKey.empty())
        return Misuse("without a valid key name.\n\n");
    if (!parent)
        return Misuse("without a valid handle to an open key.\n\n");
    Close();
    LONG rc = create ? RegCreateKeyEx(parent, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      access, nullptr, &m_key, nullptr)
                     : RegOpenKeyEx(parent, subKey.c_str(), 0, access, &m_key);
    if (rc != ERROR_SUCCESS) {
        // Leaves no half-set handle behind, as the other methods take a nonnull m_key for an open
        // key.
        m_key = nullptr;
        return Failure("Could not access registry information on this machine.\n", rc);
    }
    return true;
}

// A missing value with required false succeeds with an empty string, so the caller cannot tell it
// from a stored empty text.
bool CRegistryKey::ReadString(std::string& value, const std::string& name, bool required) {
    m_errorText = "An attempt was made to retrieve a string value from the registry ";
    if (!m_key)
        return Misuse("without a valid open registry key.\n\n");
    // The forms read default values, which have no name.
    if constexpr (kBuildKind == BuildKind::Administration) {
        if (name.empty())
            return Misuse("without a valid registry value name.\n\n");
    }
    m_errorText.clear();
    value.clear();
    char buffer[256] = {};
    // One byte is held back so that the zeroed buffer still ends in a null when the data has none.
    // Data above 255 bytes makes the query fail instead of being cut short.
    DWORD size = sizeof buffer - 1;
    LONG rc = RegQueryValueEx(m_key, name.c_str(), nullptr, nullptr,
                              reinterpret_cast<LPBYTE>(buffer), &size);
    if (rc == ERROR_FILE_NOT_FOUND && !required)
        return true;
    if (rc != ERROR_SUCCESS) {
        return Failure("Could not read registry information on this machine.\n", rc);
    }
    // The stored size usually counts the terminator: "abc" comes back with size 4, and strnlen
    // gives 3. The limit covers data stored without a null.
    value.assign(buffer, strnlen(buffer, std::min<DWORD>(size, sizeof buffer - 1)));
    return true;
}

#endif

#if VL_BUILD_KIND == 1

bool CRegistryKey::WriteString(const std::string& name, const std::string& text) {
    m_errorText = "An attempt to write a string value in the registry was made ";
    if (!m_key)
        return Misuse("without a valid open registry key.\n\n");
    if (name.empty())
        return Misuse("without a valid registry value name.\n\n");
    m_errorText.clear();
    // A REG_SZ size must include the terminating null, hence the 1 added to the length: "abc" is
    // written as 4 bytes.
    LONG rc =
        RegSetValueEx(m_key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                      static_cast<DWORD>(text.size() + 1));
    if (rc != ERROR_SUCCESS) {
        return Failure("Could not update the registry ", rc);
    }
    return true;
}

// The previous key is closed even when the connection then fails. On success m_key is the remote
// root, which can serve as the parent in WriteValues.
bool CRegistryKey::Connect(const std::string& machine, HKEY root) {
    Close();
    LONG rc = RegConnectRegistry(machine.c_str(), root, &m_key);
    if (rc != ERROR_SUCCESS) {
        m_key = nullptr;
        return Failure("Could not connect to the registry on the machine " + machine + ".\n", rc);
    }
    return true;
}

// Creates subKey below the open key if needed and writes the pairs in order. The first failure
// ends the loop, and values already written stay: if the second of three fails, the first remains
// and the third is not tried.
bool CRegistryKey::WriteValues(const std::string& subKey, std::span<const std::string> names,
                               std::span<const std::string> values) {
    // The arrays are parallel; a name without its value must not read past the values.
    if (values.size() < names.size()) {
        m_errorText = "An attempt was made to write registry values ";
        return Misuse("without a valid value for each name.\n\n");
    }
    // A separate object keeps m_key open as the parent, since Open on this object would close it
    // first.
    CRegistryKey key;
    bool written = key.Open(subKey, m_key, KEY_ALL_ACCESS, true);
    for (std::size_t i = 0; written && i < names.size(); ++i)
        written = key.WriteString(names[i], values[i]);
    // The failure text sits in the local object and would vanish with it.
    if (!written)
        m_errorText = key.m_errorText;
    return written;
}

std::string ServiceKeyPath(const std::string& serviceName) {
    return "System\\CurrentControlSet\\Services\\" + serviceName;
}

#endif

#if VL_BUILD_KIND == 2

// On failure, or when an optional value is missing, number is 0 once the argument checks have
// passed.
bool CRegistryKey::ReadNumber(DWORD& number, const std::string& name, bool required) {
    m_errorText = "An attempt was made to retrieve a number value from the registry ";
    if (!m_key)
        return Misuse("without a valid open registry key.\n\n");
    if (name.empty())
        return Misuse("without a valid registry value name.\n\n");
    m_errorText.clear();
    number = 0;
    // The query fills a local, so a failed read cannot leave partial data in number.
    DWORD read = 0;
    DWORD size = sizeof read;
    LONG rc = RegQueryValueEx(m_key, name.c_str(), nullptr, nullptr,
                              reinterpret_cast<LPBYTE>(&read), &size);
    if (rc == ERROR_FILE_NOT_FOUND && !required)
        return true;
    if (rc != ERROR_SUCCESS) {
        return Failure("Could not read registry information on this machine.\n", rc);
    }
    number = read;
    return true;
}

#endif

#if VL_BUILD_KIND == 0

// Any key this object held is closed, as m_key is reused for the enumeration; it is null again on
// return. Sub-keys removed before a failure stay removed.
bool CRegistryKey::DeleteKeyTree(const std::string& subKey, HKEY parent) {
    m_errorText = "An attempt was made to remove a registry key ";
    if (subKey.empty())
        return Misuse("without a valid key name.\n\n");
    if (!parent)
        return Misuse("without a valid open registry key.\n\n");
    m_errorText.clear();
    Close();
    LONG rc = RegOpenKey(parent, subKey.c_str(), &m_key);
    // A key that does not exist already meets the goal, so this counts as success.
    if (rc == ERROR_FILE_NOT_FOUND) {
        m_key = nullptr;
        return true;
    }
    if (rc != ERROR_SUCCESS) {
        m_key = nullptr;
        return Failure("Could not access the registry on this machine.\n", rc);
    }
    // Each deletion moves the next sub-key to index 0.
    for (;;) {
        char name[261] = {};
        rc = RegEnumKey(m_key, 0, name, sizeof name);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS) {
            Close();
            return Failure("Could not read registry information on this machine.\n", rc);
        }
        rc = RegDeleteKey(m_key, name);
        if (rc != ERROR_SUCCESS) {
            Close();
            return Failure("Could not update registry information on this machine.\n", rc);
        }
    }
    // RegDeleteKey refuses a key that still has sub-keys, so the key itself goes last, through its
    // parent.
    Close();
    rc = RegDeleteKey(parent, subKey.c_str());
    if (rc != ERROR_SUCCESS)
        return Failure("Could not update the registry information on this machine.\n", rc);
    return true;
}

#endif

}  // namespace vl::library
