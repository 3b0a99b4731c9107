// Services on another machine, created, stopped, queried and deleted from the workstation.
#include "library/service_manager.h"

#include "admin_world.h"
#include "library/error_text.h"

#include <win32/errors.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <thread>

namespace vl::library {
namespace {

// The path is stored with the service as text. Nothing needs to exist there for the creation to
// succeed.
constexpr const char* kProgram = "\\\\EXSRV1\\ADD-INS\\VLADMIN\\i386\\VELLORA.EXE";

// SetUp connects m_manager to EXSRV1, and its handle is what the tests pass to Open and Create.
// The name must be set before the manager is opened, because that is the machine it connects to.
class RemoteServices : public testing::AdminWorld {
protected:
    void SetUp() override {
        AdminWorld::SetUp();
        m_manager.SetMachineName("EXSRV1");
        ASSERT_TRUE(m_manager.Open()) << m_manager.GetErrorText();
    }

    // A service of the system on EXSRV1 that runs without a program.
    CService* Running(const char* name, const char* display) {
        // The service has to exist on the machine first: AddService only gives the manager an
        // object for the name, and Open then connects that object to the installed service.
        EXPECT_EQ(win32::AddSystemService("EXSRV1", name, display, "LocalSystem", true), 0u);
        CService* service = m_manager.AddService(name, display);
        bool exists = false;
        EXPECT_TRUE(service->Open(m_manager.GetHandle(), exists)) << service->GetErrorText();
        return service;
    }

    CServiceManager m_manager;
};

TEST_F(RemoteServices, AServiceIsCreatedWithItsDependencyAccountAndPassword) {
    CService* service = m_manager.AddService("KSVELLORA", "KS Vellora");
    ASSERT_TRUE(service->Create(m_manager.GetHandle(), kProgram, "MSExchangeIS", "ACME\\ExchSvc",
                                "service"))
        << service->GetErrorText();
    // Create leaves the new service open, so it can be used without a separate Open.
    EXPECT_NE(service->GetHandle(), nullptr);
    auto installed = win32::FindService("EXSRV1", "KSVELLORA");
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->displayName, "KS Vellora");
    EXPECT_EQ(installed->binaryPath, kProgram);
    EXPECT_EQ(installed->account, "ACME\\ExchSvc");
    EXPECT_EQ(installed->dependencies, std::vector<std::string>{"MSExchangeIS"});
    EXPECT_EQ(installed->startType, SERVICE_AUTO_START);
    // The service must be on the machine the manager was opened for, not on the workstation.
    EXPECT_FALSE(win32::FindService("ADMIN1", "KSVELLORA"));
    // The password was right: the start gets as far as looking for the program.
    EXPECT_EQ(win32::StartServiceOn("EXSRV1", "KSVELLORA"), DWORD(ERROR_FILE_NOT_FOUND));

    // A wrong password does not stop the creation; it shows only when the service is started and
    // the logon fails. The empty dependency must give an empty list, not a list with one empty
    // name.
    CService* wrong = m_manager.AddService("KSWRONG", "KS Wrong");
    ASSERT_TRUE(wrong->Create(m_manager.GetHandle(), kProgram, "", "ACME\\ExchSvc", "guess"));
    EXPECT_TRUE(win32::FindService("EXSRV1", "KSWRONG")->dependencies.empty());
    EXPECT_EQ(win32::StartServiceOn("EXSRV1", "KSWRONG"), DWORD(ERROR_SERVICE_LOGON_FAILED));

    // A second manager is used because m_manager would return the object it already holds for this
    // name. The new object has no handle yet, so the duplicate is found by the system and reported
    // with its code.
    CServiceManager other;
    other.SetMachineName("EXSRV1");
    ASSERT_TRUE(other.Open());
    CService* again = other.AddService("KSVELLORA", "KS Vellora");
    EXPECT_FALSE(
        again->Create(other.GetHandle(), kProgram, "MSExchangeIS", "ACME\\ExchSvc", "service"));
    EXPECT_EQ(again->GetErrorText(),
              "Could not create the service KS Vellora\n" + Win32ErrorText(ERROR_SERVICE_EXISTS));
}

TEST_F(RemoteServices, OpeningTellsAMissingServiceFromAMisuse) {
    CService* service = m_manager.AddService("KSVELLORA", "KS Vellora");
    // Starts as true, so the check below proves that Open set it to false for a service that is
    // not installed.
    bool exists = true;
    EXPECT_FALSE(service->Open(m_manager.GetHandle(), exists));
    EXPECT_FALSE(exists);
    EXPECT_EQ(service->GetErrorText(), "Could not access the service \"KS Vellora\".\n" +
                                           Win32ErrorText(ERROR_SERVICE_DOES_NOT_EXIST));

    // A misuse says nothing about whether the service exists, so the flag must keep the caller's
    // value. It is true before the call without a name and false before the call without a
    // manager, and neither call may change it.
    CService unnamed;
    exists = true;
    EXPECT_FALSE(unnamed.Open(m_manager.GetHandle(), exists));
    EXPECT_TRUE(exists);
    EXPECT_EQ(unnamed.GetErrorText(),
              "An attempt was made to open a service without a valid service name.\n" +
                  SupportContactText());
    exists = false;
    EXPECT_FALSE(service->Open(nullptr, exists));
    EXPECT_FALSE(exists);
    EXPECT_EQ(service->GetErrorText(),
              "An attempt was made to open the service \"KS Vellora\" without a valid Service "
              "Manager.\n" +
                  SupportContactText());
}

// IsStopped works for a running and for a stopped service. QueryStatus, called this way, asks the
// service itself, so once it has stopped the call fails with ERROR_SERVICE_NOT_ACTIVE and sets
// active to false.
TEST_F(RemoteServices, ARunningServiceIsInterrogatedStoppedAndQueried) {
    CService* service = Running("KSTEST", "KS Test");
    // Each flag starts with the opposite of the expected answer, so a call that leaves it alone is
    // noticed.
    bool stopped = true;
    ASSERT_TRUE(service->IsStopped(stopped)) << service->GetErrorText();
    EXPECT_FALSE(stopped);
    SERVICE_STATUS status{};
    bool active = false;
    ASSERT_TRUE(service->QueryStatus(status, false, &active)) << service->GetErrorText();
    EXPECT_TRUE(active);
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);

