/*
 * Tests the service frame at two levels. The first tests call the static control handler or read
 * the status of an object in this process, with no manager involved. The others install the test
 * service program, start it as a process of its own and follow it from outside, through the status
 * the manager shows and the lines the program adds to its report file. Release files hold that
 * process in Initialize and in Cleanup, so that the short-lived pending states can be observed
 * before it is let go on.
 */
#include "frame/nt_service.h"

#include "frame_world.h"

#include <win32/errors.h>
#include <win32/eventlog.h>
#include <win32/last_error.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vl::service::testing::FrameWorld;

// Records which operation each control reached.
class ControlRecorder : public vl::service::CNtService {
public:
    // Construction makes this object the one ControlHandler reaches, and destruction clears the
    // pointer again.
    ControlRecorder() : CNtService("KSVELLORA") {}

    bool Initialize() override { return true; }
    void Run() override {}
    void Cleanup() override {}
    void OnStop() override { m_calls.push_back("stop"); }
    void OnShutdown() override { m_calls.push_back("shutdown"); }
    void OnInterrogate() override { m_calls.push_back("interrogate"); }
    void OnPause() override { m_calls.push_back("pause"); }
    void OnContinue() override { m_calls.push_back("continue"); }
    // The handler drops the returned value, so only the recorded call matters.
    DWORD OnUserControl(DWORD control) override {
        m_calls.push_back("user " + std::to_string(control));
        return 0;
    }

    std::vector<std::string> m_calls;
};

TEST(ControlHandler, PassesEachControlToItsOperationAndIgnoresTheReservedCodes) {
    struct Case {
        DWORD control;
        const char* call;  // nullptr: nothing is called
    } cases[] = {
        {SERVICE_CONTROL_STOP, "stop"},
        {SERVICE_CONTROL_PAUSE, "pause"},
        {SERVICE_CONTROL_CONTINUE, "continue"},
        {SERVICE_CONTROL_INTERROGATE, "interrogate"},
        {SERVICE_CONTROL_SHUTDOWN, "shutdown"},
        {0, nullptr},
        {6, nullptr},
        {64, nullptr},
        {127, nullptr},
        {128, "user 128"},
        {200, "user 200"},
        {255, "user 255"},
        {256, "user 256"},
    };
    // 127 and 128 sit on either side of the limit for user controls. 256 is passed on as well,
    // since the frame sets no upper bound.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        // A new object for each case starts with an empty record and becomes the current instance.
        ControlRecorder service;
        vl::service::CNtService::ControlHandler(c.control);
        std::vector<std::string> expected;
        if (c.call)
            expected.push_back(c.call);
        EXPECT_EQ(service.m_calls, expected);
    }
}

TEST(ControlHandler, DoesNothingOnceTheServiceObjectIsGone) {
    { ControlRecorder service; }
    // The destructor has set the instance pointer to null, so the handler returns before it looks
    // at the code; both a named control and a user control must take that way out.
    vl::service::CNtService::ControlHandler(SERVICE_CONTROL_STOP);
    vl::service::CNtService::ControlHandler(200);
}

TEST(ServiceStatus, StartsStoppedAcceptingOnlyStopWithAFiveSecondWaitHint) {
    ControlRecorder service;
    const SERVICE_STATUS& status = service.GetStatus();
    EXPECT_EQ(status.dwServiceType, SERVICE_WIN32_OWN_PROCESS);
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(status.dwControlsAccepted, SERVICE_ACCEPT_STOP);
    EXPECT_EQ(status.dwWin32ExitCode, 0u);
    EXPECT_EQ(status.dwCheckPoint, 0u);
    // The hint comes from the constructor. A stopped state set through SetState would carry 0
    // instead.
    EXPECT_EQ(status.dwWaitHint, 5000u);
}

using ServiceUnderTheManager = FrameWorld;

