// One open registry key, on this machine or on a machine whose registry was connected, with
// TRUE/FALSE results and the text of the last failure.
#pragma once

#include "library/build_kind.h"

#include <mfc/object.h>
#include <win32/registry.h>
#include <win32/types.h>

#include <span>
#include <string>

namespace vl::library {

class CRegistryKey : public CObject {
public:
    CRegistryKey() = default;
    ~CRegistryKey() override;

    // Kept for the object base's order of operations; a key has nothing to archive or dump.
    void Serialize(CArchive& ar) override;
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;

    // Closes the key when one is open.
    void Close();
    const std::string& GetErrorText() const { return m_errorText; }

#if VL_BUILD_KIND != 0
    // The service only removes keys; the other builds open them.
    // Closes any open key, then opens the sub-key of parent, or creates it when create is set.
    bool Open(const std::string& subKey, HKEY parent, REGSAM access, bool create);
    // Reads a string of at most 255 bytes. A missing value gives TRUE and an empty value unless
    // it is required. The workstation build reads the default value for an empty name.
    bool ReadString(std::string& value, const std::string& name, bool required);
#endif

#if VL_BUILD_KIND == 1
    // Only the administration programs write keys and reach other machines.
    // Writes REG_SZ, its terminating zero counted in the data length.
    bool WriteString(const std::string& name, const std::string& text);
    // Connects to the root key of machine's registry; the root becomes this object's key.
    bool Connect(const std::string& machine, HKEY root);
    // Creates or opens the sub-key below this key and writes names[i] = values[i] in order,
    // stopping at the first failure.
    bool WriteValues(const std::string& subKey, std::span<const std::string> names,
                     std::span<const std::string> values);
#endif

#if VL_BUILD_KIND == 2
    // Only the forms read numbers. Reads at most 4 bytes into number; a missing value gives
    // TRUE and 0 unless it is required.
    bool ReadNumber(DWORD& number, const std::string& name, bool required);
#endif

#if VL_BUILD_KIND == 0
    // Only the service removes keys: the sub-key of parent with its direct sub-keys (one
    // level). A key that does not exist counts as removed.
    bool DeleteKeyTree(const std::string& subKey, HKEY parent);
#endif

private:
    // Sets the misuse text: the attempt already in the error text, the missing thing and the
    // support sentence. Returns false.
    bool Misuse(const char* missing);
    // Sets the failure text: the sentence and the system's text of the code. Returns false.
    bool Failure(const std::string& sentence, LONG code);

    HKEY m_key = nullptr;
    std::string m_errorText;
};

#if VL_BUILD_KIND == 1
// Only setup writes service keys. "System\CurrentControlSet\Services\" + the service name.
std::string ServiceKeyPath(const std::string& serviceName);
#endif

}  // namespace vl::library
