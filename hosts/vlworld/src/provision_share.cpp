// The installation steps on the server's add-ins share: the product folders, the product files
// and the two data files that setup writes itself.
#include "provision_names.h"
#include "provision_server.h"
#include "provision_stand_ins.h"

#include <library/directory_names.h>
#include <library/error_text.h>
#include <win32/errors.h>
#include <win32/files.h>
#include <win32/last_error.h>
#include <win32/profile.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <sstream>
#include <thread>

namespace vl::vlworld {

namespace {

using namespace provision;

// A service that has reported its stop may still be ending its process, which holds its program
// file until then: the copy over it waits for that, for a while.
DWORD WriteOverEndingProgram(const std::string& target, const std::string& contents) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    DWORD code = win32::WriteWorldFile(target, contents);
    while (code == ERROR_SHARING_VIOLATION && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        code = win32::WriteWorldFile(target, contents);
    }
    return code;
}

// A file of this host's setup folder, or nothing when it cannot be read.
bool ReadHostFile(const std::filesystem::path& path, std::string& contents) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream text;
    text << file.rdbuf();
    contents = text.str();
    return !file.bad();
}

// The world runs a program file only when its host file may be executed, as the system's own
// copy keeps the mode of its source.
void KeepProgramMode(const std::filesystem::path& source, const std::string& target) {
    using std::filesystem::perms;
    std::error_code error;
    perms mode = std::filesystem::status(source, error).permissions();
    win32::WorldFile file;
    if (error || (mode & perms::owner_exec) == perms::none ||
        win32::ResolveWorldFile(target, file) != ERROR_SUCCESS)
        return;
    std::filesystem::permissions(file.host,
                                 perms::owner_exec | perms::group_exec | perms::others_exec,
                                 std::filesystem::perm_options::add, error);
}

}  // namespace

// Each level below the share is created when missing; the share itself must exist.
bool ServerProvisioning::CreateShareFolders() {
    std::string path = "\\\\" + m_request.server + "\\ADD-INS";
    for (const std::string& level :
         {std::string(kProductFolder), std::string(kMachineType), std::string("doc")}) {
        path += "\\" + level;
        if (GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        if (!CreateDirectory(path.c_str(), nullptr))
            return Fail("Could not create the directory: " + path + "\n" +
                        library::Win32ErrorText(GetLastError()));
    }
    Done() << "Folders " << ProductFolder() << " and its doc folder\n";
    return true;
}

// Every pair of the file list, overwriting; a file that setup's folder does not hold yet gets
// its stand-in, so that the share always has every name.
bool ServerProvisioning::CopyShareFiles() {
    std::vector<std::string> standIns;
    for (std::size_t i = 0; i < m_files.sources.size(); ++i) {
        const std::string& sourceName = m_files.sources[i];
        std::filesystem::path source = m_request.sourceFolder / sourceName;
        std::string target = ProductFolder() + m_files.targets[i];
        std::string contents;
        DWORD code = ERROR_SUCCESS;
        bool built = !sourceName.empty() && std::filesystem::is_regular_file(source);
        if (built) {
            if (!ReadHostFile(source, contents))
                code = ERROR_ACCESS_DENIED;
        } else {
            contents = StandInFile(m_files.targets[i]);
            standIns.push_back(m_files.targets[i]);
        }
        if (code == ERROR_SUCCESS)
            code = WriteOverEndingProgram(target, contents);
        if (code != ERROR_SUCCESS)
            return Fail("Could not copy the file: " + source.string() + "\nto: " + target + "\n" +
                        library::Win32ErrorText(code));
        if (built)
            KeepProgramMode(source, target);
        // A copy of a read-only file must stay writable for the next installation.
        SetFileAttributes(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    Done() << m_files.sources.size() << " files from " << m_request.sourceFolder.string();
    if (!standIns.empty()) {
        m_progress << "; not built yet, so stand-ins:";
        for (const std::string& name : standIns)
            m_progress << " " << name;
    }
    m_progress << "\n";
    return true;
}

bool ServerProvisioning::WriteServerDataFiles() {
    // One line without a line end: the site's directory name.
    std::string siteFile = ProductFolder() + kSiteFile;
    if (DWORD code = win32::WriteWorldFile(siteFile, SiteDn()); code != ERROR_SUCCESS)
        return Fail("Could not create the file " + siteFile + ".\n" +
                    library::Win32ErrorText(code));
    // Not checked, as setup does not check them: the forms fall back to their own labels.
    std::string englishFile = ProductFolder() + kEnglishFile;
    for (int n = 1; n <= 10; ++n) {
        std::string key = "CustomAttribute" + std::to_string(n);
        std::string value = "\"" + m_customAttributeNames[n - 1] + "\"";
        WritePrivateProfileString("FORM", key.c_str(), value.c_str(), englishFile.c_str());
    }
    Done() << siteFile << " = " << SiteDn() << "; the custom attribute names in " << englishFile
           << "\n";
    return true;
}

}  // namespace vl::vlworld
