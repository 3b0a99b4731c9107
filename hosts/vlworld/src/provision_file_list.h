// Setup's list of the product files (Files.dat, beside setup): per line the name of a file in
// setup's folder and the name it gets in the product folder of a server's share.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vl::vlworld {

struct FileList {
    std::vector<std::string> sources;
    std::vector<std::string> targets;
};

// The source is the line's first 20 characters without the blanks on their right, the target
// its last 20 without the blanks on their left, whatever the line's length; every line adds
// one entry, a blank one two empty names.
void AddFileListLine(std::string_view line, FileList& list);

// Reads folder/Files.dat; false, with the error text set, when it cannot be read.
bool ReadFileList(const std::filesystem::path& folder, FileList& list, std::string& errorText);

}  // namespace vl::vlworld
