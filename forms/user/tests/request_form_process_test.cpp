// VLUForm.exe in its own process, started by COM as a mail client starts it: the test is the
// client with its message site, and a script drives the form's dialog inside the form process.
#include "request_form.h"

#include "../../common/tests/form_world.h"

#include <com/class_factory.h>
#include <com/remoting.h>
#include <win32/files.h>
#include <world/faults.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace vl::forms {
namespace {

using testing::FormWorld;
using testing::kJdoeDn;

class RequestFormProcess : public FormWorld {
protected:
    std::string UserAlias() const override { return "jdoe"; }

    void SetUp() override {
        FormWorld::SetUp();
        const char* dist = std::getenv("VL_DIST_DIR");
        ASSERT_NE(dist, nullptr);
        std::filesystem::copy_file(std::filesystem::path(dist) / "VLUForm.exe",
                                   HostPath("VLUForm.exe"),
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(HostPath("VLUForm.exe"), std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add);
        WriteDefaultValue(std::string(kRequestFormKey) + "\\LocalServer32",
                          "C:\\Forms\\VLUForm.exe /f");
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
        HRESULT hr = CoGetClassObject(CLSID_RequestForm, CLSCTX_LOCAL_SERVER, nullptr,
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
    // Whether a VLUForm.exe still runs in the world, after serving for a while.
    static bool FormProgramEnds() {
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            com::ServePendingCalls();
            auto programs = world::World::Current().Read(
                [](world::Db& db) { return world::RunningPrograms(db); });
            if (std::none_of(programs.begin(), programs.end(), [](const auto& program) {
                    return program.program.find("VLUForm.exe") != std::string::npos;
                }))
                return true;
        }
        return false;
    }

    std::filesystem::path m_script;
    std::optional<std::string> m_previousScript;
};

TEST_F(RequestFormProcess, TheMailClientsNewFormSendsTheRequestAndTheProgramEnds) {
    Script(
        "dialog 136\n"
        "  set 3002 \"Bergen\"\n"
        "  click 1\n"
        "messagebox \"Form sent successfully.\" * * * IDOK\n");
    com::Ptr<IPersistMessage> form;
    ASSERT_EQ(StartForm(form), S_OK);
    com::Ptr<IMessage> message;
    ASSERT_EQ(testing::FakeMessageSite::CreateOutboxMessage(m_session.Get(), message), S_OK);
    com::Ptr<testing::FakeMessageSite> site(NewSite(message.Get()));
    ASSERT_EQ(form->InitNew(site.Get(), message.Get()), S_OK);
    ASSERT_TRUE(ServeUntilDelivered());
    auto inbox = AgentInbox();
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(StringOf(inbox.front(), PR_REQUESTER_ADDRESS), kJdoeDn);
    EXPECT_EQ(StringOf(inbox.front(), NewValueTag(1)), "Bergen");
    form.Reset();
    EXPECT_TRUE(FormProgramEnds());
}

TEST_F(RequestFormProcess, ARefusedReopeningEndsTheProgram) {
    Script(
        "messagebox \"This form cannot be reopened once it has been sent.\\nPlease compose a "
        "new Vellora form to change your properties.\\nIf you are experiencing problems "
        "with this service please contact your administrator.\" * * * IDOK\n");
    com::Ptr<IPersistMessage> form;
    ASSERT_EQ(StartForm(form), S_OK);
    com::Ptr<IMessage> message = InboxMessage({{PR_SUBJECT, "Request from John Doe"}});
    com::Ptr<testing::FakeMessageSite> site(NewSite(message.Get()));
    EXPECT_EQ(form->Load(site.Get(), message.Get(), 0, 0), E_FAIL);
    form.Reset();
    EXPECT_TRUE(FormProgramEnds());
}

TEST_F(RequestFormProcess, AFormWithoutMessagingEndsBeforeTheClientWaitsOnIt) {
    Script("messagebox * * * MB_ICONSTOP IDOK\n");
    world::World::Current().Write([](world::Db& db) {
        world::AddFaultRule(
            db, {0, std::string("WKS1"), "MAPIInitialize", std::nullopt, world::FaultWhen::Always,
                 1, static_cast<std::uint32_t>(MAPI_E_NOT_ENOUGH_MEMORY)});
    });
    com::Ptr<IPersistMessage> form;
    EXPECT_EQ(StartForm(form), CO_E_SERVER_EXEC_FAILURE);
    world::World::Current().Write([](world::Db& db) { world::ClearFaultRules(db); });
    EXPECT_TRUE(FormProgramEnds());
}

}  // namespace
}  // namespace vl::forms
