// The user's address from his own address-book entry, and its site element.
#include "user_address.h"

#include <mapi/memory.h>
#include <mapi/property_tags.h>
#include <mapi/property_value.h>
#include <mapi/prop.h>

namespace vl::clientext {

namespace {

// Goes from the session's identity to its address-book entry and copies the e-mail address from
// there; cutting the site out of such an address is separate, plain text work. A request that
// fails ends the read with its step and result. The two holders free what MAPI handed over on
// every return path.
struct MapiBuffer {
    void* data = nullptr;
    ~MapiBuffer() {
        if (data)
            MAPIFreeBuffer(data);
    }
};

struct Released {
    IUnknown* object = nullptr;
    ~Released() {
        if (object)
            object->Release();
    }
};

}  // namespace

UserAddress ReadUserAddress(LPMAPISESSION session) {
    UserAddress found;
    ULONG idSize = 0;
    MapiBuffer id;
    LPENTRYID entryId = nullptr;
    found.result = session->QueryIdentity(&idSize, &entryId);
    id.data = entryId;
    if (FAILED(found.result)) {
        found.failedStep = AddressStep::Identity;
        return found;
    }
    ULONG type = 0;
    Released entry;
    found.result = session->OpenEntry(idSize, entryId, nullptr, 0, &type, &entry.object);
    // Success without an object is turned into E_FAIL, so a caller that tests only with FAILED
    // still notices it.
    if (FAILED(found.result) || !entry.object) {
        found.failedStep = AddressStep::Entry;
        found.result = FAILED(found.result) ? found.result : E_FAIL;
        return found;
    }
    ULONG count = 0;
    LPSPropValue values = nullptr;
    MapiBuffer properties;
    found.result = static_cast<IMAPIProp*>(entry.object)->GetProps(nullptr, 0, &count, &values);
    properties.data = values;
    // Stricter than FAILED: a warning also ends the read, leaving a success code with an empty
    // address.
    if (found.result != S_OK) {
        found.failedStep = AddressStep::Properties;
        return found;
    }
    for (ULONG i = 0; values && i < count; ++i)
        if (values[i].ulPropTag == PR_EMAIL_ADDRESS && values[i].Value.lpszA)
            found.address = values[i].Value.lpszA;
    return found;
}

std::optional<std::string> SiteOfAddress(std::string_view address) {
    if (address.size() < 2)
        return std::nullopt;
    // The search starts at 1 to pass over the leading slash. In "/o=Acme/ou=East/cn=x" first is 7,
    // second 15 and begin 11, which leaves the four characters "East".
    std::size_t first = address.find('/', 1);
    if (first == std::string_view::npos)
        return std::nullopt;
    std::size_t second = address.find('/', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    // "/ou=" is skipped without reading it; an element too short for it has no site.
    std::size_t begin = first + 4;
    if (begin >= second)
        return std::nullopt;
    return std::string(address.substr(begin, second - begin));
}

}  // namespace vl::clientext
