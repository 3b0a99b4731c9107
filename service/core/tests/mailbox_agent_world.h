// The service's world for the mailbox agent's tests, with what the agent needs besides: the
// service's parameters in EXSRV1's registry as setup writes them, the product folder of the
// share, the messaging system initialised, John Doe's workstation WKS1, and an agent that
// records what it is told.
#pragma once

#include "service/mailbox_agent.h"
#include "service/request_messages.h"
#include "service_world.h"

#include <com/ptr.h>
#include <directory/attribute_schema.h>
#include <directory/attribute_value.h>
#include <directory/directory_store.h>
#include <edk/directory_import.h>
#include <edk/packed_section.h>
#include <edk/store_lookup.h>
#include <library/error_text.h>
#include <mapi/form_library.h>
#include <mapi/mailboxes.h>
#include <mapi/mapi.h>
#include <mapi/profiles.h>
#include <organization/organization_builder.h>
#include <win32/errors.h>
#include <win32/registry.h>
#include <world/faults.h>
#include <world/identity.h>
#include <world/paths.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vl::service::testing {

inline constexpr const char* kProfile = "KS Vellora (East)";
// The same folder as kLocalShare, seen over the network; the local form is the one ShareHostPath
// resolves on EXSRV1. Both end in a backslash because a file name is appended directly.
inline constexpr const char* kShare = "\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\";
inline constexpr const char* kLocalShare = "C:\\exchsrvr\\ADD-INS\\VLADMIN\\i386\\";
// A bound for what is due at once; reached only when it never comes.
inline constexpr auto kWait = std::chrono::seconds(10);

inline std::string Support() {
    return library::SupportContactText();
}
inline std::string MapiText(HRESULT code) {
    return library::MapiErrorText(code);
}

// Checks a failure text that may end in the failing object's error record.
inline void ExpectTextWithDetail(const std::string& text, const std::string& expected) {
    // The fatal check also protects the next line: substr with a start beyond the end throws, and
    // a text that matches the whole of expected is at least as long. The return leaves only this
    // helper, so the calling test goes on.
    ASSERT_EQ(text.substr(0, expected.size()), expected) << text;
    std::string rest = text.substr(expected.size());
    // With "Failed" expected, "Failed" alone and "Failed\nStore: no access" pass, while "Failed
    // again" does not, since its rest starts with a space.
    EXPECT_TRUE(rest.empty() || (rest[0] == '\n' && rest.find(": ") != std::string::npos))
        << "after the text only a line feed and the record's component and text: " << rest;
}

// An agent that records what it is told and answers as a test asks.
class RecordingAgent : public CMailboxAgent {
public:
    // Logs off while this class's overrides, mutex and lists still exist. By the time the base
    // destructor runs they are gone, and a callback could no longer be recorded.
    ~RecordingAgent() override { Logoff(); }

    // One call of OnConfigurationChanged: the thread it came in on and one text for each value, in
    // the order given.
    struct Settings {
        std::thread::id thread;
        std::vector<std::string> texts;
    };

    bool m_answer = true;         // what OnMessage returns
    bool m_keepMessages = false;  // OnMessage clears the delete flag
    // The subjects, errors and checkpoints are recorded without the lock, unlike m_newMail and
    // m_settings, so read them only when no other thread is working the agent.
    std::vector<std::string> m_subjects;
    std::vector<std::string> m_errors;
    int m_checkpoints = 0;

    // The count is the total since the agent was made, not since this call: to wait for a second
    // notification, pass 2. The condition is tested before sleeping, so a notification that came
    // earlier is not missed. False means kWait ran out.
    bool WaitForNewMail(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWait, [&] { return m_newMail >= count; });
    }
    bool WaitForSettings(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWait, [&] { return m_settings.size() >= count; });
    }
    // Returns a copy made under the lock, so a test can walk it while further calls arrive.
    std::vector<Settings> SettingsCalls() {
        std::lock_guard lock(m_mutex);
        return m_settings;
    }

