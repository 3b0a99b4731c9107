// A small organization for the kit's tests: site East with server EXSRV1 (running the
// directory service as ACME\ExchSvc), site West with EXSRV2, the administration workstation
// ADMIN1 the tests run on, and helpers for directory values and owned MAPI results.
#pragma once

#include "edk/agent_profile.h"
#include "edk/directory_import.h"

#include <com/ptr.h>
#include <directory/attribute_schema.h>
#include <directory/attribute_value.h>
#include <directory/directory_builder.h>
#include <directory/directory_store.h>
#include <mapi/mapi.h>
#include <organization/organization_test.h>
#include <win32/registry.h>
#include <win32/service.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vl::edk::testing {

inline constexpr const char* kEast = "/o=Acme/ou=East";
inline constexpr const char* kAgentPath = "/cn=Recipients/cn=KSVELLORA";
inline constexpr const char* kAgent = "/o=Acme/ou=East/cn=Recipients/cn=KSVELLORA";
inline constexpr const char* kServiceAccount = "ACME\\ExchSvc";
inline constexpr const char* kParametersKey =
    "HKLM\\System\\CurrentControlSet\\Services\\KSVELLORA\\Parameters";

struct FreeWithMapi {
    void operator()(void* buffer) const { MAPIFreeBuffer(buffer); }
};
template <typename T>
using Buffer = std::unique_ptr<T, FreeWithMapi>;
template <typename T>
using Ptr = vl::com::Ptr<T>;
using Bytes = std::vector<BYTE>;

class EdkTest : public organization::testing::OrganizationTest {
protected:
    void SetUp() override {
        OrganizationTest::SetUp();
        // The server's Exchange services, the directory service among them, run as kServiceAccount.
        m_organization->Site("East").Site("West").Server("EXSRV1", "East");
        // EXSRV2 is a server of the directory that runs no Exchange service of its own.
        m_organization->World().Server("EXSRV2", "West");
        m_organization->Directory().Server("West", "EXSRV2");
        m_organization->Workstation("ADMIN1")
            .Account({"ExchSvc", "x", "Exchange Service"})
            .Account({"admin", "x", "Administrator"});
        RunAs("ADMIN1", "ACME\\admin");
        m_buffers = mapi::LiveBufferCount();
    }

    void TearDown() override {
        EXPECT_EQ(mapi::LiveBufferCount(), m_buffers) << "every MAPI buffer handed out is freed";
        OrganizationTest::TearDown();
    }

    static void AddFault(const std::string& operation, std::uint32_t code) {
        OrganizationTest::AddFault({.operation = operation, .code = code});
    }

    // The service's mailbox agent in site East, as setup creates it.
    void CreateAgent() {
        ASSERT_EQ(CreateMailboxAgent("EXSRV1", kEast, kAgentPath, "KS Vellora (East)", "VLADMIN",
                                     kServiceAccount, nullptr, 0),
                  S_OK);
    }

    // The service's parameters in EXSRV1's registry, as setup writes them.
    void WriteServiceParameters() {
        for (const auto& [name, value] :
             {std::pair{"CommonName", "/cn=Recipients/cn=KSVELLORA"},
              std::pair{"HomeDSA", "EXSRV1"},
              std::pair{"ObjectGUID", "75BB4220-E40A-11ce-A2C9-00AA0040E865"},
              std::pair{"ProductGUID", "A52E7D10-6B3C-4F91-8E24-90D1C5B7F036"},
              std::pair{"SiteDN", kEast}})
            win32::WriteRegistryValue("EXSRV1", kParametersKey, name, REG_SZ,
                                      win32::RegistryString(value));
    }

    bool Exists(const std::string& dn) {
        directory::DirectorySchema().Ensure();
        return World().Read(
            [&](world::Db& db) { return directory::FindObject(db, dn).has_value(); });
    }

    // The values of one attribute as text (bytes in hexadecimal); empty when it has none.
    std::vector<std::string> Texts(const std::string& dn, std::string_view name) {
        directory::DirectorySchema().Ensure();
        return World().Read([&](world::Db& db) {
            std::vector<std::string> texts;
            directory::DirectoryObject object = directory::GetObject(db, dn);
            for (const auto& value :
                 directory::ReadValues(db, object, *directory::ResolveAttribute(db, object, name)))
                texts.push_back(directory::ValueText(value));
            return texts;
        });
    }

    // Replaces the object's extension-data sections.
    void WriteSections(const std::string& dn, const std::vector<Bytes>& sections) {
        directory::DirectorySchema().Ensure();
        World().Write([&](world::Db& db) {
            std::vector<directory::Value> values;
            for (const Bytes& section : sections)
                values.emplace_back(directory::Bytes(section.begin(), section.end()));
            directory::WriteValues(db, directory::GetObject(db, dn),
                                   *directory::FindStandardAttribute(directory::kAttrExtensionData),
                                   std::move(values));
        });
    }

    std::size_t m_buffers = 0;
};

// Runs as the service: on EXSRV1 as its account, with the messaging system initialised and
// logged on to the agent's mailbox through the kit's profile.
class AgentTest : public EdkTest {
protected:
    void SetUp() override {
        EdkTest::SetUp();
        CreateAgent();
        WriteServiceParameters();
        ActAs("EXSRV1", kServiceAccount);
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
        m_initialized = true;
    }

    void TearDown() override {
        if (m_session)
            m_session->Logoff(0, 0, 0);
        m_session.Reset();
        if (m_initialized)
            MAPIUninitialize();
        EdkTest::TearDown();
    }

    // Logs on as the service does: a profile from the parameters, then MAPILogonEx on it.
    HRESULT LogOnAsAgent(const char* profile = "KSVELLORA-Agent") {
        if (HRESULT hr = CreateAgentProfile("KSVELLORA", profile); hr != S_OK)
            return hr;
        return MAPILogonEx(0, const_cast<LPSTR>(profile), const_cast<LPSTR>(""),
                           MAPI_NEW_SESSION | MAPI_EXTENDED | MAPI_NO_MAIL | MAPI_NT_SERVICE,
                           m_session.Out());
    }

    Ptr<IMAPISession> m_session;
    bool m_initialized = false;
};

}  // namespace vl::edk::testing
