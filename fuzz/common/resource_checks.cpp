// Every reader of a module's resources run over one resource file, as the programs read them.
#include "resource_checks.h"

#include "fuzz_check.h"

#include <rc/dialog_template.h>
#include <rc/menu.h>
#include <rc/resource_error.h>
#include <rc/string_table.h>
#include <rc/version_info.h>

#include <cstddef>
#include <string>

namespace vl::fuzz {

namespace {

using vl::rc::ResourceError;

template <typename F>
void Guarded(F&& read) {
    try {
        read();
    } catch (const ResourceError&) {
        // A damaged resource is refused: that is the reader's answer.
    }
}

std::size_t Touch(std::span<const std::byte> bytes) {
    std::size_t sum = 0;
    for (std::byte b : bytes)
        sum += static_cast<std::size_t>(b);
    return sum;
}

// A version value is handed out as a terminated string (VerQueryValue), so each one must end in
// its zero byte.
void ReadVersion(std::span<const std::byte> data) {
    vl::rc::VersionInfo info = vl::rc::ParseVersionInfo(data);
    for (const char* path : {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo"}) {
        if (auto value = vl::rc::FindVersionValue(data, path))
            Touch(*value);
    }
    for (const auto& table : info.stringTables) {
        for (const auto& [name, text] : table.values) {
            std::string path = "\\StringFileInfo\\" + table.key + "\\" + name;
            auto value = vl::rc::FindVersionValue(data, path);
            if (!value)
                continue;  // a name with a backslash or an earlier one of the same name
            VL_FUZZ_CHECK(!value->empty() && value->back() == std::byte{0});
        }
    }
}

}  // namespace

void ReadEveryResource(const vl::rc::ResourceFile& file) {
    for (const auto& resource : file.Resources()) {
        Touch(resource.data);
        if (!resource.type.IsId())
            continue;
        switch (resource.type.Id()) {
            case vl::rc::kTypeDialog:
                Guarded([&] { vl::rc::ParseDialogTemplate(resource.data); });
                break;
            case vl::rc::kTypeMenu:
                Guarded([&] { vl::rc::ParseMenu(resource.data); });
                break;
            case vl::rc::kTypeString:
                if (resource.name.IsId() && resource.name.Id() > 0) {
                    auto first = static_cast<std::uint16_t>((resource.name.Id() - 1) * 16);
                    for (std::uint16_t i = 0; i < 16; ++i)
                        Guarded([&] {
                            file.FindString(static_cast<std::uint16_t>(first + i),
                                            resource.language);
                        });
                }
                break;
            case vl::rc::kTypeMessageTable:
                // An id no table holds reads the whole table.
                Guarded([&] { file.FindMessage(0xFFFFFFFF, resource.language); });
                break;
            case vl::rc::kTypeVersion:
                Guarded([&] { ReadVersion(resource.data); });
                break;
            default:
                break;
        }
    }
}

}  // namespace vl::fuzz