protected:
    void OnNewMail() override {
        std::lock_guard lock(m_mutex);
        ++m_newMail;
        m_changed.notify_all();
    }
    bool OnMessage(LPMESSAGE message, bool& deleteMessage) override {
        FormProperty subject{PR_SUBJECT, {}, false};
        EXPECT_TRUE(GetMessageProperties(message, &subject, 1)) << GetErrorText();
        m_subjects.push_back(subject.value);
        // The flag is touched only to keep the message; otherwise the value the caller passed in
        // stands.
        if (m_keepMessages)
            deleteMessage = false;
        // A refusal leaves its own text as the agent's error, so that OnMessageError, which
        // records the current error text, can be matched to the subject.
        if (!m_answer)
            SetErrorText("Refused: " + subject.value);
        return m_answer;
    }
    void OnMessageError() override { m_errors.push_back(GetErrorText()); }
    void OnConfigurationChanged(ULONG count, LPSPropValue values) override {
        Settings call{std::this_thread::get_id(), {}};
        // A value that is not an 8-bit string is recorded as "?", so texts[i] still belongs to
        // values[i].
        for (ULONG i = 0; i < count; ++i)
            call.texts.push_back(
                PROP_TYPE(values[i].ulPropTag) == PT_STRING8 ? values[i].Value.lpszA : "?");
        // The array is this method's to free, and the strings were copied out above. Freeing it
        // before the call is recorded means a test woken by WaitForSettings finds the buffer
        // already released, which the count in TearDown relies on.
        MAPIFreeBuffer(values);
        std::lock_guard lock(m_mutex);
        m_settings.push_back(std::move(call));
        m_changed.notify_all();
    }
    void OnCheckpoint() override { ++m_checkpoints; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_newMail = 0;
    std::vector<Settings> m_settings;
};

// Tests derive from this fixture and call Agent() when they want a logged-on agent. SetUp builds
// the world, then the registry values, the share folder and MAPI; TearDown undoes the agent, MAPI
// and the world in that order.
class AgentWorld : public ServiceWorld {
protected:
    void SetUp() override {
        ServiceWorld::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before the world is used.
        if (HasFatalFailure())
            return;
        m_organization->Workstation("WKS1");
        for (const auto& [name, value] :
             {std::pair{"CommonName", "/cn=Recipients/cn=KSVELLORA"},
              std::pair{"HomeDSA", "EXSRV1"},
              std::pair{"ObjectGUID", "75BB4220-E40A-11ce-A2C9-00AA0040E865"},
              std::pair{"ProductGUID", "A52E7D10-6B3C-4F91-8E24-90D1C5B7F036"},
              std::pair{"SiteDN", kSiteDn}})
            win32::WriteRegistryValue(
                kServer, "HKLM\\System\\CurrentControlSet\\Services\\KSVELLORA\\Parameters", name,
                REG_SZ, win32::RegistryString(value));
        // An empty name yields the folder itself; PutShareFile needs it to exist, as opening a
        // stream does not create folders.
        std::filesystem::create_directories(ShareHostPath(""));
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
        // Set only after MAPIInitialize succeeded, so that TearDown does not uninitialize what was
        // not initialized.
        m_initialized = true;
        // Taken after initialization, so buffers already live at this point are not held against
        // the test.
        m_buffers = mapi::LiveBufferCount();
    }

    void TearDown() override {
        // The agent goes first: its destructor logs off, which must happen before the buffers are
        // counted and MAPI is shut down.
        m_agent.reset();
        if (m_initialized) {
            EXPECT_EQ(mapi::LiveBufferCount(), m_buffers)
                << "every MAPI buffer handed out is freed";
            MAPIUninitialize();
        }
        ServiceWorld::TearDown();
    }

