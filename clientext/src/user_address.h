// The logged-on user's e-mail address (his directory name) as the session's identity gives it,
// and the site name inside it.
#pragma once

#include <mapi/session.h>

#include <optional>
#include <string>
#include <string_view>

namespace vl::clientext {

enum class AddressStep { Identity, Entry, Properties, Address };

struct UserAddress {
    HRESULT result = S_OK;  // the failing request's result, or a warning of the property read
    AddressStep failedStep = AddressStep::Address;
    std::string address;  // whole, however long; empty unless found
    bool Found() const { return !address.empty() && result == S_OK; }
};

// Reads PR_EMAIL_ADDRESS of the session's identity; every buffer and object it took is freed
// again before it returns.
UserAddress ReadUserAddress(LPMAPISESSION session);

// The site of "/o=Org/ou=Site/cn=...": the text from four characters after the first "/" that
// follows the first character, up to the next "/". None when either slash is missing, the
// element is too short to hold "/ou=" or the site is empty.
std::optional<std::string> SiteOfAddress(std::string_view address);

}  // namespace vl::clientext
