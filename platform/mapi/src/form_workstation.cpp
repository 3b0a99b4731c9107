// A form of the library made ready on a workstation: its files in a folder of the machine's
// forms cache (named like the library's folder of the installation, so that a replaced form
// arrives in a folder of its own while a program of the older one may still run), and its
// registration values under its class key, where the form and the mail client read them.
#include "mapi/form_library.h"

#include "form_files.h"
#include "form_store.h"
#include "mapi/error_info.h"
#include "win32/registry.h"
#include "world/machines.h"
#include "world/paths.h"
#include "world/programs.h"
#include "world/text.h"
#include "world/world.h"

#include <algorithm>

namespace vl::mapi {

namespace {

// The registration whose "%d" stands for the form's folder on the workstation.
constexpr std::string_view kLocalServer = "LocalServer32";

const char* PlatformName(world::Platform platform) {
    return platform == world::Platform::Win95 ? "Win95" : "NTx86";
}

// The index of the platform whose files and registrations the machine's platform uses.
std::size_t PlatformIndex(const InstalledForm& form, world::Platform machinePlatform) {
    const auto& platforms = form.configuration.platforms;
    auto find = [&](std::string_view name) {
        return std::find_if(platforms.begin(), platforms.end(), [&](const FormPlatform& p) {
            return world::EqualsNoCase(p.name, name);
        });
    };
    auto platform = find(PlatformName(machinePlatform));
    if (platform != platforms.end() && !platform->linkTo.empty())
        platform = find(platform->linkTo);
    if (platform == platforms.end())
        throw MapiFailure(MAPI_E_NOT_FOUND, "The form " +
                                                form.configuration.description.messageClass +
                                                " has no version for the platform " +
                                                PlatformName(machinePlatform) + ".");
    return static_cast<std::size_t>(platform - platforms.begin());
}

std::string ReplaceAll(std::string text, std::string_view what, std::string_view with) {
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

struct CacheFolder {
    std::string local;  // as the workstation names it
    std::filesystem::path host;
};

CacheFolder CacheFolderOf(world::Db& db, const world::Machine& machine,
                          std::string_view folderName) {
    std::string local =
        world::CombineWindowsPath(machine.windowsDir, "FORMS\\" + std::string(folderName));
    auto host = world::HostPathOnMachine(db, machine.name, local);
    if (!host)
        throw MapiFailure(MAPI_E_CALL_FAILED,
                          "The forms cache " + local + " of " + machine.name + " is not valid.");
    return {local, *host};
}

bool HoldsFiles(const std::filesystem::path& folder, const FormPlatform& platform) {
    std::error_code ec;
    return std::all_of(platform.files.begin(), platform.files.end(), [&](const FormFile& file) {
        return std::filesystem::is_regular_file(folder / file.name, ec);
    });
}

// Cached versions that the library no longer has go, each once no program of the world runs
// from it.
void RemoveStaleCaches(const world::Machine& machine) {
    std::vector<std::filesystem::path> unused = world::World::Current().Write([&](world::Db& db) {
        std::vector<std::filesystem::path> folders;
        for (const std::string& name : forms::StaleCachedFolders(db, machine.name)) {
            std::filesystem::path folder = CacheFolderOf(db, machine, name).host;
            std::error_code ec;
            bool held = false;
            for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
                held = held || world::ProgramHoldingFile(db, entry.path()).has_value();
            if (held)
                continue;
            forms::ForgetCachedFolder(db, machine.name, name);
            folders.push_back(std::move(folder));
        }
        return folders;
    });
    for (const auto& folder : unused)
        forms::RemoveFormFolder(folder);
}

}  // namespace

WorkstationForm InstallFormOnWorkstation(std::string_view machineName,
                                         std::string_view messageClass) {
    forms::EnsureSchema();
    world::World& world = world::World::Current();
    struct Plan {
        InstalledForm form;
        world::Machine machine;
        CacheFolder cache;
    };
    // The cache folder is recorded before it is filled, so that it is swept up in time
    // whatever happens to this process on the way.
    Plan plan = world.Write([&](world::Db& db) {
        auto form = forms::Find(db, messageClass);
        if (!form)
            throw MapiFailure(MAPI_E_NOT_FOUND, "No form of the class " +
                                                    std::string(messageClass) +
                                                    " is in the organization forms library.");
        auto machine = world::FindMachine(db, machineName);
        if (!machine)
            throw MapiFailure(MAPI_E_CALL_FAILED,
                              "There is no machine " + std::string(machineName) + ".");
        std::string folderName = form->folder.filename().string();
        CacheFolder cache = CacheFolderOf(db, *machine, folderName);
        forms::AddCachedFolder(db, machine->name, folderName, messageClass);
        return Plan{std::move(*form), std::move(*machine), std::move(cache)};
    });
    const FormDescription& description = plan.form.configuration.description;
    std::size_t index = PlatformIndex(plan.form, plan.machine.platform);
    const FormPlatform& platform = plan.form.configuration.platforms[index];

    // The cached files of this installation are its files: a folder is never reused.
    if (!HoldsFiles(plan.cache.host, platform))
        for (const FormFile& file : platform.files)
            forms::CopyFormFile(file.copy, plan.cache.host / file.name);

    world.Write([&](world::Db& db) {
        std::string classKey = "HKCR\\CLSID\\" + description.clsid + "\\";
        for (const FormRegistration& registration : platform.registrations) {
            std::string value = world::EqualsNoCase(registration.name, kLocalServer)
                                    ? ReplaceAll(registration.value, "%d", plan.cache.local)
                                    : registration.value;
            win32::WriteRegistryValue(db, plan.machine.name, classKey + registration.name, "",
                                      REG_SZ, win32::RegistryString(value));
        }
    });
    RemoveStaleCaches(plan.machine);
    return {plan.cache.local, description.clsid};
}

}  // namespace vl::mapi
