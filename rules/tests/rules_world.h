// A world for the rule tables' tests: a server whose share holds the product folder, and a
// workstation the tests run on, as the administration programs do.
#pragma once

#include "win32/files.h"

#include "mfc/string_list.h"

#include <organization/organization_test.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::rules::testing {

inline constexpr const char* kProductFolder = "\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\";

class RulesWorld : public vl::organization::testing::OrganizationTest {
protected:
    void SetUp() override {
        OrganizationTest::SetUp();
        SmallWorld({"admin", "secret", "Administrator"});
        CreateFolders(kProductFolder);
    }

    static std::string InProductFolder(std::string_view name) {
        return kProductFolder + std::string(name);
    }
    static bool Exists(const std::string& path) {
        return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // The names in a folder, so that a test sees a copy left behind.
    static std::vector<std::string> FilesIn(const std::string& folder) {
        std::vector<std::string> names;
        WIN32_FIND_DATA found;
        HANDLE find = FindFirstFile((folder + "*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE)
            return names;
        do {
            std::string name = found.cFileName;
            if (name != "." && name != "..")
                names.push_back(name);
        } while (FindNextFile(find, &found));
        FindClose(find);
        return names;
    }
    static void AddFault(std::string operation, std::uint32_t code,
                         std::optional<std::string> match = std::nullopt,
                         vl::world::FaultWhen when = vl::world::FaultWhen::Always, int n = 1,
                         std::optional<std::string> machine = std::nullopt) {
        OrganizationTest::AddFault(
            {std::move(operation), code, std::move(machine), std::move(match), when, n});
    }
};

inline void Fill(CStringList& list, std::initializer_list<const char*> entries) {
    list.RemoveAll();
    for (const char* entry : entries)
        list.AddTail(entry);
}

inline std::vector<std::string> Entries(const CStringList& list) {
    std::vector<std::string> entries;
    for (POSITION position = list.GetHeadPosition(); position;)
        entries.push_back(list.GetNext(position));
    return entries;
}

// The section names, spelled here on their own so that a slip in the product's table shows.
inline constexpr const char* kSectionNames[30] = {
    "Address",
    "City",
    "State/Province",
    "Zip/Postal Code",
    "Country",
    "Title",
    "Company",
    "Department",
    "Office",
    "Assistant",
    "Business",
    "Business2",
    "Fax",
    "Assistant Phone",
    "Home",
    "Home2",
    "Mobile",
    "Pager",
    "Custom 1",
    "Custom 2",
    "Custom 3",
    "Custom 4",
    "Custom 5",
    "Custom 6",
    "Custom 7",
    "Custom 8",
    "Custom 9",
    "Custom 10",
    "Manager",
    "Direct Reports",
};

}  // namespace vl::rules::testing