    ASSERT_TRUE(service->Stop()) << service->GetErrorText();
    ASSERT_TRUE(service->IsStopped(stopped));
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(service->QueryStatus(status, false, &active));
    EXPECT_FALSE(active);
    EXPECT_EQ(service->GetErrorText(),
              "Could not interrogate the service \"KS Test\".\nThe service is not responding.\n" +
                  Win32ErrorText(ERROR_SERVICE_NOT_ACTIVE));
    // Stopping a service that has already stopped is an error, so a caller that only wants it
    // stopped should ask IsStopped first.
    EXPECT_FALSE(service->Stop());
    EXPECT_EQ(service->GetErrorText(), "Could not stop the service \"KS Test\"\n" +
                                           Win32ErrorText(ERROR_SERVICE_NOT_ACTIVE));
}

TEST_F(RemoteServices, ARunningServiceIsMarkedForDeletionAndGoesOnceStopped) {
    CService* service = Running("KSTEST", "KS Test");
    ASSERT_TRUE(service->Delete()) << service->GetErrorText();
    // Delete also closes the handle. The system keeps a marked service until it has stopped and
    // its handles are closed, so a handle left open here would keep it in the list.
    EXPECT_EQ(service->GetHandle(), nullptr);
    auto marked = win32::FindService("EXSRV1", "KSTEST");
    ASSERT_TRUE(marked);
    EXPECT_TRUE(marked->deletePending);

    EXPECT_EQ(win32::StopServiceOn("EXSRV1", "KSTEST", 5000), 0u);
    // The manager removes it once it has stopped; the wait for that has an end.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Looks every 20 milliseconds for up to 10 seconds. The loop may end for either reason, so the
    // check after it decides.
    while (win32::FindService("EXSRV1", "KSTEST") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(win32::FindService("EXSRV1", "KSTEST"));
}

// The three cases show how a service is named in texts: by its display name, otherwise by its
// service name, otherwise just as "a service" without quotation marks. The objects are never
// opened, so each operation must fail on the missing handle and name its own action.
TEST_F(RemoteServices, WithoutAHandleEachOperationNamesItselfAndTheService) {
    struct Case {
        const char* display;
        const char* name;
        const char* phrase;
    };
    for (const Case& c :
         {Case{"KS Vellora", "KSVELLORA", "the service \"KS Vellora\""},
          Case{"", "KSVELLORA", "the service \"KSVELLORA\""}, Case{"", "", "a service"}}) {
        CService service;
        service.SetDisplayName(c.display);
        service.SetServiceName(c.name);
        // Describe(true) is for the start of a sentence and differs only in its first letter, as
        // in "The service" or "A service".
        std::string capital = c.phrase;
        capital[0] = static_cast<char>(std::toupper(capital[0]));
        EXPECT_EQ(service.Describe(true), capital);
        EXPECT_EQ(service.Describe(false), c.phrase);
        // The four texts differ only in front of this part, which begins with the lower-case
        // description.
        const std::string tail =
            std::string(c.phrase) + " without a valid service handle.\n" + SupportContactText();
        EXPECT_FALSE(service.Stop());
        EXPECT_EQ(service.GetErrorText(), "An attempt was made to stop " + tail);
        EXPECT_FALSE(service.Delete());
        EXPECT_EQ(service.GetErrorText(), "An attempt was made to remove " + tail);
        SERVICE_STATUS status{};
        EXPECT_FALSE(service.QueryStatus(status, true));
        EXPECT_EQ(service.GetErrorText(), "An attempt was made to retrieve the status of " + tail);
        bool stopped = false;
        EXPECT_FALSE(service.IsStopped(stopped));
        EXPECT_EQ(service.GetErrorText(),
                  "An attempt was made to check the operating state of " + tail);
    }
}

// Adding a name again returns the same object and gives it the new display name, so "First"
// becomes "KS Vellora" on the pointer held since the first call. Names are compared with regard to
// case: "ksvellora" is a second object, which makes the size 2.
TEST_F(RemoteServices, TheManagerKeepsOneObjectPerNameAndReportsAnUnreachableMachine) {
    CService* first = m_manager.AddService("KSVELLORA", "First");
    EXPECT_EQ(m_manager.AddService("KSVELLORA", "KS Vellora"), first);
    EXPECT_EQ(first->GetDisplayName(), "KS Vellora");
    EXPECT_NE(m_manager.AddService("ksvellora", "Other"), first);
    EXPECT_EQ(m_manager.GetSize(), 2);

    // The fault applies to EXSRV2 alone, so m_manager is not affected. A failed Open leaves the
    // handle null, and services given that handle report a missing manager.
    AddFault({.operation = "Reach", .code = ERROR_BAD_NETPATH, .machine = "EXSRV2"});
    CServiceManager unreachable;
    unreachable.SetMachineName("EXSRV2");
    EXPECT_FALSE(unreachable.Open());
    EXPECT_EQ(unreachable.GetHandle(), nullptr);
    EXPECT_EQ(unreachable.GetErrorText(),
              "Could not access the service manager.\n" + Win32ErrorText(ERROR_BAD_NETPATH));
}

}  // namespace
}  // namespace vl::library
