// A form program and its mail client losing each other: the form process dies during a call of
// the client, and the client dies while its form is open.
#include "request_form.h"

#include "../../common/tests/form_world.h"

#include <com/class_factory.h>
#include <com/remoting.h>
#include <forms/form_identifiers.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace vl::forms {
namespace {

using testing::FormWorld;

// Generous: only a call that never comes back would miss it.
constexpr auto kHang = std::chrono::seconds(60);

// Runs the real form programs against a simulated mail world and breaks the connection from either
// side. In the first test the client's site kills the form process in the middle of InitNew, and
// the client's calls must then fail instead of hanging. In the second a forked client opens a form
// and is killed, and the form program must end by itself. The fixture installs and registers the
// program and scripts its dialog; the world's list of running programs shows whether a process is
// still there.
std::vector<world::ProgramRecord> FormPrograms(const std::string& name = "VLUForm.exe") {
    auto programs =
        world::World::Current().Read([](world::Db& db) { return world::RunningPrograms(db); });
    std::erase_if(programs, [&](const world::ProgramRecord& program) {
        return program.program.find(name) == std::string::npos;
    });
    return programs;
}

// The client's site, which kills the form process while the form waits on its GetSession.
class KillingSite : public testing::FakeMessageSite {
public:
    using FakeMessageSite::FakeMessageSite;
    // The kill comes before the answer, so the reply has no receiver and the client's outer
    // InitNew call is left without its server.
    HRESULT GetSession(LPMAPISESSION* session) override {
        for (const world::ProgramRecord& program : FormPrograms()) {
            kill(program.pid, SIGKILL);
            killed = true;
        }
        return FakeMessageSite::GetSession(session);
    }
    // Shows that the form really called back and was found running; without it, a failure of
    // InitNew from some other cause could look like the one wanted.
    bool killed = false;
};

class RequestFormDisconnection : public FormWorld {
protected:
    std::string UserAlias() const override { return "jdoe"; }

    // Puts the built program where the registered command line points, so that asking for the
    // class starts it as a separate process. The test needs VL_DIST_DIR to name the folder of the
    // built programs.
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
        // An unset variable is kept apart from an empty one, so that TearDown can restore exactly
        // what was there.
        m_previousScript = std::getenv("VL_UI_SCRIPT")
                               ? std::optional<std::string>(std::getenv("VL_UI_SCRIPT"))
                               : std::nullopt;
        setenv("VL_UI_SCRIPT", m_script.c_str(), 1);
    }
    void TearDown() override {
        // Nothing of a failed test is left running.
        for (const char* name : {"VLUForm.exe", "VLAForm.exe"})
            for (const world::ProgramRecord& program : FormPrograms(name))
                kill(program.pid, SIGKILL);
        if (m_previousScript)
            setenv("VL_UI_SCRIPT", m_previousScript->c_str(), 1);
        else
            unsetenv("VL_UI_SCRIPT");
        FormWorld::TearDown();
    }

    void Script(const std::string& text) { std::ofstream(m_script) << text; }

    // Asks for the class object as a local server, which puts the form in a process of its own,
    // and returns the first failure of the two steps.
    static HRESULT StartForm(com::Ptr<IPersistMessage>& form) {
        com::Ptr<IClassFactory> factory;
        HRESULT hr = CoGetClassObject(CLSID_RequestForm, CLSCTX_LOCAL_SERVER, nullptr,
                                      IID_IClassFactory, reinterpret_cast<void**>(factory.Out()));
        if (FAILED(hr))
            return hr;
        return factory->CreateInstance(nullptr, IID_IPersistMessage,
                                       reinterpret_cast<void**>(form.Out()));
    }

    // Polls every 20 milliseconds for up to 30 seconds and gives false when the program is still
    // listed then. Calls into this process are served in each round, so that a program waiting on
    // an answer from here can go on to its end.
    static bool FormProgramEnds(const std::string& name = "VLUForm.exe") {
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            com::ServePendingCalls();
            if (FormPrograms(name).empty())
                return true;
        }
        return false;
    }

    std::filesystem::path m_script;
    std::optional<std::string> m_previousScript;
};

