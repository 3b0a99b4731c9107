// What setup installs is what the service needs: the built service program, copied from setup's
// folder, starts under the service control manager of the server and reports its start.
#include "setup_world.h"

#include <win32/eventlog.h>
#include <win32/service.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace vl::setup {
namespace {

class InstalledService : public testing::SetupWorld {
protected:
    void TearDown() override {
        win32::StopServiceOn("EXSRV1", "KSVELLORA", 30000);
        SetupWorld::TearDown();
    }
    // A file of the build's distribution into setup's folder, with its mode.
    static void FromDistribution(const std::string& name) {
        const char* dist = std::getenv("VL_DIST_DIR");
        ASSERT_NE(dist, nullptr);
        auto host = world::World::Current().Read([&](world::Db& db) {
            return world::HostPathOnMachine(db, "ADMIN1", std::string(kSetupFolder) + "\\" + name);
        });
        ASSERT_TRUE(host);
        std::filesystem::copy_file(std::filesystem::path(dist) / name, *host,
                                   std::filesystem::copy_options::overwrite_existing);
    }
};

TEST_F(InstalledService, TheBuiltServiceStartsFromTheServersShare) {
    const char* dist = std::getenv("VL_DIST_DIR");
    if (!dist || !std::filesystem::exists(std::filesystem::path(dist) / "VELLORA.EXE"))
        GTEST_SKIP() << "no built service program in VL_DIST_DIR";
    FromDistribution("VELLORA.EXE");
    PutFile("Files.dat", Line("VELLORA.EXE", "VELLORA.EXE") + "\r\n");
    Initialize();
    m_app->m_serviceAccount = "ACME\\ExchSvc";
    m_app->m_password = "service";
    Mark("East", "EXSRV1", true, false);
    Install();
    ASSERT_TRUE(m_ui.questions.empty());
    ASSERT_EQ(m_ui.Progress(SetupStage::Installing).position, 12);

    ASSERT_EQ(win32::StartServiceOn("EXSRV1", "KSVELLORA"), 0u);
    // Its start is reported once it has read the site file, the parameters, its mailbox and
    // the settings record that setup wrote.
    bool started = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!started && std::chrono::steady_clock::now() < deadline) {
        for (const win32::EventLogEntry& entry : win32::ReadEventLog("EXSRV1"))
            started = started || (entry.source == "KSVELLORA" && entry.eventId == 100);
        if (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // What follows depends on the forms being built; the start is setup's part.
    EXPECT_TRUE(started);

    // A second installation over the running service: it is stopped and gone before the new
    // one is made, and its program is copied over once its process has let go of it.
    m_ui.Progress(SetupStage::Installing) = testing::RecordingProgress();
    Install();
    EXPECT_TRUE(m_ui.questions.empty()) << m_ui.questions.front();
    EXPECT_EQ(m_ui.Progress(SetupStage::Installing).position, 12);
    auto service = win32::FindService("EXSRV1", "KSVELLORA");
    ASSERT_TRUE(service);
    EXPECT_EQ(service->status.dwCurrentState, DWORD(SERVICE_STOPPED));
    EXPECT_FALSE(service->deletePending);
    EXPECT_EQ(service->pid, 0);
}

}  // namespace
}  // namespace vl::setup
