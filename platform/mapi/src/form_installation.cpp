// Installation into the forms library: the configuration is read, every listed file is copied
// into a new folder of the library, and only then does one change of the world put the form
// in (and an older form of its class out), so a failure on the way leaves the library as it
// was.
#include "form_installation.h"

#include "form_config.h"
#include "form_files.h"
#include "form_store.h"
#include "mapi/error_info.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/time.h"
#include "world/faults.h"
#include "world/world.h"

#include <system_error>

namespace vl::mapi::forms {

namespace {

// Keeps the library's database entries and its folders of copied files in step. An installation
// looks for a collision early, copies into a folder with a new name and then exchanges the entries
// in one Write; a StagedFolder deletes the copies if that Write is not reached or fails. Folders
// of replaced and removed forms are deleted after their entries. File errors arrive as Windows
// codes and leave as MapiFailure through one mapping.
HRESULT CodeOfFileError(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return MAPI_E_NOT_FOUND;
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return MAPI_E_NETWORK_ERROR;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return MAPI_E_NO_ACCESS;
        default:
            return MAPI_E_CALL_FAILED;
    }
}

[[noreturn]] void FileFailure(DWORD code, const std::string& what) {
    // A code for which the system has no text is given by its number instead.
    const char* reason = win32::SystemMessageText(code);
    throw MapiFailure(CodeOfFileError(code),
                      what + " (" + (reason ? reason : "error " + std::to_string(code)) + ")");
}

// Where the listed file lives, as this process sees its path.
std::filesystem::path LocateListedFile(const FormFile& file) {
    // ResolveWorldFile gives the host's path, which the filesystem calls need. A missing file
    // counts as file not found if its parent folder exists and as path not found otherwise; both
    // become MAPI_E_NOT_FOUND, but the text differs. A folder in the file's place counts as access
    // denied and becomes MAPI_E_NO_ACCESS.
    win32::WorldFile located;
    DWORD code = win32::ResolveWorldFile(file.source, located);
    if (!code) {
        std::error_code ec;
        auto status = std::filesystem::status(located.host, ec);
        if (!std::filesystem::exists(status))
            code = std::filesystem::is_directory(located.host.parent_path(), ec)
                       ? ERROR_FILE_NOT_FOUND
                       : ERROR_PATH_NOT_FOUND;
        else if (std::filesystem::is_directory(status))
            code = ERROR_ACCESS_DENIED;
    }
    if (code)
        FileFailure(code, "The form's file " + file.source + " could not be read");
    return located.host;
}

[[noreturn]] void Collision(std::string_view messageClass) {
    throw MapiFailure(MAPI_E_COLLISION, "A form of the class " + std::string(messageClass) +
                                            " is already in the organization forms library.");
}

// Removes the staged files of an installation that did not happen.
class StagedFolder {
public:
    // Made before the first copy, so it also clears a folder that was half filled when a copy
    // threw.
    explicit StagedFolder(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    ~StagedFolder() {
        if (!m_kept)
            RemoveFormFolder(m_folder);
    }
    // A second object for the same folder could delete it although the first was told to keep it.
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;
    void Keep() { m_kept = true; }

private:
    std::filesystem::path m_folder;
    bool m_kept = false;
};

}  // namespace

void CheckFormFault(world::Db& db, std::string_view operation, std::string_view server,
                    std::string_view subject) {
    // The rule's own number goes out unchanged as the HRESULT; without a matching rule nothing
    // happens.
    if (auto code = world::CheckFault(db, operation, server, subject))
        throw MapiFailure(static_cast<HRESULT>(*code),
                          std::string(operation) + " failed as a fault rule of the world says.");
}

void InstallFormFromFile(std::string_view configPath, bool overwrite, std::string_view server) {
    EnsureSchema();
    world::World& world = world::World::Current();
    // The parser takes the folder for relative file names from this path, so it is made full
    // first.
    std::string path = win32::FullWindowsPath(configPath);
    std::string text;
    if (DWORD code = win32::ReadWorldFile(path, text))
        FileFailure(code, "The form configuration file " + path + " could not be read");
    FormConfiguration configuration = ParseFormConfiguration(win32::FromTextMode(text), path);
    const std::string& messageClass = configuration.description.messageClass;
    // This first look spares the copying when the class is already there. It does not settle the
    // matter, as the library can change before the second Write.
    world.Write([&](world::Db& db) {
        CheckFormFault(db, "InstallForm", server, messageClass);
        if (!overwrite && Find(db, messageClass))
            Collision(messageClass);
    });

    std::string folderName = NewFolderName();
    std::filesystem::path folder = LibraryFolder(folderName);
    StagedFolder staged(folder);
    // The platform's index, not its name, picks the folder, so the configuration passed to Insert
    // must list the platforms in this same order.
    for (std::size_t index = 0; index < configuration.platforms.size(); ++index)
        for (const FormFile& file : configuration.platforms[index].files)
            CopyFormFile(LocateListedFile(file), PlatformFolder(folder, index) / file.name);

    std::optional<std::string> replaced = world.Write([&](world::Db& db) {
        // Another process may have installed the class meanwhile.
        std::optional<std::string> old = Remove(db, messageClass);
        // The older form has been taken out by now, so this exception must make Write drop the
        // removal as well.
        if (old && !overwrite)
            Collision(messageClass);
        Insert(db, configuration, folderName, win32::WorldClockSeconds());
        return old;
    });
    // Keep waits until Write has returned, because only then does the library refer to the folder.
    // The replaced form's files go last, when its entry is gone.
    staged.Keep();
    if (replaced)
        RemoveFormFolder(LibraryFolder(*replaced));
}

void RemoveFormFromLibrary(std::string_view messageClass, std::string_view server) {
    EnsureSchema();
    // The entry goes first and the files after it, so a fault rule or an unknown class leaves the
    // files alone.
    std::optional<std::string> removed = world::World::Current().Write([&](world::Db& db) {
        CheckFormFault(db, "RemoveForm", server, messageClass);
        return Remove(db, messageClass);
    });
    if (!removed)
        throw MapiFailure(MAPI_E_NOT_FOUND, "No form of the class " + std::string(messageClass) +
                                                " is in the organization forms library.");
    RemoveFormFolder(LibraryFolder(*removed));
}

}  // namespace vl::mapi::forms
