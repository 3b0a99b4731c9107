// Setup's tests: the administration world (four sites, ADMIN1 asking EXSRV3 of West), a
// distribution folder C:\VLSETUP on ADMIN1 as setup's current folder, and scripted windows: a
// progress dialog that records what its worker did and can be cancelled at a given step, and
// answers to the failed-step question taken from a queue.
#pragma once

#include "admin_world.h"

#include "setup/vl_setup_app.h"

#include <library/server_flags.h>
#include <world/paths.h>
#include <win32/files.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vl::setup::testing {

class RecordingProgress : public SetupProgress {
public:
    void WaitUntilReady() override { ready = true; }
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    void SetRange(int count) override {
        range = count;
        position = 0;
    }
    bool Step(int count) override {
        if (cancelAtCall > 0 && ++calls >= cancelAtCall)
            cancelled = true;
        if (cancelled)
            return false;
        position += count;
        steps.push_back(count);
        return true;
    }
    void End() override { ++ends; }

    bool ready = false;
    std::vector<std::string> statuses;
    int range = -1;
    int position = 0;
    std::vector<int> steps;
    int ends = 0;
    // The Step call (counted from 1) at which the user has pressed Cancel; 0: never.
    int cancelAtCall = 0;
    int calls = 0;
    bool cancelled = false;
};

struct ShownMessage {
    std::string text;
    MessageIcon icon;
};

class ScriptedUi : public SetupUi {
public:
    void ShowBackground() override { events.push_back("background"); }
    void HideBackground() override { events.push_back("background hidden"); }
    void RunWorker(SetupStage stage, std::function<void(SetupProgress&)> worker) override {
        static const char* const names[] = {"initializing", "removing", "installing"};
        events.push_back(names[static_cast<int>(stage)]);
        auto& progress = progresses[static_cast<int>(stage)];
        // The worker runs on a thread of its own, as behind the real dialog.
        std::thread thread([&] { worker(progress); });
        thread.join();
        EXPECT_EQ(progress.ends, 1) << "the worker ends its dialog once";
    }
    bool RunWizard(CVLSetupApp& app) override {
        events.push_back("wizard");
        return wizard ? wizard(app) : false;
    }
    void ShowMessage(const std::string& text, MessageIcon icon) override {
        messages.push_back({text, icon});
    }
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        if (yesNo.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            return false;
        }
        bool answer = yesNo.front();
        yesNo.pop_front();
        return answer;
    }
    RetryChoice AskRetry(const std::string& text) override {
        questions.push_back(text);
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected failed step: " << text;
            return RetryChoice::Abort;
        }
        RetryChoice answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void OpenReadme() override { events.push_back("readme"); }

    RecordingProgress& Progress(SetupStage stage) { return progresses[static_cast<int>(stage)]; }

    std::vector<std::string> events;
    std::vector<ShownMessage> messages;
    std::vector<std::string> questions;
    std::deque<RetryChoice> answers;
    std::deque<bool> yesNo;
    std::function<bool(CVLSetupApp&)> wizard;
    RecordingProgress progresses[3];
};

class SetupWorld : public library::testing::AdminWorld {
protected:
    static constexpr const char* kSetupFolder = "C:\\VLSETUP";
    static constexpr const char* kProduct1 = "\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\";

    void SetUp() override {
        AdminWorld::SetUp();
        ASSERT_TRUE(CreateDirectory(kSetupFolder, nullptr));
        ASSERT_TRUE(SetCurrentDirectory(kSetupFolder));
        // Two product files and a file list that names them.
        PutFile("VELLORA.EXE", "service program");
        PutFile("ENGLISH.INI", "[FORM]\r\nTitle=Request\r\n");
        PutFile("Files.dat", Line("VELLORA.EXE", "VELLORA.EXE") + "\r\n" +
                                 Line("ENGLISH.INI", "English.ini") + "\r\n");
        m_app = std::make_unique<CVLSetupApp>(m_ui);
        m_app->m_network.SetUserDataClass(RUNTIME_CLASS(CUDServerFlags));
    }
    void TearDown() override {
        m_app.reset();
        AdminWorld::TearDown();
    }

    // A Files.dat line: the source left-aligned in 20 characters, the target right-aligned.
    static std::string Line(const std::string& source, const std::string& target) {
        return source + std::string(20 - source.size(), ' ') +
               std::string(20 - target.size(), ' ') + target;
    }
    static void PutFile(const std::string& name, const std::string& bytes) {
        WriteText(std::string(kSetupFolder) + "\\" + name, bytes);
    }
    static void WriteText(const std::string& path, const std::string& bytes) {
        ASSERT_EQ(win32::WriteWorldFile(path, bytes), 0u) << path;
    }
    static std::string ReadText(const std::string& path) {
        std::string bytes;
        EXPECT_EQ(win32::ReadWorldFile(path, bytes), 0u) << path;
        return bytes;
    }
    // A file the build put beside the test program.
    static std::filesystem::path BuiltFile(const std::string& name) {
        return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
    }
    static bool Exists(const std::string& path) {
        return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    // Runs the initialisation as setup does before its wizard; no message expected.
    void Initialize() {
        m_ui.RunWorker(SetupStage::Initializing,
                       [this](SetupProgress& p) { m_app->Initialize(p); });
        ASSERT_FALSE(m_app->m_abort);
    }
    // Gives the server of the site the marks, as the site pages do.
    library::CExchServer* Mark(const std::string& site, const std::string& server, bool install,
                               bool remove) {
        library::CExchServer* object = m_app->m_network.AddSite(site)->AddServer(server);
        auto* flags = DYNAMIC_DOWNCAST(CUDServerFlags, object->GetUserData());
        EXPECT_NE(flags, nullptr);
        if (flags) {
            flags->SetInstall(install);
            flags->SetRemove(remove);
        }
        return object;
    }
    void Install() {
        m_ui.RunWorker(SetupStage::Installing,
                       [this](SetupProgress& p) { m_app->RunInstallation(p); });
    }
    void Remove() {
        m_ui.RunWorker(SetupStage::Removing, [this](SetupProgress& p) { m_app->RunRemoval(p); });
    }

    using CUDServerFlags = library::CUDServerFlags;

    ScriptedUi m_ui;
    std::unique_ptr<CVLSetupApp> m_app;
};

}  // namespace vl::setup::testing
