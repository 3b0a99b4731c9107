// Writing and reading the settings record "VLDATA".
#include "library/service_settings.h"

#include <mapi/property_tags.h>

#include <cstring>

namespace vl::library {

namespace {

constexpr ULONG kRequiredValueCount = 5;

bool IsString(const SPropValue& value) {
    return PROP_TYPE(value.ulPropTag) == PT_STRING8 && value.Value.lpszA;
}

bool IsBoolean(const SPropValue& value) {
    return PROP_TYPE(value.ulPropTag) == PT_BOOLEAN;
}

// An optional flag: false when the record ends before it, nullopt when it is of another type.
std::optional<bool> OptionalFlag(ULONG count, const SPropValue* values, ULONG position) {
    if (position >= count)
        return false;
    if (!IsBoolean(values[position]))
        return std::nullopt;
    return values[position].Value.b != 0;
}

}  // namespace

CPropertySet* AddServiceSettings(CPropertySetArray& sections, const ServiceSettings& settings) {
    CPropertySet* set = sections.AddNew();
    set->m_name = kServiceSettingsSection;
    // Readers take the values by position, so the order here is the format.
    set->AddString(settings.changePermissions, PROP_ID(kServiceSettingsTags[0]));
    set->AddBool(settings.authorizationRequired, PROP_ID(kServiceSettingsTags[1]));
    set->AddString(settings.authorizerName, PROP_ID(kServiceSettingsTags[2]));
    set->AddString(settings.authorizerAddress, PROP_ID(kServiceSettingsTags[3]));
    set->AddString(settings.authorizerAddressType, PROP_ID(kServiceSettingsTags[4]));
    set->AddBool(settings.hideUserForm, PROP_ID(kServiceSettingsTags[5]));
    set->AddBool(settings.managerAuthorizes, PROP_ID(kServiceSettingsTags[6]));
    set->AddLong(settings.reminderDays, PROP_ID(kServiceSettingsTags[7]));
    set->AddBool(settings.changeMarker, PROP_ID(kServiceSettingsTags[8]));
    return set;
}

std::optional<ServiceSettings> ReadServiceSettings(ULONG count, const SPropValue* values) {
    if (!values || count < kRequiredValueCount)
        return std::nullopt;
    // A value of the wrong type at a position is an invalid record, never a misread one.
    if (!IsString(values[0]) || !IsBoolean(values[1]) || !IsString(values[2]) ||
        !IsString(values[3]) || !IsString(values[4]))
        return std::nullopt;
    if (std::strlen(values[0].Value.lpszA) != kChangePermissionCount)
        return std::nullopt;
    ServiceSettings settings;
    settings.changePermissions = values[0].Value.lpszA;
    settings.authorizationRequired = values[1].Value.b != 0;
    settings.authorizerName = values[2].Value.lpszA;
    settings.authorizerAddress = values[3].Value.lpszA;
    settings.authorizerAddressType = values[4].Value.lpszA;
    auto hide = OptionalFlag(count, values, 5);
    auto manager = OptionalFlag(count, values, 6);
    auto marker = OptionalFlag(count, values, 8);
    if (!hide || !manager || !marker)
        return std::nullopt;
    if (count > 7) {
        if (PROP_TYPE(values[7].ulPropTag) != PT_LONG)
            return std::nullopt;
        settings.reminderDays = values[7].Value.l;
    }
    settings.hideUserForm = *hide;
    settings.managerAuthorizes = *manager;
    settings.changeMarker = *marker;
    return settings;
}

}  // namespace vl::library