    // The agent logged on, with its folders open unless told otherwise.
    RecordingAgent& Agent(bool openFolders = true) {
        // A second call in one test replaces the agent. The old one is destroyed, and so logged
        // off, before the new one logs on, and references to it become invalid.
        m_agent = std::make_unique<RecordingAgent>();
        // A failed logon marks the test as failed but does not stop it; the agent is returned all
        // the same.
        EXPECT_TRUE(m_agent->Logon("KSVELLORA", kProfile)) << m_agent->GetErrorText();
        if (openFolders) {
            EXPECT_TRUE(m_agent->OpenFolders()) << m_agent->GetErrorText();
        }
        return *m_agent;
    }

    // Turns a name in the share into the path of the file on the host that stands for it on
    // EXSRV1. If there is no such path the test fails and an empty path comes back.
    static std::filesystem::path ShareHostPath(const std::string& name) {
        auto host = World().Read([&](world::Db& db) {
            return world::HostPathOnMachine(db, "EXSRV1", std::string(kLocalShare) + name);
        });
        EXPECT_TRUE(host);
        return host ? *host : std::filesystem::path();
    }
    static void PutShareFile(const std::string& name, const std::string& content = "x") {
        std::ofstream(ShareHostPath(name), std::ios::binary) << content;
    }
    // A file that cannot be opened reads as an empty string, just as an empty file does.
    static std::string ReadHostFile(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // Whether the key exists under HKEY_CURRENT_USER of the current account.
    static bool UserKeyExists(const std::string& path) {
        HKEY key = nullptr;
        // Any failure to open the key counts as absent, not only a missing key.
        if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    // The subjects in a folder of a mailbox, oldest first.
    static std::vector<std::string> Subjects(const char* mailboxDn, const char* folder) {
        std::vector<std::string> subjects;
        for (const auto& message : mapi::ListMailboxMessages(mailboxDn, folder))
            subjects.push_back(message.subject);
        return subjects;
    }

    // Mail from John Doe's own session on WKS1 to the service's mailbox.
    static void SendFromJdoe(const std::string& subject, bool receipt = false) {
        // Declared first so that it is destroyed last: the message and session are released while
        // the identity still holds, even when an assertion returns early.
        world::ScopedIdentity identity("WKS1", "ACME\\jdoe");
        // Counts over the whole process, giving jdoe1, jdoe2 and so on, because the profile is not
        // deleted here and a second call needs a fresh name.
        static int profiles = 0;
        std::string profile = "jdoe" + std::to_string(++profiles);
        ASSERT_EQ(mapi::CreateMailboxProfile(profile, kJdoeDn, "EXSRV1"), S_OK);
        com::Ptr<IMAPISession> session;
        ASSERT_EQ(MAPILogonEx(0, profile.data(), nullptr,
                              MAPI_NEW_SESSION | MAPI_EXTENDED | MAPI_NO_MAIL, session.Out()),
                  S_OK);
        com::Ptr<IMessage> message;
        ASSERT_EQ(CreateOutboxMessage(session.Get(), kAgentDn, message), S_OK);

        SPropValue values[2] = {};
        values[0].ulPropTag = PR_SUBJECT;
        // The cast only satisfies the non-const field; SetProps reads the string, and subject
        // outlives the call.
        values[0].Value.lpszA = const_cast<LPSTR>(subject.c_str());
        values[1].ulPropTag = PR_READ_RECEIPT_REQUESTED;
        values[1].Value.b = receipt ? 1 : 0;
        ASSERT_EQ(message->SetProps(2, values, nullptr), S_OK);
        ASSERT_EQ(message->SubmitMessage(0), S_OK);
        // The message is released before the session it belongs to is logged off.
        message.Reset();
        session->Logoff(0, 0, 0);
    }

    // Plain mail to the service's mailbox, submitted as John Doe's mailbox.
    static void MailToAgent(const std::vector<std::string>& subjects) {
        // Submits in the order given and stops at the first failure, which ends this helper but
        // not the calling test.
        for (const std::string& subject : subjects)
            ASSERT_EQ(mapi::SendPlainMail({kJdoeDn, {kAgentDn}, subject, "body"}), S_OK);
    }

    std::unique_ptr<RecordingAgent> m_agent;
    bool m_initialized = false;
    std::size_t m_buffers = 0;
};

}  // namespace vl::service::testing