TEST_F(RequestFormDisconnection, AFormThatDiesDuringACallFailsThatCallAndTheNextOnesAtOnce) {
    // Dialog 136 is IDD_REQUEST. The wait step is never needed if the test goes as planned, since
    // the form dies before its dialog is shown.
    Script("dialog 136\n  wait\n");
    com::Ptr<IPersistMessage> form;
    ASSERT_EQ(StartForm(form), S_OK);
    // Both interfaces are fetched while the form is alive, because a query to the dead process
    // could no longer supply the second one.
    com::Ptr<IMAPIForm> mapiForm;
    ASSERT_EQ(form->QueryInterface(IID_IMAPIForm, reinterpret_cast<void**>(mapiForm.Out())), S_OK);
    com::Ptr<IMessage> message;
    ASSERT_EQ(testing::FakeMessageSite::CreateOutboxMessage(m_session.Get(), message), S_OK);
    com::Ptr<KillingSite> site(new KillingSite(m_session.Get(), message.Get(), m_calls));

    // The calls run on this thread (calls back are served on the waiting thread); a worker
    // only reports a call that would not come back.
    auto watch = [](HRESULT& result, auto call) {
        std::promise<void> done;
        auto finished = done.get_future();
        std::thread watcher([&] {
            // A hanging call blocks the test's own thread, where no assertion could run any more,
            // so the worker aborts the whole process after 60 seconds.
            if (finished.wait_for(kHang) != std::future_status::ready) {
                std::fprintf(stderr, "a call to the dead form hangs\n");
                std::abort();
            }
        });
        result = call();
        // Must come before the join: the worker waits for this signal and would otherwise run into
        // its time limit.
        done.set_value();
        watcher.join();
    };
    HRESULT initNew = S_OK;
    watch(initNew, [&] { return form->InitNew(site.Get(), message.Get()); });
    EXPECT_TRUE(site->killed);
    // This code tells a lost connection from a refusal by the form, which would return an error
    // such as E_FAIL.
    EXPECT_EQ(initNew, RPC_E_DISCONNECTED);

    HRESULT later = S_OK;
    // The calls after the death go through both interfaces, so each of the two references is shown
    // to report the loss.
    watch(later, [&] { return mapiForm->DoVerb(EXCHIVERB_OPEN, nullptr, 0, nullptr); });
    EXPECT_EQ(later, RPC_E_DISCONNECTED);
    CLSID clsid{};
    watch(later, [&] { return form->GetClassID(&clsid); });
    EXPECT_EQ(later, RPC_E_DISCONNECTED);
    watch(later, [&] { return mapiForm->ShutdownForm(SAVEOPTS_NOSAVE); });
    EXPECT_EQ(later, RPC_E_DISCONNECTED);
    // The references to the dead form go without a call.
    mapiForm.Reset();
    form.Reset();
    site.Reset();
    message.Reset();
    EXPECT_TRUE(FormProgramEnds());
}

// Each form as its client opens it: the user form on a new message, the authorizer form on a
// request in the Inbox.
struct OpenedForm {
    const char* program;
    CLSID clsid;
    const char* classKey;
    const char* script;
    // Chooses the opening call: Load on an existing request when true, InitNew on a fresh outbox
    // message when false.
    bool onRequest;
};

class ClientEnd : public RequestFormDisconnection,
                  public ::testing::WithParamInterface<OpenedForm> {
protected:
    // The base has already installed the user form; this adds the program under test with its own
    // class key. For the user form it repeats the same copy and registration, which is why
    // overwriting is allowed.
    void SetUp() override {
        RequestFormDisconnection::SetUp();
        const OpenedForm& form = GetParam();
        std::filesystem::copy_file(std::filesystem::path(std::getenv("VL_DIST_DIR")) / form.program,
                                   HostPath(form.program),
                                   std::filesystem::copy_options::overwrite_existing);
        WriteDefaultValue(std::string(form.classKey) + "\\LocalServer32",
                          std::string("C:\\Forms\\") + form.program + " /f");
    }
};

