// Setup's file and folder toolbox: its current folder and the system folder, folder paths
// created level by level, removals, copies and the version of a file from its version resource.
// The administration programs only.
#pragma once

#include "library/build_kind.h"

#if VL_BUILD_KIND == 1

#include <string>

namespace vl::library {

class CFileUtility {
public:
    // Each fills its folder, ending in "\".
    bool GetCurrentFolder();
    bool GetSystemFolder();
    // Creates each missing folder of the relative path below the base folder (which is neither
    // checked nor created), or of a path that starts with a drive root when there is no base.
    bool CreateFolderPath(const std::string& relativePath, const std::string& baseFolder);
    // Removes an empty folder, or a file; a path that does not exist counts as removed.
    bool RemoveFolder(const std::string& path);
    bool RemoveFile(const std::string& path);
    // Copies over an existing target.
    bool CopyFileTo(const std::string& source, const std::string& target);
    // The first and the last number of the file's US English "FileVersion" text ("3, 0, 0, 1"
    // gives 3 and 1, "10.0" 10 and 0); a text that does not begin or end with a digit leaves
    // that output as it was.
    bool GetFileVersion(const std::string& path, int& major, int& minor);

    const std::string& GetCurrentFolderName() const { return m_currentFolder; }
    const std::string& GetSystemFolderName() const { return m_systemFolder; }
    const std::string& GetErrorText() const { return m_errorText; }

private:
    std::string m_systemFolder;
    std::string m_currentFolder;
    std::string m_errorText;
};

}  // namespace vl::library

#endif
