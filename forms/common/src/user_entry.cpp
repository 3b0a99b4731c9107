// The session user's directory entry.
#include <forms/user_entry.h>

#include <forms/form_object.h>

namespace vl::forms {

// Goes from the session's identity to the opened entry and then to its full property array. Each
// failure shows its own message and stops there; what was obtained stays in the caller's entry and
// values.
HRESULT ReadUserEntry(IMAPISession* session, com::Ptr<IMAPIProp>& entry, PropertyValues& values) {
    ULONG size = 0;
    LPENTRYID id = nullptr;
    HRESULT hr = session->QueryIdentity(&size, &id);
    if (FAILED(hr)) {
        ShowFormError("Could not query your identity.");
        return hr;
    }
    ULONG type = 0;
    hr = session->OpenEntry(size, id, nullptr, 0, &type, reinterpret_cast<LPUNKNOWN*>(entry.Out()));
    // Freed before the result is tested, so the failure path releases it too.
    MAPIFreeBuffer(id);
    if (FAILED(hr)) {
        ShowFormError("Could not open your user entry.");
        return hr;
    }
    hr = entry->GetProps(nullptr, 0, values.Count(), values.Out());
    if (FAILED(hr)) {
        ShowFormError("Could not retrieve your user properties.");
        return hr;
    }
    return S_OK;
}

}  // namespace vl::forms
