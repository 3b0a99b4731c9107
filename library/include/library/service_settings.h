// The service's settings record: nine values in the extension-data section "VLDATA" of the
// mailbox agent. Setup and remote configuration write it; the service reads it by position.
#pragma once

#include "library/property_set.h"

#include <mapi/property_value.h>
#include <win32/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace vl::library {

inline constexpr const char* kServiceSettingsSection = "VLDATA";
// One change-permission character per property slot.
inline constexpr std::size_t kChangePermissionCount = 30;
// The tags that the writers use, in the record's order. Readers go by position: the
// administrator extension writes identifier 1 on every value.
inline constexpr ULONG kServiceSettingsTags[] = {0x6800001E, 0x6801000B, 0x6802001E,
                                                 0x6803001E, 0x6804001E, 0x6805000B,
                                                 0x6806000B, 0x68070003, 0x6808000B};

struct ServiceSettings {
    // One character per property slot in slot order: '0' nobody may change the property,
    // '1' all users, '2' the users of the property's user list.
    std::string changePermissions;
    bool authorizationRequired = false;
    std::string authorizerName;
    std::string authorizerAddress;
    std::string authorizerAddressType;
    bool hideUserForm = false;
    // The requester's manager authorizes instead of the configured authorizer.
    bool managerAuthorizes = false;
    LONG reminderDays = 0;
    // Changed by every apply of the administrator extension, so that the record changes.
    bool changeMarker = false;

    friend bool operator==(const ServiceSettings&, const ServiceSettings&) = default;
};

// Appends the record to sections as a new set named "VLDATA" with the nine values in order.
CPropertySet* AddServiceSettings(CPropertySetArray& sections, const ServiceSettings& settings);

// The record from an unpacked section, or nullopt when it is not a valid one: fewer than five
// values, no array, a first value that is not a string of exactly 30 characters, or any value
// of another type than its position holds. Values 5 to 8 may be missing and count as 0.
std::optional<ServiceSettings> ReadServiceSettings(ULONG count, const SPropValue* values);

}  // namespace vl::library
