// Writes the service's settings record as setup and the administrator's page do: the packed
// "VLDATA" section alone in the agent's Extension-Data.
#pragma once

#include "service_world.h"

#include <directory/attribute_schema.h>
#include <directory/attribute_value.h>
#include <directory/directory_store.h>
#include <library/binary_value.h>
#include <library/property_set.h>
#include <library/service_settings.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <vector>

namespace vl::service::testing {

// Any section, packed, as the agent's one section.
inline void WriteSection(library::CPropertySet& section) {
    library::CBinaryValue packed;
    ASSERT_TRUE(section.Pack(packed));
    directory::Bytes bytes(packed.GetData(), packed.GetData() + packed.GetSize());
    directory::DirectorySchema().Ensure();
    world::World::Current().Write([&](world::Db& db) {
        std::vector<directory::Value> values;
        values.emplace_back(bytes);
        directory::WriteValues(db, directory::GetObject(db, kAgentDn),
                               *directory::FindStandardAttribute(directory::kAttrExtensionData),
                               std::move(values));
    });
}

inline void WriteSettings(const library::ServiceSettings& settings) {
    library::CPropertySetArray sections;
    WriteSection(*library::AddServiceSettings(sections, settings));
}

// The four flags as the 16-bit values a writer may store: any value but 0 is TRUE.
struct StoredFlags {
    BOOL authorizationRequired = 0;
    BOOL hideUserForm = 0;
    BOOL managerAuthorizes = 0;
    BOOL changeMarker = 0;
};

// The record with the texts and the number of the settings and the flags stored as given.
inline void WriteSettings(const library::ServiceSettings& settings, StoredFlags flags) {
    library::CPropertySet section;
    section.m_name = library::kServiceSettingsSection;
    auto id = [](int position) { return PROP_ID(library::kServiceSettingsTags[position]); };
    section.AddString(settings.changePermissions, id(0));
    section.AddBool(flags.authorizationRequired, id(1));
    section.AddString(settings.authorizerName, id(2));
    section.AddString(settings.authorizerAddress, id(3));
    section.AddString(settings.authorizerAddressType, id(4));
    section.AddBool(flags.hideUserForm, id(5));
    section.AddBool(flags.managerAuthorizes, id(6));
    section.AddLong(settings.reminderDays, id(7));
    section.AddBool(flags.changeMarker, id(8));
    WriteSection(section);
}

}  // namespace vl::service::testing
