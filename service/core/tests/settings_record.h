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

inline void WriteSettings(const library::ServiceSettings& settings) {
    library::CPropertySetArray sections;
    library::AddServiceSettings(sections, settings);
    library::CBinaryValue packed;
    ASSERT_TRUE(sections.GetAt(0)->Pack(packed));
    directory::Bytes bytes(packed.GetData(), packed.GetData() + packed.GetSize());
    directory::DirectorySchema().Ensure();
    world::World::Current().Write([&](world::Db& db) {
        std::vector<directory::Value> section;
        section.emplace_back(bytes);
        directory::WriteValues(db, directory::GetObject(db, kAgentDn),
                               *directory::FindStandardAttribute(directory::kAttrExtensionData),
                               std::move(section));
    });
}

}  // namespace vl::service::testing