TEST_P(ClientEnd, AClientThatDiesWhileItsFormIsOpenEndsTheFormProgram) {
    const OpenedForm& opened = GetParam();
    // The dialog stays open: only the client's end can end the program.
    Script(opened.script);
    com::Ptr<IMessage> request;
    if (opened.onRequest)
        request = InboxMessage({{PR_REQUESTER_NAME, "John Doe"},
                                {PR_REQUESTER_ADDRESS, testing::kJdoeDn},
                                {PR_FORM_LANGUAGE, "ENGLISH"},
                                {NewValueTag(1), "Oslo"}});
    // The child shares no memory with this process after the fork, so it reports the open form by
    // creating this file.
    std::filesystem::path shown = m_folder / "shown";
    // The client is a child of this process: it opens the form, says so, and is killed without
    // a word to the form.
    pid_t client = fork();
    ASSERT_GE(client, 0);
    if (client == 0) {
        com::Ptr<IClassFactory> factory;
        com::Ptr<IPersistMessage> form;
        com::Ptr<IMAPIForm> mapiForm;
        HRESULT hr = CoGetClassObject(opened.clsid, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                      reinterpret_cast<void**>(factory.Out()));
        if (SUCCEEDED(hr))
            hr = factory->CreateInstance(nullptr, IID_IPersistMessage,
                                         reinterpret_cast<void**>(form.Out()));
        if (SUCCEEDED(hr))
            hr = form->QueryInterface(IID_IMAPIForm, reinterpret_cast<void**>(mapiForm.Out()));
        com::Ptr<IMessage> message = request;
        if (SUCCEEDED(hr) && !message)
            hr = testing::FakeMessageSite::CreateOutboxMessage(m_session.Get(), message);
        if (SUCCEEDED(hr)) {
            auto* site = NewSite(message.Get());
            hr = opened.onRequest ? form->Load(site, message.Get(), 0, 0)
                                  : form->InitNew(site, message.Get());
        }
        if (SUCCEEDED(hr))
            hr = mapiForm->DoVerb(EXCHIVERB_OPEN, nullptr, 0, nullptr);
        if (SUCCEEDED(hr))
            std::ofstream(shown) << "shown";
        // The child stays here whether or not the opening worked, until it is killed. It must not
        // leave the block, or it would run the rest of the test and the teardown a second time.
        // After a failure no file appears, and the parent gives up after 30 seconds.
        for (;;)
            pause();
    }
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !std::filesystem::exists(shown) && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Taken before the kill but asserted only after the child is reaped, so that a failed opening
    // leaves no client process behind.
    bool wasOpen = std::filesystem::exists(shown) && FormPrograms(opened.program).size() == 1;
    kill(client, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(client, &status, 0), client);
    ASSERT_TRUE(wasOpen);
    // Nothing in the test kills the form program before this point, so its end can only follow
    // from the loss of the client.
    EXPECT_TRUE(FormProgramEnds(opened.program));
}

// The test names are cut to the first 7 characters, VLUForm and VLAForm, as a test name may not
// contain the dot of the file name.
INSTANTIATE_TEST_SUITE_P(
    BothForms, ClientEnd,
    ::testing::Values(OpenedForm{"VLUForm.exe", CLSID_RequestForm, kRequestFormKey,
                                 "dialog 136\n  wait\n", false},
                      OpenedForm{"VLAForm.exe", CLSID_AuthorizationForm, kAuthorizationFormKey,
                                 "dialog 102\n  wait\n", true}),
    [](const auto& info) { return std::string(info.param.program).substr(0, 7); });

}  // namespace
}  // namespace vl::forms
