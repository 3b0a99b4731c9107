// Reading Files.dat.
#include "setup/file_list.h"

#include <library/error_text.h>
#include <mfc/file_exception.h>
#include <mfc/stdio_file.h>

#include <algorithm>
#include <memory>

namespace vl::setup {

namespace {

// Turns fixed-width lines into pairs of names and refuses a name that could lead outside its
// folder. ReadFileList hands each line to AddFileListLine, which cuts out two fields of this width
// and checks the source with IsRelativeFileName and the target with IsProductFileName; both rest
// on IsPlainName for a single level. The first bad line ends the reading, and the caller's list is
// replaced only after the last line.
constexpr std::size_t kFieldWidth = 20;

// A name of one level that the file system takes as it stands: no separator, no drive, none of
// the characters it refuses, and not only blanks or dots.
bool IsPlainName(std::string_view name) {
    // This also refuses the empty name, which is how a leading, trailing or doubled "\" fails in
    // IsRelativeFileName.
    if (name.find_first_not_of(" .") == std::string_view::npos)
        return false;
    // Without the cast, a letter above 0x7F would be negative where char is signed and would count
    // as a control character. A tab is refused.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            return false;
    return true;
}

}  // namespace

const char* const kInstalledOnlyNames[10] = {
    "VLUFORM.GID", "VLAFORM.GID", "FORM.CFG",    "MSGTEXT.INI", "MSGTEXT.BAK",
    "VELLORA.GID", "VLADMIN.GID", "VELLORA.HLP", "VLADMIN.HLP", "USERLISTS.INI"};

bool IsRelativeFileName(std::string_view name) {
    if (name.empty())
        return false;
    for (std::size_t start = 0;;) {
        std::size_t end = name.find('\\', start);
        // At the last level end is npos, and substr cuts the huge count to what is left. "doc\"
        // gives "doc" and then an empty level, so it is refused.
        if (!IsPlainName(name.substr(start, end - start)))
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

bool IsProductFileName(std::string_view name) {
    std::size_t separator = name.find('\\');
    if (separator == std::string_view::npos)
        return IsPlainName(name);
    std::string_view folder = name.substr(0, separator);
    // Setting bit 0x20 folds the case of these letters, so "DOC" matches too. IsPlainName refuses
    // a further "\", which limits the depth to one folder.
    return folder.size() == 3 && (folder[0] | 0x20) == 'd' && (folder[1] | 0x20) == 'o' &&
           (folder[2] | 0x20) == 'c' && IsPlainName(name.substr(separator + 1));
}

bool AddFileListLine(std::string_view line, FileList& list) {
    if (line.find_first_not_of(' ') == std::string_view::npos)
        return true;
    std::string_view source = line.substr(0, kFieldWidth);
    // A line of up to 20 characters serves as both fields: "README.TXT" alone is copied under its
    // own name. From 40 characters on, the fields no longer overlap.
    std::string_view target =
        line.size() > kFieldWidth ? line.substr(line.size() - kFieldWidth) : line;
    source.remove_suffix(source.size() - (source.find_last_not_of(' ') + 1));
    target.remove_prefix(std::min(target.find_first_not_of(' '), target.size()));
    if (!IsRelativeFileName(source) || !IsProductFileName(target))
        return false;
    // Both names are checked before either is added, so sources[i] and targets[i] stay a pair.
    // Initialize later appends names to targets alone, behind the pairs.
    list.sources.emplace_back(source);
    list.targets.emplace_back(target);
    return true;
}

bool ReadFileList(const std::string& path, FileList& list, std::string& errorText) {
    FileList read;
    CStdioFile file;
    CFileException error;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::typeText, &error)) {
        errorText = "Could not read the file: " + path + "\n" +
                    library::Win32ErrorText(static_cast<DWORD>(error.m_lOsError));
        return false;
    }
    int number = 0;
    try {
        for (CString line; file.ReadString(line);) {
            ++number;
            std::string_view text(static_cast<const char*>(line), line.GetLength());
            if (!AddFileListLine(text, read)) {
                errorText = "The file " + path + " is not a valid list of files: line " +
                            std::to_string(number) + " (\"" + std::string(text) +
                            "\") does not name a file in setup's folder and a file in the "
                            "product folder.";
                return false;
            }
        }
    } catch (CFileException* exception) {
        // MFC throws a pointer that the catcher must release with Delete; the owner does so after
        // the error code has been read.
        std::unique_ptr<CFileException, void (*)(CFileException*)> owner(
            exception, [](CFileException* e) { e->Delete(); });
        errorText = "Could not read the file: " + path + "\n" +
                    library::Win32ErrorText(static_cast<DWORD>(exception->m_lOsError));
        return false;
    }
    list = std::move(read);
    return true;
}

}  // namespace vl::setup
