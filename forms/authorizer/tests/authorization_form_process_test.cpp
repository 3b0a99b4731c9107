// VLAForm.exe in its own process, started by COM as a mail client starts it: the test is the
// client with its message site, and a script drives the form's dialog inside the form process.
#include "authorization_form.h"

#include "../../common/tests/form_world.h"

#include <com/class_factory.h>
#include <com/remoting.h>
#include <win32/files.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace vl::forms {
namespace {

using testing::FormWorld;
using testing::kAgentDn;
using testing::kJdoeDn;

class AuthorizationFormProcess : public FormWorld {
protected:
    std::string ProgramName() const override { return "VLAForm.exe"; }

    void SetUp() override {
        FormWorld::SetUp();
        const char* dist = std::getenv("VL_DIST_DIR");
        ASSERT_NE(dist, nullptr);
        std::filesystem::copy_file(std::filesystem::path(dist) / "VLAForm.exe",
                                   HostPath("VLAForm.exe"),
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(HostPath("VLAForm.exe"), std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add);
        WriteDefaultValue(std::string(kAuthorizationFormKey) + "\\LocalServer32",
                          "C:\\Forms\\VLAForm.exe /f");
        m_script = m_folder / "form.script";
        m_previousScript = std::getenv("VL_UI_SCRIPT")
                               ? std::optional<std::string>(std::getenv("VL_UI_SCRIPT"))
                               : std::nullopt;
        setenv("VL_UI_SCRIPT", m_script.c_str(), 1);
    }
    void TearDown() override {
        if (m_previousScript)
            setenv("VL_UI_SCRIPT", m_previousScript->c_str(), 1);
        else
            unsetenv("VL_UI_SCRIPT");
        FormWorld::TearDown();
    }

    void Script(const std::string& text) { std::ofstream(m_script) << text; }

    HRESULT StartForm(com::Ptr<IPersistMessage>& form) {
        com::Ptr<IClassFactory> factory;
        HRESULT hr = CoGetClassObject(CLSID_AuthorizationForm, CLSCTX_LOCAL_SERVER, nullptr,
                                      IID_IClassFactory, reinterpret_cast<void**>(factory.Out()));
        if (FAILED(hr))
            return hr;
        return factory->CreateInstance(nullptr, IID_IPersistMessage,
                                       reinterpret_cast<void**>(form.Out()));
    }

    // Serves the form's calls back until the service's mailbox holds a message.
    bool ServeUntilDelivered() {
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            com::ServePendingCalls();
            if (!AgentInbox().empty())
                return true;
        }
        return false;
    }
    // Whether a VLAForm.exe still runs in the world, after serving for a while.
    static bool FormProgramEnds() {
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            com::ServePendingCalls();
            auto programs = world::World::Current().Read(
                [](world::Db& db) { return world::RunningPrograms(db); });
            if (std::none_of(programs.begin(), programs.end(), [](const auto& program) {
                    return program.program.find("VLAForm.exe") != std::string::npos;
                }))
                return true;
        }
        return false;
    }

    std::filesystem::path m_script;
    std::optional<std::string> m_previousScript;
};

TEST_F(AuthorizationFormProcess, TheAuthorizersAnswerGoesToTheServiceAndTheMessageIsDeleted) {
    // Load shows the English texts; DoVerb shows them again for the host, which is unknown.
    Script(
        "dialog 102\n"
        "  expect-text 1008 \"Oslo\"\n"
        "  check 1010 0\n"
        "  click 1\n"
        "messagebox \"Form sent successfully.\" * * * IDOK\n");
    com::Ptr<IPersistMessage> form;
    ASSERT_EQ(StartForm(form), S_OK);
    com::Ptr<IMessage> message = InboxMessage({{PR_REQUESTER_NAME, "John Doe"},
                                               {PR_REQUESTER_ADDRESS, kJdoeDn},
                                               {PR_FORM_LANGUAGE, "ENGLISH"},
                                               {NewValueTag(1), "Oslo"}});
    com::Ptr<testing::FakeMessageSite> site(NewSite(message.Get()));
    ASSERT_EQ(form->Load(site.Get(), message.Get(), 0, 0), S_OK);
    com::Ptr<IMAPIForm> mapiForm;
    ASSERT_EQ(form->QueryInterface(IID_IMAPIForm, reinterpret_cast<void**>(mapiForm.Out())), S_OK);
    EXPECT_EQ(mapiForm->DoVerb(EXCHIVERB_OPEN, nullptr, 0, nullptr), S_OK);
    ASSERT_TRUE(ServeUntilDelivered());
    auto inbox = AgentInbox();
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(StringOf(inbox.front(), PR_ACCEPTED_FLAGS),
              "1" + std::string("0") + std::string(28, '1'));
    EXPECT_EQ(StringOf(inbox.front(), PR_AUTHORIZER_NAME), "Barbara Boss");
    mapiForm.Reset();
    form.Reset();
    EXPECT_TRUE(FormProgramEnds());
    EXPECT_EQ(m_calls.deletes, 1);
}

TEST_F(AuthorizationFormProcess, ARefusedNewFormEndsTheProgram) {
    Script(
        "messagebox \"Vellora Authorization forms cannot be created.\\nPlease contact your "
        "Administrator.\" * * * IDOK\n");
    com::Ptr<IPersistMessage> form;
    ASSERT_EQ(StartForm(form), S_OK);
    com::Ptr<IMessage> message;
    ASSERT_EQ(testing::FakeMessageSite::CreateOutboxMessage(m_session.Get(), message), S_OK);
    com::Ptr<testing::FakeMessageSite> site(NewSite(message.Get()));
    EXPECT_EQ(form->InitNew(site.Get(), message.Get()), E_FAIL);
    form.Reset();
    EXPECT_TRUE(FormProgramEnds());
}

}  // namespace
}  // namespace vl::forms
