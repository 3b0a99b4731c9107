// Copies of form files, written whole before they take the target's name.
#include "form_files.h"

#include "form_store.h"
#include "mapi/error_info.h"

#include <system_error>

namespace vl::mapi::forms {

void CopyFormFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::create_directories(to.parent_path(), ec);
    std::filesystem::path partial = to;
    partial += ".partial-" + NewFolderName();
    if (!ec)
        std::filesystem::copy_file(from, partial, std::filesystem::copy_options::overwrite_existing,
                                   ec);
    if (!ec)
        std::filesystem::rename(partial, to, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw MapiFailure(
            ec == std::errc::no_space_on_device ? MAPI_E_NOT_ENOUGH_DISK : MAPI_E_DISK_ERROR,
            "The form file " + from.filename().string() + " could not be copied: " + ec.message() +
                ".");
    }
}

void RemoveFormFolder(const std::filesystem::path& folder) {
    // Leftovers take room and nothing else: a failure here must not undo what succeeded.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace vl::mapi::forms
