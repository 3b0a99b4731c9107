// A form program in its own process, started by COM as a mail client starts it: the test is the
// client with its message site, and a script drives the form's dialog inside the form process.
#pragma once

#include "form_world.h"

#include <com/class_factory.h>
#include <com/remoting.h>
#include <win32/files.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace vl::forms::testing {

// The delivered ProgramName() is installed as the local server of FormKey(), FormClass().
class FormProcess : public FormWorld {
protected:
    virtual const CLSID& FormClass() const = 0;
    virtual std::string FormKey() const = 0;

    void SetUp() override {
        FormWorld::SetUp();
        const char* dist = std::getenv("VL_DIST_DIR");
        ASSERT_NE(dist, nullptr);
        std::string program = ProgramName();
        std::filesystem::copy_file(std::filesystem::path(dist) / program, HostPath(program),
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(HostPath(program), std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add);
        WriteDefaultValue(FormKey() + "\\LocalServer32", "C:\\Forms\\" + program + " /f");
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
        HRESULT hr = CoGetClassObject(FormClass(), CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                      reinterpret_cast<void**>(factory.Out()));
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
    // Whether the form program still runs in the world, after serving for a while.
    bool FormProgramEnds() const {
        const std::string program = ProgramName();
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            com::ServePendingCalls();
            auto programs = world::World::Current().Read(
                [](world::Db& db) { return world::RunningPrograms(db); });
            if (std::none_of(programs.begin(), programs.end(), [&](const auto& running) {
                    return running.program.find(program) != std::string::npos;
                }))
                return true;
        }
        return false;
    }

    std::filesystem::path m_script;
    std::optional<std::string> m_previousScript;
};

}  // namespace vl::forms::testing
