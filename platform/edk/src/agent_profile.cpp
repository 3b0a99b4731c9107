// The mailbox-agent profile: the agent's mailbox is the site DN followed by the service's
// common name, on its home directory server, both from the service's parameters.
#include "edk/agent_profile.h"

#include "kit_results.h"

#include <mapi/profiles.h>
#include <win32/errors.h>
#include <win32/registry.h>

#include <optional>
#include <string>

namespace vl::edk {

namespace {

// The service's name and "\Parameters" are appended to this to form the key that is read.
constexpr const char* kServicesKey = "System\\CurrentControlSet\\Services\\";

// Gives the registry's usual failures their MAPI codes, so that a missing key and a missing value
// look the same to the caller. Other codes pass through as Win32 results.
HRESULT RegistryResult(LONG code) {
    switch (code) {
        case ERROR_SUCCESS:
            return S_OK;
        case ERROR_FILE_NOT_FOUND:
            return MAPI_E_NOT_FOUND;
        case ERROR_ACCESS_DENIED:
            return MAPI_E_NO_ACCESS;
        default:
            return HresultFromWin32(static_cast<DWORD>(code));
    }
}

// A REG_SZ value without its terminating zero.
HRESULT ReadText(HKEY key, const char* name, std::string& text) {
    DWORD type = 0;
    DWORD size = 0;
    // Without a buffer the call only reports type and size; the text is then sized to fit and
    // filled by the second call.
    LONG rc = RegQueryValueEx(key, name, nullptr, &type, nullptr, &size);
    // A value of another type counts as missing.
    if (rc == ERROR_SUCCESS && type != REG_SZ)
        return MAPI_E_NOT_FOUND;
    if (rc == ERROR_SUCCESS) {
        text.assign(size, '\0');
        rc = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()),
                             &size);
        // The second call sets the size to what it really read, which may be less than was
        // announced.
        text.resize(size);
    }
    // The stored size usually includes the terminating zero: "abc" comes back as four bytes. Some
    // writers leave it out or add more, so all zeros at the end go.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    // An empty text is treated like an absent value, since no usable name could be built from it.
    if (rc == ERROR_SUCCESS && text.empty())
        return MAPI_E_NOT_FOUND;
    return RegistryResult(rc);
}

struct ServiceParameters {
    std::string homeDsa;
    std::string siteDn;
    std::string objectGuid;
    std::string commonName;
};

// Reads the values in turn and stops at the first failure, whose code becomes the result; the
// fields after it stay empty.
HRESULT ReadParameters(const std::string& service, ServiceParameters& parameters) {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyEx(HKEY_LOCAL_MACHINE, (kServicesKey + service + "\\Parameters").c_str(), 0,
                           KEY_READ, &key);
    if (rc != ERROR_SUCCESS)
        return RegistryResult(rc);
    HRESULT hr = ReadText(key, "HomeDSA", parameters.homeDsa);
    if (hr == S_OK)
        hr = ReadText(key, "SiteDN", parameters.siteDn);
    // The agent's kind; the profile needs no more than its presence.
    if (hr == S_OK)
        hr = ReadText(key, "ObjectGUID", parameters.objectGuid);
    if (hr == S_OK)
        hr = ReadText(key, "CommonName", parameters.commonName);
    // Reached whether or not a value failed, so an opened key is closed on both paths.
    RegCloseKey(key);
    return hr;
}

}  // namespace

HRESULT CreateAgentProfile(LPCSTR serviceName, LPCSTR profileName) {
    if (!serviceName || !*serviceName || !profileName || !*profileName)
        return MAPI_E_INVALID_PARAMETER;
    if (HRESULT hr = CheckKitFault("CreateAgentProfile", serviceName); hr != S_OK)
        return hr;
    return Guarded([&] {
        ServiceParameters parameters;
        if (HRESULT hr = ReadParameters(serviceName, parameters); hr != S_OK)
            return hr;
        // The two parts are joined with nothing between them, so the common name must bring its
        // own leading slash: "/o=Acme/ou=East" and "/cn=Recipients/cn=agent" give
        // "/o=Acme/ou=East/cn=Recipients/cn=agent".
        return mapi::CreateMailboxProfile(profileName, parameters.siteDn + parameters.commonName,
                                          parameters.homeDsa);
    });
}

}  // namespace vl::edk
