// The text of a batch import file: a header line of column names, then one line per object,
// values separated by the column separator and optionally enclosed in the quote character.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vl::dapi {

struct ImportLine {
    int number = 0;  // 1 is the header
    std::vector<std::string> values;
};

struct ImportFile {
    std::vector<std::string> columns;
    std::vector<ImportLine> lines;  // empty lines left out
};

// Lines end in CR LF or LF; the last may have no end.
ImportFile ParseImportFile(std::string_view text, char separator, char quote);

}  // namespace vl::dapi
