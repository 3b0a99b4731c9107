/*
 * Installs the product in a world by running its setup wizard under a generated script.
 * InstallWithSetup finds the server's site, has SetupScript write the wizard's steps, then runs
 * vlworld twice in one shell command: once to distribute the files and once to run setup on
 * ADMIN1. Success is judged by the command's status and by the log. AddAdministration prepares the
 * ADMIN1 machine, account and mail profile that this run needs, so it comes first in a world
 * without them.
 */
#include "testing/setup_runner.h"

#include <mapi/profiles.h>
#include <organization/organization_builder.h>
#include <world/identity.h>
#include <world/machines.h>
#include <world/world.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace vl::setup_runner {

namespace {

// Has to equal the sum of the group sizes below: 5 + 5 + 8 + 10 + 2 = 30.
constexpr std::size_t kSlotCount = 30;

// The groups of the settings page: the check box, its "Advanced..." button, the dialog's
// caption, the first "Modifiable by" list of the dialog and the group's first slot and count.
struct Group {
    int advanced;
    const char* caption;
    int firstList;
    std::size_t firstSlot;
    std::size_t slots;
};
// The groups cover the slots without gaps, each starting where the one before it ends: 0-4, 5-9,
// 10-17, 18-27 and 28-29. A changed count shifts the first slot of every later group.
constexpr std::array<Group, 5> kGroups = {{
    {1067, "Postal Address Advanced*", 1820, 0, 5},
    {1068, "Company Info Advanced*", 1620, 5, 5},
    {1069, "Phone Numbers Advanced*", 1920, 10, 8},
    {1070, "Custom Advanced*", 1520, 18, 10},
    {1071, "Organization Advanced*", 1720, 28, 2},
}};

// Quoting for the automation script; Shell below does it for the command line, where the rules
// differ.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::filesystem::path BinFolder() {
    // A variable that is set but empty counts as not set.
    if (const char* named = std::getenv("VL_BIN_DIR"); named && *named)
        return named;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

std::filesystem::path Distribution(const SetupRequest& request) {
    if (!request.distribution.empty())
        return request.distribution;
    if (const char* named = std::getenv("VL_SETUP_DIST_DIR"); named && *named)
        return named;
    return BinFolder().parent_path() / "setup-dist";
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Shell(const std::string& text) {
    std::string quoted = "'";
    // A single quote can't be escaped inside single quotes, so the string is closed, an escaped
    // quote is added and the string is opened again: it's becomes 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::string SetupScript(const SetupRequest& request, const std::string& site) {
    std::string permissions =
        request.permissions.empty() ? std::string(kSlotCount, '1') : request.permissions;
    // Checked before any digit is used, since the groups below cut fixed ranges out of the string.
    // InstallWithSetup catches the exception and returns its text as the failure.
    if (permissions.size() != kSlotCount ||
        permissions.find_first_not_of("01") != std::string::npos)
        throw std::invalid_argument("The permissions are 30 digits, each 0 or 1.");
    std::string pages =
        "dialog \"Vellora Setup v3.0\"\n"
        "  next\n"
        "  set 1014 " +
        Quoted(site) +
        "\n"
        "  set 1013 " +
        Quoted(request.server) +
        "\n"
        "  next\n" +
        (request.account.empty() ? std::string() : "  set 1017 " + Quoted(request.account) + "\n") +
        "  set 1068 " + Quoted(request.password) +
        "\n"
        "  set 1002 " +
        Quoted(request.password) +
        "\n"
        "  next\n";
    // Steps on the wizard go into pages, while the dialogs those steps open get blocks of their
    // own here. They are joined at the end, because a new dialog heading in the middle of pages
    // would cut the wizard's block in two.
    std::string dialogs;
    for (const Group& group : kGroups) {
        std::string digits = permissions.substr(group.firstSlot, group.slots);
        // All 1 is setup's default, so such a group's dialog is not opened at all.
        if (digits == std::string(group.slots, '1'))
            continue;
        pages += "  click " + std::to_string(group.advanced) + "\n";
        dialogs += std::string("dialog \"") + group.caption + "\"\n";
        // List numbers run on from the group's first. A 0 for slot 11 falls in the group starting
        // at 10, so i is 1 and list 1921 is set to "None".
        for (std::size_t i = 0; i < group.slots; ++i)
            dialogs += "  choose " + std::to_string(group.firstList + static_cast<int>(i)) + " " +
                       (digits[i] == '0' ? "\"None\"" : "\"All users\"") + "\n";
        dialogs += "  click 1\n";
    }
    // managerAuthorizes is looked at only in here, so it has no effect without an authorizer. The
    // expect-check makes the run complain if the click did not leave the box checked.
    if (!request.authorizer.empty()) {
        pages += "  click 1093\n  expect-check 1093 1\n";
        dialogs += "dialog \"Select Authorizer\"\n  choose 1101 " + Quoted(request.authorizer) +
                   "\n  click 1\n";
        if (request.managerAuthorizes)
            pages += "  click 1099\n";
    }
    pages += "  finish\n";
    return "dialog 992\n  wait\n" + pages + "dialog \"Choose Profile\"\n  click 1\n" + dialogs +
           "dialog 992\n  wait\n"
           "messagebox \"Vellora setup complete.\" \"Vellora Setup v3.0\" MB_OK MB_ICONINFORMATION "
           "IDOK\n";
}

std::string InstallWithSetup(const SetupRequest& request) {
    world::World& world = world::World::Current();
    auto server = world.Read([&](world::Db& db) { return world::FindMachine(db, request.server); });
    // The site is needed as well as the machine, since the script enters it in the wizard; a
    // machine without one is refused.
    if (!server || server->site.empty())
        return "The world has no Exchange server " + request.server + ".";
    std::string pattern = (std::filesystem::temp_directory_path() / "vl-setup-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return "No temporary folder for setup's script.";
    std::filesystem::path folder = pattern;
    std::filesystem::path script = folder / "setup.vlui";
    std::filesystem::path log = folder / "setup.log";
    // Invalid permissions surface here as an exception, and the temporary folder is removed before
    // returning.
    try {
        std::ofstream(script) << SetupScript(request, server->site);
    } catch (const std::exception& error) {
        std::filesystem::remove_all(folder);
        return error.what();
    }
    const std::string vlworld = Shell((BinFolder() / "vlworld").string());
    // The parts are joined with &&, so setup starts only after the files were distributed. The
    // first run creates the log and the second appends to it, which keeps both outputs for the
    // failure text. A setup that hangs is ended after 120 seconds; timeout then exits with 124,
    // which std::system reports on Linux as status 31744 (124 * 256).
    const std::string command =
        "cd " + Shell(folder.string()) + " && export VL_WORLD=" + Shell(world.Folder().string()) +
        " && " + vlworld + " distribute --from " + Shell(Distribution(request).string()) + " >" +
        Shell(log.string()) + " 2>&1 && VL_UI_SCRIPT=" + Shell(script.string()) +
        " QT_QPA_PLATFORM=offscreen timeout 120 " + vlworld +
        " run ADMIN1 --as 'ACME\\Administrator' --folder 'C:\\VLSETUP' -- "
        "'C:\\VLSETUP\\VLSetup.exe' >>" +
        Shell(log.string()) + " 2>&1";
    int status = std::system(command.c_str());
    // The log lies in the temporary folder, so it has to be read before the folder is removed.
    std::string output = ReadAll(log);
    std::filesystem::remove_all(folder);
    // A script complaint counts as failure even when setup itself exits with 0.
    if (status != 0 || output.find("vl-ui:") != std::string::npos)
        return "Setup did not install on " + request.server + " as scripted (status " +
               std::to_string(status) + "):\n" + output;
    return {};
}

void AddAdministration(organization::OrganizationBuilder& organization, const std::string& site,
                       const std::string& homeServer) {
    // Account and mailbox come before the profile, which refers to the mailbox by its DN. The
    // domain is spelled ACME here and in InstallWithSetup's command, so the two have to agree with
    // each other and with the world's domain.
    organization.AdminWorkstation("ADMIN1", homeServer)
        .Account({"Administrator", "admin", "Administrator"})
        .Mailbox({.site = site,
                  .alias = "Administrator",
                  .displayName = "Administrator",
                  .server = homeServer,
                  .ntAccount = "ACME\\Administrator"});
    organization.World().DefaultAccount("ADMIN1", "ACME\\Administrator");
    // The profile is made under the administrator's identity on ADMIN1, the one setup later runs
    // as. The identity ends when this function returns or throws.
    world::ScopedIdentity as("ADMIN1", "ACME\\Administrator");
    if (FAILED(mapi::CreateMailboxProfile(
            "MS Exchange Settings", organization.RecipientDn(site, "Administrator"), homeServer)))
        throw std::runtime_error("The administrator's mail profile could not be made.");
}

}  // namespace vl::setup_runner