TEST_F(ServiceUnderTheManager, ASuccessfulRunReportsEachStateInTurn) {
    auto service = InstallAndStart("hold");
    ASSERT_TRUE(service);
    // Initialize adds two checkpoints and then waits to be released.
    SERVICE_STATUS status = WaitForStatus(service.get(), SERVICE_START_PENDING,
                                          [](const auto& s) { return s.dwCheckPoint == 2; });
    // SetState starts the pending state at checkpoint 0 and each CheckPoint call adds one, leaving
    // the hint as it was.
    EXPECT_EQ(status.dwCheckPoint, 2u);
    EXPECT_EQ(status.dwWaitHint, 5000u);
    Release("init");

    // Initialize left a stale last error behind; a running service shows no exit code.
    status = WaitForState(service.get(), SERVICE_RUNNING);
    // SetState clears both fields here: the checkpoint falls from 2 to 0, and a state that is not
    // pending has no wait hint.
    EXPECT_EQ(status.dwCheckPoint, 0u);
    EXPECT_EQ(status.dwWaitHint, 0u);
    EXPECT_EQ(status.dwWin32ExitCode, 0u);
    EXPECT_EQ(status.dwControlsAccepted, SERVICE_ACCEPT_STOP);
    EXPECT_TRUE(Reported("worker of KSVELLORA"));
    EXPECT_TRUE(Reported("worker start"));

    // The manager delivers user controls, which reach OnUserControl.
    ASSERT_TRUE(ControlService(service.get(), 130, &status)) << GetLastError();
    EXPECT_TRUE(Reported("user control 130"));

    ASSERT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) << GetLastError();
    status = WaitForState(service.get(), SERVICE_STOP_PENDING);
    EXPECT_EQ(status.dwWaitHint, 5000u);
    // This Run returns without reporting the stop itself, so the frame enters the pending state
    // through SetState and the checkpoint is 0, not 1.
    EXPECT_EQ(status.dwCheckPoint, 0u);
    EXPECT_TRUE(Reported("worker done"));
    // The process is held in Cleanup at this point, which shows that the stop is pending before
    // Cleanup has done its work.
    EXPECT_EQ(Report().find("cleanup\n"), std::string::npos);
    Release("cleanup");

    status = WaitForState(service.get(), SERVICE_STOPPED);
    EXPECT_EQ(status.dwWin32ExitCode, 0u);
    // Waiting for the last line first makes sure that the report read below is complete.
    EXPECT_TRUE(Reported("main returns 0"));
    std::string report = Report();
    // A missing cleanup line fails here too, because find then returns npos, which is less than
    // nothing.
    EXPECT_LT(report.find("cleanup\n"), report.find("main returns"));
}

TEST_F(ServiceUnderTheManager, ARunThatReportedTheStopAsPendingKeepsItsCheckpointRising) {
    // With "stopping", Run itself reports SERVICE_STOP_PENDING once it is told to stop.
    auto service = InstallAndStart("hold stopping");
    ASSERT_TRUE(service);
    WaitForStatus(service.get(), SERVICE_START_PENDING,
                  [](const auto& s) { return s.dwCheckPoint == 2; });
    Release("init");
    WaitForState(service.get(), SERVICE_RUNNING);

    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) << GetLastError();
    // Run's two checkpoints, then the frame's one on the way to Cleanup, which holds.
    status = WaitForStatus(service.get(), SERVICE_STOP_PENDING,
                           [](const auto& s) { return s.dwCheckPoint >= 3; });
    EXPECT_EQ(status.dwCheckPoint, 3u);
    EXPECT_EQ(status.dwWaitHint, 5000u);
    ASSERT_TRUE(Reported("worker done"));
    EXPECT_EQ(Report().find("cleanup\n"), std::string::npos);
    Release("cleanup");

    status = WaitForState(service.get(), SERVICE_STOPPED);
    EXPECT_EQ(status.dwWin32ExitCode, 0u);
    EXPECT_TRUE(Reported("main returns 0"));
}

TEST_F(ServiceUnderTheManager, AFailedInitializeStopsOnceAfterCleanupWithANonZeroExitCode) {
    struct Case {
        DWORD lastError;  // what Initialize leaves behind
        DWORD exitCode;
    } cases[] = {
        {ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastError);
        auto service = InstallAndStart("hold fail=" + std::to_string(c.lastError));
        ASSERT_TRUE(service);
        WaitForStatus(service.get(), SERVICE_START_PENDING,
                      [](const auto& s) { return s.dwCheckPoint == 2; });
        Release("init");

        // Cleanup still runs on the service object: the manager must not see it stopped yet,
        // or main would destroy the object under it.
        SERVICE_STATUS status = WaitForState(service.get(), SERVICE_STOP_PENDING);
        // The exit code is set before the stop is reported as pending, so it can be seen here
        // already and must be unchanged once the service has stopped.
        EXPECT_EQ(status.dwWin32ExitCode, c.exitCode);
        EXPECT_EQ(Report().find("cleanup\n"), std::string::npos);
        Release("cleanup");

        status = WaitForState(service.get(), SERVICE_STOPPED);
        EXPECT_EQ(status.dwWin32ExitCode, c.exitCode);
        EXPECT_TRUE(Reported("main returns " + std::to_string(c.exitCode)));
        std::string report = Report();
        // Run must be skipped after a failed Initialize, while the worker is still ended before
        // Cleanup.
        EXPECT_EQ(report.find("run\n"), std::string::npos);
        EXPECT_LT(report.find("worker done\n"), report.find("cleanup\n"));
        EXPECT_LT(report.find("cleanup\n"), report.find("main returns"));

        // The next case creates a service of the same name. A deleted service goes away only when
        // its last handle is closed, hence the reset straight after.
        ASSERT_TRUE(DeleteService(service.get()));
        service.reset();
        // An old report would satisfy the next case's waits too early, and old release files would
        // let its process run through the states it is to be held in.
        std::filesystem::remove(WorldFile("report-KSVELLORA.txt"));
        std::filesystem::remove(WorldFile("release-init"));
        std::filesystem::remove(WorldFile("release-cleanup"));
    }
}

}  // namespace
