/*
 * Gives a benchmark a disposable world and the means to drive the service in it. RunInFreshWorld
 * makes a temporary folder, points VL_WORLD into it, runs vlworld init, installs the product and
 * only then calls the benchmark, between MAPIInitialize and MAPIUninitialize. The benchmark builds
 * requests with CityRequest, starts the service and follows its progress by counting Inbox
 * messages. Those counts are read anew on each call; the only value kept between calls is the slot
 * number of City.
 */
#include "service_world.h"

#include <mapi/initialize.h>
#include <mapi/mailboxes.h>
#include <rules/property_slots.h>
#include <service/request_messages.h>
#include <testing/setup_runner.h>
#include <win32/service.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vl::bench {

namespace {

constexpr const char* kRecipients = "/o=Acme/ou=East/cn=Recipients/cn=";

// The benchmark's name in what it says on the standard error.
const char* Program() {
    return program_invocation_short_name;
}

std::filesystem::path TemporaryFolder() {
    // mkdtemp writes the name it chose over the six X's in this string, so pattern afterwards
    // names the folder that was created.
    std::string pattern = (std::filesystem::temp_directory_path() / "vlbench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

// Runs vlworld from beside this program on the world VL_WORLD names; false when it fails.
bool RunVlworld(const std::string& arguments, const std::filesystem::path& log) {
    // Located through the running executable and not the working directory, so the benchmark can
    // be started from anywhere.
    std::filesystem::path vlworld =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vlworld";
    // The quotes keep a path with spaces in one piece, while arguments stays bare so that it can
    // hold several words. Both output streams go to the log that the failure message names.
    std::string command =
        "'" + vlworld.string() + "' " + arguments + " >'" + log.string() + "' 2>&1";
    if (std::system(command.c_str()) == 0)
        return true;
    std::fprintf(stderr, "%s: vlworld %s failed; see %s\n", Program(), arguments.c_str(),
                 log.c_str());
    return false;
}

int SlotOfName(const char* name) {
    for (int slot = 0; slot < rules::kPropertySlotCount; ++slot)
        if (std::string(rules::PropertySlotSectionName(slot)) == name)
            return slot;
    std::abort();
}

}  // namespace

std::string MailboxDn(const char* alias) {
    return std::string(kRecipients) + alias;
}

request_sender::TestRequest CityRequest(const Requester& requester, int number) {
    request_sender::TestRequest request;
    request.machine = "WKS1";
    request.account = std::string("ACME\\") + requester.alias;
    request.mailboxDn = MailboxDn(requester.alias);
    request.homeServer = kServer;
    request.serviceDn = kServiceDn;
    request.site = "East";
    request.subject = "Request for Property Changes";
    request.properties =
        service::RequestFrom(std::string(requester.givenName) + " " + requester.surname,
                             request.mailboxDn, requester.givenName, requester.surname);
    // Searched on the first call only; later requests reuse the slot. A missing City section
    // aborts the program in SlotOfName.
    static const int city = SlotOfName("City");
    // The number sets the requests apart: number 605 asks for "City 605".
    service::SetRequestProperty(request.properties, service::SlotProperty(city),
                                "City " + std::to_string(number));
    return request;
}

int InboxCount(const std::string& mailboxDn) {
    for (const auto& folder : mapi::ListMailboxFolders(mailboxDn))
        if (folder.name == "Inbox")
            return folder.messages;
    return 0;
}

// An absolute count, not one since the last call: Inboxes holding 100, 100 and 101 messages give
// 301. A caller that wants the replies of one stretch has to subtract an earlier count.
int Replies() {
    int count = 0;
    for (const Requester& requester : kRequesters)
        count += InboxCount(MailboxDn(requester.alias));
    return count;
}

int ServicePid() {
    for (const auto& service : win32::ListServices(kServer))
        if (service.name == kService)
            return service.pid;
    return 0;
}

bool StartService() {
    DWORD code = win32::StartServiceOn(kServer, kService);
    if (code != 0)
        std::fprintf(stderr, "%s: the service did not start (%lu)\n", Program(),
                     static_cast<unsigned long>(code));
    return code == 0;
}

int RunInFreshWorld(bool (*benchmark)()) {
    std::filesystem::path folder = TemporaryFolder();
    // Must come before the first vlworld run, because a child process inherits the environment as
    // it stands when it starts.
    setenv("VL_WORLD", (folder / "world").c_str(), 1);
    bool ran = false;
    setup_runner::SetupRequest setup;
    setup.server = kServer;
    std::string failure;
    if (RunVlworld("init", folder / "init.txt") &&
        (failure = setup_runner::InstallWithSetup(setup)).empty()) {
        if (FAILED(MAPIInitialize(nullptr))) {
            std::fprintf(stderr, "%s: the messaging system could not start\n", Program());
        } else {
            ran = benchmark();
            MAPIUninitialize();
        }
    } else if (!failure.empty()) {
        // Only a setup failure is printed here. When vlworld init fails, failure is still empty
        // and RunVlworld has already reported it.
        std::fprintf(stderr, "%s: %s\n", Program(), failure.c_str());
    }
    if (ran)
        std::filesystem::remove_all(folder);
    return ran ? 0 : 1;
}

}  // namespace vl::bench
