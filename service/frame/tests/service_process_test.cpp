#include "frame/service_process.h"

#include "frame_world.h"

#include <win32/errors.h>
#include <win32/eventlog.h>
#include <world/programs.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>

namespace {

using vl::service::testing::FrameWorld;
using vl::service::testing::kLocalProgramPath;

using ServiceProcess = FrameWorld;

TEST_F(ServiceProcess, WithoutTheWorkEventsOrTheWorkerThreadTheServiceLogsWhyAndStops) {
    struct Case {
        const char* operation;
        DWORD code;
        const char* text;  // the event's string
    } cases[] = {
        {"CreateEvent", ERROR_NOT_ENOUGH_MEMORY,
         "Could not initialize main service events.  "
         "Not enough storage is available to process this command. (8)"},
        {"CreateThread", ERROR_OUTOFMEMORY,
         "Could not initialize a main service thread.  "
         "Not enough storage is available to complete this operation. (14)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        ClearFaults();
        AddFault(c.operation, c.code);
        auto before = vl::win32::ReadEventLog("EXSRV1");
        auto service = InstallAndStart();
        ASSERT_TRUE(service);
        SERVICE_STATUS status = WaitForState(service.get(), SERVICE_STOPPED);
        EXPECT_NE(status.dwWin32ExitCode, 0u);
        ASSERT_TRUE(Reported("main returns " + std::to_string(status.dwWin32ExitCode)));

        auto entries = vl::win32::ReadEventLog("EXSRV1", before.empty() ? 0 : before.back().record);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].eventId, 101u);
        EXPECT_EQ(entries[0].type, EVENTLOG_ERROR_TYPE);
        EXPECT_EQ(entries[0].strings, std::vector<std::string>{c.text});
        EXPECT_EQ(vl::win32::FormatEventMessage(entries[0]),
                  std::string("The Vellora service failed to initialize properly. ") + c.text);
        // The service reached Initialize, but no worker ever ran.
        std::string report = Report();
        EXPECT_NE(report.find("initialize\n"), std::string::npos);
        EXPECT_EQ(report.find("worker"), std::string::npos);

        ASSERT_TRUE(DeleteService(service.get()));
        service.reset();
        std::filesystem::remove(WorldFile("report-KSVELLORA.txt"));
    }
}

TEST_F(ServiceProcess, StartedWithoutTheManagerItEndsItsWorkerAndExitsWithTheDispatchersError) {
    vl::world::SpawnRequest request;
    request.hostProgram = m_programHost;
    request.program = kLocalProgramPath;
    request.machine = "EXSRV1";
    request.account = "ACME\\ExchSvc";
    auto spawned = vl::world::SpawnProgram(request);
    int status = 0;
    ASSERT_EQ(waitpid(spawned.pid, &status, 0), spawned.pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status),
              static_cast<int>(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT & 0xFF));
    std::string report = Report();
    EXPECT_EQ(report.find("initialize"), std::string::npos);
    EXPECT_NE(report.find("worker of KSVELLORA\n"), std::string::npos);
    EXPECT_LT(report.find("worker done\n"), report.find("main returns 1063\n"));
}

}  // namespace
