// A world for the forms' tests: site East of Acme with the server EXSRV1 and the workstation
// WKS1, where this process runs as the user with the form program in C:\Forms; the
// mailboxes of Barbara Boss, John Doe (managed by her) and the service's KSVELLORA; the form
// registration values under the class keys; a session of the user (Barbara Boss unless a
// test says otherwise) and a message site over
// it that hands out real messages of her store.
#pragma once

#include <com/ptr.h>
#include <com/ref_counted.h>
#include <edk/store_lookup.h>
#include <mapi/form_interfaces.h>
#include <mapi/mailboxes.h>
#include <mapi/mapi.h>
#include <mfc/automation.h>
#include <organization/organization_builder.h>
#include <win32/errors.h>
#include <win32/registry.h>
#include <world/paths.h>
#include <world/programs.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vl::forms::testing {

// Builds a private world for a test and takes it down again. SetUp creates the organization, sets
// the program path in the environment, writes the registration and logs on; TearDown checks for
// leaked buffers and unused automation steps, then closes the session before the world under it.
// FakeMessageSite plays the mail client over the same session and records what the form asked of
// it in a Calls record the fixture owns. The addresses here have to match the site and the aliases
// passed to AddMailbox.
inline constexpr const char* kSite = "East";
inline constexpr const char* kBossDn = "/o=Acme/ou=East/cn=Recipients/cn=boss";
inline constexpr const char* kJdoeDn = "/o=Acme/ou=East/cn=Recipients/cn=jdoe";
inline constexpr const char* kAgentDn = "/o=Acme/ou=East/cn=Recipients/cn=KSVELLORA";
inline constexpr const char* kProgramFolder = "C:\\Forms\\";

// The mail client's side of a form: its session, and messages of the session's store.
class FakeMessageSite : public com::RefCounted<IMAPIMessageSite> {
public:
    // Setting newMessageResult to a failure makes NewMessage refuse without creating anything.
    struct Calls {
        int newMessages = 0;
        int deletes = 0;
        int submits = 0;
        HRESULT newMessageResult = S_OK;
    };

    FakeMessageSite(IMAPISession* session, IMessage* message, Calls& calls)
        : m_session(com::Ptr<IMAPISession>::Share(session)),
          m_message(com::Ptr<IMessage>::Share(message)),
          m_calls(calls) {}

    HRESULT GetLastError(HRESULT, ULONG, LPMAPIERROR* error) override {
        if (error)
            *error = nullptr;
        return S_OK;
    }
    HRESULT GetSession(LPMAPISESSION* session) override {
        *session = com::Ptr<IMAPISession>::Share(m_session.Get()).Detach();
        return *session ? S_OK : MAPI_E_NOT_FOUND;
    }
    HRESULT NewMessage(ULONG, LPMAPIFOLDER, LPPERSISTMESSAGE, LPMESSAGE* message,
                       LPMAPIMESSAGESITE* site, LPMAPIVIEWCONTEXT* view) override {
        // Counted before the refusal, so a test can also see an attempt that failed.
        ++m_calls.newMessages;
        if (FAILED(m_calls.newMessageResult))
            return m_calls.newMessageResult;
        // The message is made in the same session's Outbox. The site handed out with it wraps this
        // new message, so submitting through that site sends it and not the message of the present
        // site.
        com::Ptr<IMessage> created;
        HRESULT hr = CreateOutboxMessage(m_session.Get(), created);
        if (FAILED(hr))
            return hr;
        *site = new FakeMessageSite(m_session.Get(), created.Get(), m_calls);
        *message = created.Detach();
        if (view)
            *view = nullptr;
        return S_OK;
    }
    // Only counts the request; the message stays in the store.
    HRESULT DeleteMessage(LPMAPIVIEWCONTEXT, LPCRECT) override {
        ++m_calls.deletes;
        return S_OK;
    }
    HRESULT SubmitMessage(ULONG flags) override {
        ++m_calls.submits;
        return m_message->SubmitMessage(flags);
    }

    // Finds the default store, opens it, finds the folder in it and opens that. size and id are
    // used twice, so the store's identifier is freed before the folder's takes its place.
    static HRESULT OpenFolder(IMAPISession* session, bool inbox, com::Ptr<IMAPIFolder>& folder) {
        ULONG size = 0;
        LPENTRYID id = nullptr;
        HRESULT hr = edk::FindDefaultStore(session, &size, &id);
        if (FAILED(hr))
            return hr;
        com::Ptr<IMsgStore> store;
        // MDB_WRITE here and MAPI_MODIFY below are there because callers create messages in the
        // folder.
        hr = session->OpenMsgStore(0, size, id, nullptr, MDB_WRITE, store.Out());
        MAPIFreeBuffer(id);
        if (FAILED(hr))
            return hr;
        hr = inbox ? edk::FindInbox(store.Get(), &size, &id)
                   : edk::FindOutbox(store.Get(), &size, &id);
        if (FAILED(hr))
            return hr;
        ULONG type = 0;
        hr = store->OpenEntry(size, id, nullptr, MAPI_MODIFY, &type,
                              reinterpret_cast<LPUNKNOWN*>(folder.Out()));
        MAPIFreeBuffer(id);
        return hr;
    }
    static HRESULT CreateOutboxMessage(IMAPISession* session, com::Ptr<IMessage>& message) {
        com::Ptr<IMAPIFolder> outbox;
        HRESULT hr = OpenFolder(session, false, outbox);
        return FAILED(hr) ? hr : outbox->CreateMessage(nullptr, 0, message.Out());
    }

private:
    com::Ptr<IMAPISession> m_session;
    com::Ptr<IMessage> m_message;
    Calls& m_calls;
};

