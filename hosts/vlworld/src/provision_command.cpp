// vlworld provision: installs the product on one Exchange server of the world the way setup
// will, with the files that the build left in its dist folder.
#include "commands.h"
#include "provision_server.h"

#include <library/service_settings.h>

#include <cstdlib>
#include <iostream>

namespace vl::vlworld {

namespace {

// Turns the command line into a ProvisionRequest and lets ServerProvisioning carry it out. Request
// fills in defaults and checks how the options fit together, with ChangePermissions and
// ReminderDays checking the two values that have a format of their own. Its usage errors are
// thrown before the installation starts, so a mistyped option changes nothing on the server.
// Progress goes to standard output, the error text to standard error.
constexpr const char* kDefaultAccount = "ACME\\ExchSvc";
constexpr const char* kDefaultPassword = "service";
// The limit itself is allowed. The message in ReminderDays spells it out as text and has to change
// with it.
constexpr LONG kMaxReminderDays = 365;

// The build's dist folder: named by VL_DIST_DIR, else beside the folder of this program.
std::filesystem::path DefaultSourceFolder() {
    // An empty variable counts as not set.
    if (const char* named = std::getenv("VL_DIST_DIR"); named && *named)
        return named;
    std::error_code error;
    // The link names the running program, so /build/bin/vlworld leads to /build/dist. If it cannot
    // be read, the path is empty and the result is the relative folder "dist".
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return program.parent_path().parent_path() / "dist";
}

std::string ChangePermissions(const Arguments& arguments) {
    // Without the option each digit is 1, so all users may change every property.
    std::string digits =
        arguments.Option("permissions").value_or(std::string(library::kChangePermissionCount, '1'));
    if (digits.size() != library::kChangePermissionCount ||
        digits.find_first_not_of("012") != std::string::npos)
        throw UsageError(
            "The change permissions are 30 digits, one per property in slot order: 0 nobody may "
            "change it, 1 all users, 2 the users of its user list.");
    return digits;
}

LONG ReminderDays(const Arguments& arguments) {
    std::string text = arguments.Option("reminder").value_or("0");
    char* end = nullptr;
    long days = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character that is not part of the number, so "30d" is refused by
    // the test of end. Empty text needs its own test, and a number too large for long comes back
    // as its maximum, which is over the limit.
    if (text.empty() || *end != '\0' || days < 0 || days > kMaxReminderDays)
        throw UsageError("Reminder interval must be between 0 and 365.");
    return static_cast<LONG>(days);
}

// Setup's defaults with what the options change, as the wizard leaves them.
ProvisionRequest Request(const Arguments& arguments) {
    ProvisionRequest request;
    request.server = arguments.Word(0, "server name");
    if (arguments.Positional().size() > 1)
        throw UsageError("Provision one server at a time.");
    request.account = arguments.Option("account").value_or(kDefaultAccount);
    auto password = arguments.Option("password");
    // The default password goes with the default account only, so naming an account requires its
    // password; a password alone applies to the default account.
    if (arguments.Option("account") && !password)
        throw UsageError("Give the password of the account " + request.account + ".");
    request.password = password.value_or(kDefaultPassword);
    // Catches options given with an empty value, which value_or lets through.
    if (request.account.empty() || request.password.empty())
        throw UsageError("You must enter a valid account name and password.");
    request.sourceFolder = arguments.Option("from").value_or(DefaultSourceFolder().string());
    library::ServiceSettings& settings = request.settings;
    settings.changePermissions = ChangePermissions(arguments);
    // Only the DN is kept here; ServerProvisioning looks up the display name and switches
    // authorization on.
    request.authorizerDn = arguments.Option("authorizer").value_or("");
    settings.managerAuthorizes = arguments.Flag("manager-authorizes");
    if (settings.managerAuthorizes && request.authorizerDn.empty())
        throw UsageError(
            "--manager-authorizes needs --authorizer: the manager authorizes only "
            "where changes need authorization.");
    settings.hideUserForm = arguments.Flag("hide-forms");
    settings.reminderDays = ReminderDays(arguments);
    // Setup always writes the change marker set.
    settings.changeMarker = true;
    return request;
}

}  // namespace

int ProvisionCommand(const Arguments& arguments) {
    arguments.AllowOnly({"account", "password", "from", "permissions", "authorizer",
                         "manager-authorizes", "reminder", "hide-forms"});
    ServerProvisioning provisioning(Request(arguments), std::cout);
    if (!provisioning.Run()) {
        // Pushes the progress lines out first, so that the error follows them when both streams
        // share a terminal.
        std::cout.flush();
        std::cerr << "vlworld provision: " << provisioning.GetErrorText() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace vl::vlworld
