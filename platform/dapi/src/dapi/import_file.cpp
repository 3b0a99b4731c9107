// Splitting an import file into lines and values.
#include "import_file.h"

namespace vl::dapi {

namespace {

// Splits delimited text into a header row and data rows. ParseImportFile walks the text line by
// line and passes each non-empty line to SplitLine, which cuts it at the separator and strips one
// enclosing pair of quotes. A trailing separator yields a last empty value, so "a,b," gives three.
std::vector<std::string> SplitLine(std::string_view line, char separator, char quote) {
    std::vector<std::string> values;
    std::size_t start = 0;
    while (true) {
        std::size_t end = line.find(separator, start);
        std::string_view value = line.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (quote && value.size() >= 2 && value.front() == quote && value.back() == quote)
            value = value.substr(1, value.size() - 2);
        values.emplace_back(value);
        if (end == std::string_view::npos)
            return values;
        start = end + 1;
    }
}

}  // namespace

ImportFile ParseImportFile(std::string_view text, char separator, char quote) {
    ImportFile file;
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        // Empty lines are counted before they are skipped, so numbers match the text: in "A\n\nx"
        // the line x is number 3.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        // SplitLine returns at least one value, so columns is empty only until the header is
        // taken.
        if (file.columns.empty())
            file.columns = SplitLine(line, separator, quote);
        else
            file.lines.push_back({number, SplitLine(line, separator, quote)});
    }
    return file;
}

}  // namespace vl::dapi