// gtest builds a new fixture for each test, so no world is shared. Derived fixtures change the
// program or the user by overriding ProgramName and UserAlias; the overrides take effect because
// SetUp runs after construction.
class FormWorld : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
        // folder's name is read from that same string.
        std::string pattern = std::filesystem::temp_directory_path() / "vl-forms-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_organization.emplace(m_folder / "world");
        m_organization->Site(kSite).Server("EXSRV1", kSite).Workstation("WKS1");
        AddMailbox("boss", "Barbara", "Boss", "");
        AddMailbox("jdoe", "John", "Doe", kBossDn, {},
                   {{"City", "Oslo"}, {"Phone number", "555-0100"}});
        AddMailbox("KSVELLORA", "", "", "", "KS Vellora (East)");
        // The default account has the form AddMailbox gives to ntAccount, so the two match: boss
        // gives ACME\boss.
        m_organization->World().DefaultMachine("WKS1").DefaultAccount("WKS1",
                                                                      "ACME\\" + UserAlias());
        // An unset variable is kept as nullopt, apart from an empty one, so TearDown can restore
        // either state.
        m_previousProgram = std::getenv(world::kEnvProgram)
                                ? std::optional<std::string>(std::getenv(world::kEnvProgram))
                                : std::nullopt;
        setenv(world::kEnvProgram, (std::string(kProgramFolder) + ProgramName()).c_str(), 1);
        // HostPath of an empty name is the program folder itself, which must exist before a test
        // puts files into it.
        std::filesystem::create_directories(HostPath(""));
        WriteRegistration(
            "CLSID\\{3C7A52E1-94B0-4D2F-A816-5E0B7D19C244}",
            {{"Address", kAgentDn}, {"Site", kSite}, {"Change", std::string(30, '1')}});
        WriteRegistration("CLSID\\{3C7A52E1-94B0-4D2F-A816-5E0B7D19C245}",
                          {{"Address", kAgentDn}, {"Site", kSite}});
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
        std::string profile = UserAlias();
        // The alias serves as the profile name and as the last part of the address, so UserAlias
        // has to name a mailbox added above: jdoe gives kJdoeDn.
        ASSERT_EQ(mapi::CreateMailboxProfile(profile, "/o=Acme/ou=East/cn=Recipients/cn=" + profile,
                                             "EXSRV1"),
                  S_OK);
        ASSERT_EQ(MAPILogonEx(0, profile.data(), nullptr,
                              MAPI_NEW_SESSION | MAPI_EXTENDED | MAPI_NO_MAIL, m_session.Out()),
                  S_OK);
        // Taken after the logon, so that buffers still held from the setup do not count as the
        // test's.
        m_buffers = mapi::LiveBufferCount();
    }

    // Tests that own a form release it before this runs.
    void TearDown() override {
        EXPECT_EQ(mapi::LiveBufferCount(), m_buffers) << "every MAPI buffer handed out is freed";
        EXPECT_EQ(m_automation.Failures(), std::vector<std::string>{});
        EXPECT_EQ(m_automation.Unused(), std::vector<std::string>{});
        // The session is null when SetUp stopped at an ASSERT before the logon; gtest runs
        // TearDown even then.
        if (m_session)
            m_session->Logoff(0, 0, 0);
        // The fixture's reference has to go before MAPIUninitialize, since MAPI objects must not
        // be used after it.
        m_session.Reset();
        MAPIUninitialize();
        if (m_previousProgram)
            setenv(world::kEnvProgram, m_previousProgram->c_str(), 1);
        else
            unsetenv(world::kEnvProgram);
        // The world is closed before its folder is removed. ec takes a removal error, so it
        // neither throws nor fails the test.
        m_organization.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    virtual std::string ProgramName() const { return "VLUForm.exe"; }
    // The mailbox whose session the form runs in.
    virtual std::string UserAlias() const { return "boss"; }

    // A file beside the form program, as this test process sees it.
    static std::filesystem::path HostPath(const std::string& name) {
        // The program folder plus the name, translated from WKS1's drive to a path this process
        // can open. A failed lookup fails the test and gives an empty path.
        auto host = world::World::Current().Read([&](world::Db& db) {
            return world::HostPathOnMachine(db, "WKS1", std::string(kProgramFolder) + name);
        });
        EXPECT_TRUE(host);
        return host ? *host : std::filesystem::path();
    }
    static void PutProgramFile(const std::string& name, const std::string& content) {
        std::ofstream(HostPath(name), std::ios::binary) << content;
    }

    // Each pair becomes the default value of a subkey, the layout ReadRegistrationValue reads:
    // Site with East is the default value of the class key's subkey Site.
    static void WriteRegistration(const std::string& classKey,
                                  const std::vector<std::pair<std::string, std::string>>& values) {
        for (const auto& [name, value] : values)
            WriteDefaultValue(classKey + "\\" + name, value);
    }
    // Creates the key or opens the existing one. A failed ASSERT leaves only this function, so the
    // caller goes on with the test marked as failed.
    static void WriteDefaultValue(const std::string& key, const std::string& value) {
        HKEY opened = nullptr;
        ASSERT_EQ(
            RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, &opened, nullptr),
            ERROR_SUCCESS);
        // The size counts the ending zero: East is written as 5 bytes.
        ASSERT_EQ(RegSetValueEx(opened, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>(value.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(opened);
    }
    static void DeleteRegistration(const std::string& key) {
        RegDeleteKey(HKEY_CLASSES_ROOT, key.c_str());
    }

    // A message of the user's Inbox with these string properties, saved.
    com::Ptr<IMessage> InboxMessage(const std::vector<std::pair<ULONG, std::string>>& strings) {
        com::Ptr<IMAPIFolder> inbox;
        EXPECT_EQ(FakeMessageSite::OpenFolder(m_session.Get(), true, inbox), S_OK);
        com::Ptr<IMessage> message;
        if (!inbox)
            return message;
        EXPECT_EQ(inbox->CreateMessage(nullptr, 0, message.Out()), S_OK);
        std::vector<SPropValue> values;
        for (const auto& [tag, text] : strings) {
            SPropValue value{};
            value.ulPropTag = tag;
            // Points into the caller's strings, which live past SetProps. The loop variable has to
            // stay a reference, as a copy would be gone by then.
            value.Value.lpszA = const_cast<LPSTR>(text.c_str());
            values.push_back(value);
        }
        EXPECT_EQ(message->SetProps(static_cast<ULONG>(values.size()), values.data(), nullptr),
                  S_OK);
        EXPECT_EQ(message->SaveChanges(0), S_OK);
        return message;
    }

    // What the service's mailbox received: each message's properties by tag.
    static std::vector<std::vector<mapi::Property>> AgentInbox() {
        std::vector<std::vector<mapi::Property>> messages;
        for (const auto& summary : mapi::ListMailboxMessages(kAgentDn, "Inbox")) {
            // A message that can no longer be shown is left out of the result.
            auto detail = mapi::ShowMessage(summary.id);
            if (detail)
                messages.push_back(detail->properties);
        }
        return messages;
    }
    static std::optional<std::string> StringOf(const std::vector<mapi::Property>& properties,
                                               ULONG tag) {
        // The whole tag is compared, property number and type, so 0x0037001E does not match
        // 0x0037001F. nullopt means the property is absent, while a present but empty text gives
        // an empty string.
        for (const auto& property : properties)
            if (property.tag == tag)
                return property.AsString();
        return std::nullopt;
    }

    // The caller owns the reference that comes with the new site. The site refers to m_calls, as
    // do the sites its NewMessage makes, so they add to one record and must not outlive the
    // fixture.
    FakeMessageSite* NewSite(IMessage* message) {
        return new FakeMessageSite(m_session.Get(), message, m_calls);
    }

    std::filesystem::path m_folder;
    std::optional<organization::OrganizationBuilder> m_organization;
    std::optional<std::string> m_previousProgram;
    com::Ptr<IMAPISession> m_session;
    FakeMessageSite::Calls m_calls;
    ui::Automation m_automation;
    std::size_t m_buffers = 0;

private:
    void AddMailbox(const std::string& alias, const std::string& givenName,
                    const std::string& surname, const std::string& managerDn,
                    std::string displayName = {},
                    std::vector<std::pair<std::string, std::string>> attributes = {}) {
        // Barbara and Boss give Barbara Boss; the service's mailbox has neither name and so passes
        // its own text.
        if (displayName.empty())
            displayName = givenName + " " + surname;
        m_organization->Account({alias, "secret", displayName});
        m_organization->Mailbox({.site = kSite,
                                 .alias = alias,
                                 .displayName = displayName,
                                 .givenName = givenName,
                                 .surname = surname,
                                 .server = "EXSRV1",
                                 .ntAccount = "ACME\\" + alias,
                                 .managerDn = managerDn,
                                 .attributes = std::move(attributes)});
    }
};

}  // namespace vl::forms::testing
