// A world for the frame's tests: the Exchange server EXSRV1, on which this process runs, with
// the test service program in the product folder of its share as VELLORA.EXE, registered as
// the message file of the event source KSVELLORA as setup registers the service program.
#pragma once

#include <organization/organization_test.h>
#include <win32/registry.h>
#include <win32/service.h>
#include <world/faults.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace vl::service::testing {

inline constexpr const char* kServiceName = "KSVELLORA";
inline constexpr const char* kProgramPath = "\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\VELLORA.EXE";
inline constexpr const char* kLocalProgramPath =
    "C:\\exchsrvr\\ADD-INS\\VLADMIN\\i386\\VELLORA.EXE";

struct ScCloser {
    void operator()(SC_HANDLE__* handle) const { CloseServiceHandle(handle); }
};
using ScHandle = std::unique_ptr<SC_HANDLE__, ScCloser>;

class FrameWorld : public organization::testing::OrganizationTest {
protected:
    void SetUp() override {
        OrganizationTest::SetUp();
        m_organization->Site("East")
            .Server("EXSRV1", "East")
            .Account({"ExchSvc", "service", "Exchange Service Account"});
        RunAs("EXSRV1", "ACME\\ExchSvc");

        std::filesystem::path host = HostPath("EXSRV1", kLocalProgramPath);
        ASSERT_FALSE(host.empty());
        std::filesystem::create_directories(host.parent_path());
        std::filesystem::copy_file(BuiltFile("service_frame_test_service"), host);
        m_programHost = host;
        win32::WriteRegistryValue(
            "EXSRV1",
            std::string("HKLM\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\") +
                kServiceName,
            "EventMessageFile", REG_SZ, win32::RegistryString(kProgramPath));
    }

    // Service processes outlive this process unless they are ended here.
    void TearDown() override {
        if (m_organization)
            for (const auto& service : win32::ListServices("EXSRV1"))
                if (service.pid > 0)
                    kill(service.pid, SIGKILL);
        OrganizationTest::TearDown();
    }

    static void AddFault(const char* operation, DWORD code,
                         world::FaultWhen when = world::FaultWhen::Always, int n = 1) {
        OrganizationTest::AddFault({operation, code, "EXSRV1", std::nullopt, when, n});
    }

    // Installs the test service with the process arguments given and starts it.
    static ScHandle InstallAndStart(const std::string& arguments = {}) {
        ScHandle manager(OpenSCManager("EXSRV1", SERVICES_ACTIVE_DATABASE, SC_MANAGER_ALL_ACCESS));
        EXPECT_TRUE(manager);
        std::string path = std::string("\"") + kProgramPath + "\"";
        if (!arguments.empty())
            path += " " + arguments;
        ScHandle service(CreateService(manager.get(), kServiceName, "KS Vellora",
                                       SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, path.c_str(),
                                       nullptr, nullptr, nullptr, "ACME\\ExchSvc", "service"));
        EXPECT_TRUE(service);
        if (service) {
            EXPECT_TRUE(StartService(service.get(), 0, nullptr));
        }
        return service;
    }

    // Waits (bounded) until the manager sees the state and the check passes; the last status.
    template <class Check>
    static SERVICE_STATUS WaitForStatus(SC_HANDLE service, DWORD state, Check check) {
        SERVICE_STATUS status{};
        for (int i = 0; i < 2000; ++i) {
            EXPECT_TRUE(QueryServiceStatus(service, &status));
            if (status.dwCurrentState == state && check(status))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(status.dwCurrentState, state);
        return status;
    }
    static SERVICE_STATUS WaitForState(SC_HANDLE service, DWORD state) {
        return WaitForStatus(service, state, [](const SERVICE_STATUS&) { return true; });
    }

    std::filesystem::path WorldFile(const std::string& name) const {
        return world::World::Current().Folder() / name;
    }
    // Lets the held service go on past Initialize ("init") or Cleanup ("cleanup").
    void Release(const std::string& what) const {
        std::ofstream(WorldFile("release-" + what)) << "go";
    }
    std::string Report() const {
        std::ifstream file(WorldFile(std::string("report-") + kServiceName + ".txt"));
        return std::string((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    }
    // Waits (bounded) until the service's report holds the line.
    bool Reported(const std::string& line) const {
        for (int i = 0; i < 2000; ++i) {
            if (Report().find(line + "\n") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::filesystem::path m_programHost;
};

}  // namespace vl::service::testing
