// Form configuration files (Form.cfg) as the forms library reads them on installation: any text
// describes a form whose files and links can be installed, or is refused as invalid.
#include "form_config.h"

#include "fuzz_check.h"

#include <mapi/error_info.h>
#include <mapi/errors.h>
#include <win32/files.h>
#include <world/text.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void CheckConfiguration(const vl::mapi::FormConfiguration& configuration) {
    VL_FUZZ_CHECK(!configuration.description.messageClass.empty());
    VL_FUZZ_CHECK(configuration.description.clsid.size() == 38);
    VL_FUZZ_CHECK(!configuration.platforms.empty());
    for (const auto& platform : configuration.platforms) {
        if (!platform.linkTo.empty()) {
            VL_FUZZ_CHECK(platform.files.empty());
            auto target =
                std::find_if(configuration.platforms.begin(), configuration.platforms.end(),
                             [&](const auto& other) {
                                 return vl::world::EqualsNoCase(other.name, platform.linkTo);
                             });
            VL_FUZZ_CHECK(target != configuration.platforms.end() && target->linkTo.empty());
        }
        for (std::size_t i = 0; i < platform.files.size(); ++i) {
            const std::string& name = platform.files[i].name;
            // The library and the workstations put the file under this name into a folder of
            // their own: it must stay a name in that folder.
            VL_FUZZ_CHECK(!name.empty() && name != "." && name != "..");
            VL_FUZZ_CHECK(name.find_first_of("\\/") == std::string::npos);
            for (std::size_t j = 0; j < i; ++j)
                VL_FUZZ_CHECK(!vl::world::EqualsNoCase(name, platform.files[j].name));
        }
        for (const auto& registration : platform.registrations)
            VL_FUZZ_CHECK(!registration.name.empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::string_view path : {"\\\\EXSRV1\\ADD-INS\\Forms\\Form.cfg", "Form.cfg", ""}) {
        try {
            CheckConfiguration(
                vl::mapi::ParseFormConfiguration(vl::win32::FromTextMode(bytes), path));
        } catch (const vl::mapi::MapiFailure& failure) {
            VL_FUZZ_CHECK(failure.Code() == MAPI_E_INVALID_PARAMETER);
        }
    }
    return 0;
}
