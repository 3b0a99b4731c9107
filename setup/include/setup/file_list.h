// Setup's list of the product files (Files.dat, beside setup): per line the name of a file in
// setup's folder and the name it gets in the product folder of a server's share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vl::setup {

struct FileList {
    std::vector<std::string> sources;
    std::vector<std::string> targets;
};

// The names that appear in the product folder after an installation without being copied
// (help indexes, the service's form configuration, the user lists); removals delete them.
extern const char* const kInstalledOnlyNames[10];

// A name setup may join to its folder or to the product folder: one or more plain names
// separated by "\" (no drive, no leading "\", no "." or ".." level, no empty level).
bool IsRelativeFileName(std::string_view name);
// A name in the product folder: a plain name, or one in its "doc" folder ("doc\NAME").
bool IsProductFileName(std::string_view name);

// The source is the line's first 20 characters without the blanks on their right, the target
// its last 20 without the blanks on their left, whatever the line's length. A line of blanks
// adds nothing. FALSE, nothing added, for a line whose names are empty or not names that stay
// inside their folders: copying or deleting an empty name would act on the folder itself.
bool AddFileListLine(std::string_view line, FileList& list);

// Reads the list from the file (a Windows path); FALSE with errorText set when the file cannot
// be read or one of its lines is not a valid entry. The list is only filled on success.
bool ReadFileList(const std::string& path, FileList& list, std::string& errorText);

}  // namespace vl::setup
