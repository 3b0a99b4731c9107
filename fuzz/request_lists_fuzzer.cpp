// A request's values as the service reads them from a form: the change flags, the change modes
// they meet, and the list values of the manager and direct-reports slots, down to the
// directory writes of a direct-reports list.
#include "fuzz_check.h"
#include "fuzz_world.h"

#include <service/directory_object.h>
#include <service/request_messages.h>

#include <edk/directory_import.h>
#include <library/environment.h>
#include <organization/organization_builder.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace vl::service;

constexpr const char* kServer = "EXSRV1";
constexpr const char* kSite = "East";
constexpr const char* kSiteDn = "/o=Acme/ou=East";
constexpr const char* kBossDn = "/o=Acme/ou=East/cn=Recipients/cn=boss";

// Site East with EXSRV1, where this process runs as the service account, and four mailboxes:
// Barbara Boss manages John Doe and Anna Smith; Ben Wong has no manager.
class ServiceWorld {
public:
    ServiceWorld() : m_organization(m_folder.Path() / "world") {
        m_organization.Site(kSite)
            .Server(kServer, kSite)
            .Account({"ExchSvc", "service", "Exchange Service Account"});
        m_organization.World().DefaultMachine(kServer).DefaultAccount(kServer, "ACME\\ExchSvc");
        AddMailbox("boss", "Barbara Boss", "");
        AddMailbox("jdoe", "John Doe", kBossDn);
        AddMailbox("asmith", "Anna Smith", kBossDn);
        AddMailbox("bwong", "Ben Wong", "");
        VL_FUZZ_CHECK(m_environment.InitializeDapi(kServer, kSiteDn));
        m_directory.SetServerName(kServer);
        m_directory.SetSiteDN(kSiteDn);
        m_directory.SetSiteName(kSite);
        m_directory.SetDapiSession(m_environment.GetDapiSession());
    }

    CDirectoryObject& Directory() { return m_directory; }

private:
    void AddMailbox(const std::string& alias, const std::string& name, const std::string& manager) {
        m_organization.Account({alias, "secret", name});
        m_organization.Mailbox({.site = kSite,
                                .alias = alias,
                                .displayName = name,
                                .server = kServer,
                                .ntAccount = "ACME\\" + alias,
                                .managerDn = manager});
    }

    vl::fuzz::TemporaryFolder m_folder;
    vl::organization::OrganizationBuilder m_organization;
    vl::library::CEnvironment m_environment;
    CDirectoryObject m_directory;
};

ServiceWorld& World() {
    static ServiceWorld world;
    return world;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    World();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::string changeModes = input.ConsumeRandomLengthString(40);
    bool writeReports = input.ConsumeBool();
    RequestProperties properties;
    ResetRequestProperties(properties);
    for (ULONG i = 0; i < kRequestPropertyCount && input.remaining_bytes() > 0; ++i) {
        bool present = input.ConsumeBool();
        std::string value = input.ConsumeRandomLengthString(160);
        if (present)
            SetRequestProperty(properties, i, std::move(value));
    }

    for (ULONG index : {kNewManager, kNewDirectReports}) {
        const std::string& value = properties[index].value;
        VL_FUZZ_CHECK(EndsWith(value, ListDisplayText(value)));
        VL_FUZZ_CHECK(value.find(ManagerDn(value)) != std::string::npos);
    }

    RequestProperties before = properties;
    CLanguageStrings table;
    std::string rejected, found, modified;
    SortChanges(table, changeModes, properties, rejected, found, modified);
    for (int slot = 0; slot < 30; ++slot) {
        const FormProperty& property = properties[SlotProperty(slot)];
        bool allowed =
            static_cast<std::size_t>(slot) < changeModes.size() && changeModes[slot] != '0';
        VL_FUZZ_CHECK(!property.present || (before[SlotProperty(slot)].present && allowed));
    }
    AuthorizationFormValues(properties, kSite);
    std::string greeting =
        GreetingName(properties[kRequesterName].value, properties[kRequesterGivenName].value,
                     properties[kRequesterSurname].value);
    RequestReply(table, true, properties[kAuthorizerName].value, greeting, rejected, found, "",
                 modified);
    AuthorizationReply(table, properties[kAuthorizerName].value, greeting, rejected, found, "error",
                       modified, properties[kAuthorizerComments].value);

    if (writeReports && before[kNewDirectReports].present) {
        // A list that is not valid must be refused before anything is written; a valid one
        // names mailboxes of the world or is refused for the first that is none.
        World().Directory().WriteDirectReports(kBossDn, before[kNewDirectReports].value);
    }
    return 0;
}
