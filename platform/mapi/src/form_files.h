// Copying a form's files between the library and the machines of the world.
#pragma once

#include <filesystem>

namespace vl::mapi::forms {

// Copies a file with its mode (a form's program stays executable). The copy is written beside
// the target and renamed over it, so that nobody sees half a file and a program that runs
// from an older copy keeps running. Throws MapiFailure.
void CopyFormFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a folder of form files that is no longer wanted; what cannot be removed stays.
void RemoveFormFolder(const std::filesystem::path& folder);

}  // namespace vl::mapi::forms
