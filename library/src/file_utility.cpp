// Folders, files and file versions for setup.
#include "library/file_utility.h"

#if VL_BUILD_KIND == 1

#include "library/binary_value.h"
#include "library/error_text.h"
#include "library/text_helpers.h"

#include <mfc/file_find.h>
#include <win32/errors.h>
#include <win32/files.h>
#include <win32/last_error.h>
#include <win32/version.h>

#include <cctype>
#include <charconv>
#include <cstring>

namespace vl::library {

namespace {

constexpr DWORD kPathBuffer = 260;

// Whether a file or folder of that name exists; the search is closed again at once.
bool Exists(const std::string& path) {
    // The search does not find a folder whose name ends in a backslash, so callers strip it first.
    CFileFind finder;
    return finder.FindFile(path.c_str());
}

// The number at the start (fromEnd false) or at the end of the text, when there is one that
// fits an int.
bool NumberAt(std::string_view text, bool fromEnd, int& number) {
    // For "4.21" the forward scan covers "4" and the backward scan covers "21".
    std::size_t begin = 0, end = 0;
    if (fromEnd) {
        end = text.size();
        begin = end;
        // The cast matters for characters above 127: as a negative char they would be outside what
        // isdigit accepts.
        while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1])))
            --begin;
    } else {
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
    }
    // No digit on the asked side, as in an empty text or "beta 2" read from the start; the
    // caller's number stays as it was.
    if (begin == end)
        return false;
    int value = 0;
    auto [last, error] = std::from_chars(text.data() + begin, text.data() + end, value);
    // Digits that overflow an int, such as 99999999999, end here, also without touching the
    // number.
    if (error != std::errc() || last != text.data() + end)
        return false;
    number = value;
    return true;
}

}  // namespace

bool CFileUtility::GetCurrentFolder() {
    char buffer[kPathBuffer] = {};
    DWORD length = GetCurrentDirectory(kPathBuffer, buffer);
    // A result as large as the buffer is the size it would need, not a folder in it.
    if (length == 0 || length >= kPathBuffer) {
        // Only a zero length comes with a last error; for a short buffer the code is supplied
        // here.
        m_errorText = "Could not access the current directory.\n" +
                      Win32ErrorText(length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    m_currentFolder.assign(buffer, length);
    // With the closing backslash a file name can be appended directly.
    AddBackslash(m_currentFolder);
    return true;
}

bool CFileUtility::GetSystemFolder() {
    char buffer[kPathBuffer] = {};
    UINT length = GetSystemDirectory(buffer, kPathBuffer);
    if (length == 0 || length >= kPathBuffer) {
        m_errorText = "Could not locate the system directory on this machine.\n" +
                      Win32ErrorText(length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    m_systemFolder.assign(buffer, length);
    AddBackslash(m_systemFolder);
    return true;
}

// Creates the missing levels one by one, since CreateDirectory makes only the last folder of a
// path. For "Tool\i386" under "\\SRV\ADD-INS" it tries "\\SRV\ADD-INS\Tool", then
// "\\SRV\ADD-INS\Tool\i386". The base itself is never created and must exist. Levels made before a
// failure are left in place.
bool CFileUtility::CreateFolderPath(const std::string& relativePath,
                                    const std::string& baseFolder) {
    std::string relative = relativePath;
    std::string base = baseFolder;
    RemoveBackslash(relative);
    RemoveBackslash(base);
    std::string full;
    std::size_t start = 0;
    if (!base.empty()) {
        full = base + "\\" + relative;
        start = base.size() + 1;
    } else {
        // Just after a drive root, "C:\".
        full = relative;
        // Without a base the path has to be absolute with a drive letter: for "C:\Setup\Files" the
        // first level tried is "C:\Setup", never the root.
        start = 3;
    }
    while (start < full.size()) {
        std::size_t end = full.find('\\', start);
        if (end == std::string::npos)
            end = full.size();
        // Each level is the whole path up to the next backslash, not the single folder name.
        std::string level = full.substr(0, end);
        if (!Exists(level) && !CreateDirectory(level.c_str(), nullptr)) {
            m_errorText =
                "Could not create the directory: " + level + "\n" + Win32ErrorText(GetLastError());
            return false;
        }
        start = end + 1;
    }
    return true;
}

// RemoveDirectory takes only empty folders, so a caller removes files and inner folders first, as
// RemoveShareFolders does. A folder that is not there counts as removed, which lets an interrupted
// removal be repeated.
bool CFileUtility::RemoveFolder(const std::string& path) {
    std::string folder = path;
    RemoveBackslash(folder);
    if (!Exists(folder))
        return true;
    if (RemoveDirectory(folder.c_str()))
        return true;
    m_errorText =
        "Could not remove the directory: " + folder + "\n" + Win32ErrorText(GetLastError());
    return false;
}

// A missing file counts as removed, so a repeated removal succeeds. DeleteFile refuses a read-only
// file.
bool CFileUtility::RemoveFile(const std::string& path) {
    if (!Exists(path))
        return true;
    if (DeleteFile(path.c_str()))
        return true;
    m_errorText = "Could not remove the file: " + path + "\n" + Win32ErrorText(GetLastError());
    return false;
}

// FALSE lets the copy replace an existing target, which a repeated installation relies on.
bool CFileUtility::CopyFileTo(const std::string& source, const std::string& target) {
    if (CopyFile(source.c_str(), target.c_str(), FALSE))
        return true;
    m_errorText = "Could not copy the file: " + source + "\nto: " + target + "\n" +
                  Win32ErrorText(GetLastError());
    return false;
}

// Takes the numbers from the version string, not from the binary version fields. A file without
// version information already fails at the size query.
bool CFileUtility::GetFileVersion(const std::string& path, int& major, int& minor) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSize(path.c_str(), &handle);
    if (size == 0) {
        m_errorText = "Could not retrieve information about the file: " + path + "\n" +
                      Win32ErrorText(GetLastError());
        return false;
    }
    CBinaryValue block;
    block.SetSize(size);
    if (!GetFileVersionInfo(path.c_str(), handle, size, block.GetData())) {
        m_errorText = "Could not retrieve file version information from: " + path + "\n" +
                      Win32ErrorText(GetLastError());
        return false;
    }
    LPVOID value = nullptr;
    UINT length = 0;
    // Only the string table under this one key is looked up; a file that keeps its strings under
    // another fails here. The value points into the block, which must outlive its use.
    if (!VerQueryValue(block.GetData(), "\\StringFileInfo\\040904b0\\FileVersion", &value,
                       &length) ||
        !value) {
        m_errorText = "Could not extract file version information from: " + path + "\n" +
                      Win32ErrorText(GetLastError());
        return false;
    }
    // Within the value's own length, which counts its terminator.
    const char* text = static_cast<const char*>(value);
    std::string_view version(text, strnlen(text, length));
    // The first and the last number of the text are taken and those between ignored: "5.0.1457.3"
    // gives major 5 and minor 3. A side without a number leaves that output as the caller set it.
    NumberAt(version, false, major);
    NumberAt(version, true, minor);
    return true;
}

}  // namespace vl::library

#endif
