// A world for the service's tests, fresh in a temporary folder for each test: site East of Acme
// with the Exchange server EXSRV1, on which this process runs as the service account; the
// mailboxes of Barbara Boss, who manages John Doe and Anna Smith, and of Ben Wong, who has no
// manager; and the service's mailbox agent as setup creates it.
#pragma once

#include <dapi/dapi.h>
#include <dapi/dapi_allocations.h>
#include <directory/attribute_schema.h>
#include <directory/attribute_value.h>
#include <directory/directory_builder.h>
#include <directory/directory_store.h>
#include <edk/directory_import.h>
#include <library/environment.h>
#include <organization/organization_test.h>
#include <testing/setup_runner.h>
#include <world/faults.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::service::testing {

inline constexpr const char* kServer = "EXSRV1";
inline constexpr const char* kSite = "East";
inline constexpr const char* kSiteDn = "/o=Acme/ou=East";
inline constexpr const char* kServiceAccount = "ACME\\ExchSvc";
inline constexpr const char* kAgentPath = "/cn=Recipients/cn=KSVELLORA";
inline constexpr const char* kAgentDn = "/o=Acme/ou=East/cn=Recipients/cn=KSVELLORA";
inline constexpr const char* kBossDn = "/o=Acme/ou=East/cn=Recipients/cn=boss";
inline constexpr const char* kJdoeDn = "/o=Acme/ou=East/cn=Recipients/cn=jdoe";
inline constexpr const char* kAsmithDn = "/o=Acme/ou=East/cn=Recipients/cn=asmith";
inline constexpr const char* kBwongDn = "/o=Acme/ou=East/cn=Recipients/cn=bwong";

class ServiceWorld : public organization::testing::OrganizationTest {
protected:
    void SetUp() override {
        OrganizationTest::SetUp();
        m_organization->Site(kSite)
            .Server(kServer, kSite)
            .Account({"ExchSvc", "service", "Exchange Service Account"});
        RunAs(kServer, kServiceAccount);
        AddMailbox("boss", "Barbara", "Boss", "");
        AddMailbox("jdoe", "John", "Doe", kBossDn);
        AddMailbox("asmith", "Anna", "Smith", kBossDn);
        AddMailbox("bwong", "Ben", "Wong", "");
        ASSERT_EQ(edk::CreateMailboxAgent(kServer, kSiteDn, kAgentPath, "KS Vellora (East)",
                                          "VLADMIN", kServiceAccount, nullptr, 0),
                  S_OK);
        m_dapiAllocations = dapi::LiveAllocations();
    }

    void TearDown() override {
        m_environment.reset();
        EXPECT_EQ(dapi::LiveAllocations(), m_dapiAllocations) << "every DAPI result is freed";
        OrganizationTest::TearDown();
    }

    // The service's messaging environment anew, with its directory session started as the
    // service starts it (server EXSRV1, the site as container); nullptr when that fails.
    DAPI_HANDLE StartDapi() {
        m_environment.emplace();
        m_environment->InitializeDapi(kServer, kSiteDn);
        return m_environment->GetDapiSession();
    }

    // A fault rule on this machine; match is a glob on the call's subject (a DN, a name).
    static void AddFault(const char* operation, std::uint32_t code,
                         std::optional<std::string> match = std::nullopt,
                         world::FaultWhen when = world::FaultWhen::Always, int n = 1) {
        OrganizationTest::AddFault({operation, code, kServer, std::move(match), when, n});
    }
    // How often the rules of the operation were consulted.
    static int FaultCalls(const char* operation) {
        return world::World::Current().Read([&](world::Db& db) {
            int calls = 0;
            for (const auto& rule : world::ListFaultRules(db))
                if (rule.operation == operation)
                    calls += rule.calls;
            return calls;
        });
    }

    // One attribute's values as the directory holds them, read past the directory API.
    static std::vector<std::string> DirectoryTexts(const std::string& dn, std::string_view name) {
        return StoredTexts(dn, [&](world::Db& db, const directory::DirectoryObject& object) {
            return directory::ResolveAttribute(db, object, name);
        });
    }
    // The same for custom attribute n (1 to 10), whatever its display name is now.
    static std::vector<std::string> CustomAttributeTexts(const std::string& dn, int n) {
        return StoredTexts(dn, [&](world::Db&, const directory::DirectoryObject&) {
            return &directory::CustomAttribute(n);
        });
    }

    // What an administrator does in the site's schema.
    void RenameCustomAttribute(int n, const std::string& name) {
        m_organization->Directory().RenameCustomAttribute(kSite, n, name);
    }

    // The product installed on EXSRV1 by VLSetup.exe from an administration workstation, as an
    // administrator installs it; setup makes the mailbox agent anew.
    void InstallWithSetup() {
        setup_runner::AddAdministration(*m_organization, kSite, kServer);
        ASSERT_EQ(edk::RemoveMailboxAgent(kServer, kSiteDn, kAgentPath), S_OK);
        setup_runner::SetupRequest request;
        request.server = kServer;
        EXPECT_EQ(setup_runner::InstallWithSetup(request), "");
    }

    std::optional<library::CEnvironment> m_environment;

private:
    template <typename Find>
    static std::vector<std::string> StoredTexts(const std::string& dn, Find find) {
        directory::DirectorySchema().Ensure();
        return world::World::Current().Read([&](world::Db& db) {
            std::vector<std::string> texts;
            directory::DirectoryObject object = directory::GetObject(db, dn);
            const directory::AttributeDefinition* attribute = find(db, object);
            EXPECT_NE(attribute, nullptr) << "no such attribute";
            if (attribute)
                for (const auto& value : directory::ReadValues(db, object, *attribute))
                    texts.push_back(directory::ValueText(value));
            return texts;
        });
    }

    void AddMailbox(const std::string& alias, const std::string& givenName,
                    const std::string& surname, const std::string& managerDn) {
        m_organization->Account({alias, "secret", givenName + " " + surname});
        m_organization->Mailbox({.site = kSite,
                                 .alias = alias,
                                 .displayName = givenName + " " + surname,
                                 .givenName = givenName,
                                 .surname = surname,
                                 .server = kServer,
                                 .ntAccount = "ACME\\" + alias,
                                 .managerDn = managerDn});
    }

    std::size_t m_dapiAllocations = 0;
};

}  // namespace vl::service::testing
