// The logon account of a service, asked of its machine's service control manager.
#include "edk_fixture.h"

#include "edk/service_account.h"

#include <win32/errors.h>

namespace vl::edk::testing {
namespace {

using ServiceAccount = EdkTest;

// Win32 error 1060 (0x424), the service does not exist, in HRESULT form. The cast is needed
// because the value exceeds the range of a signed 32-bit number.
constexpr HRESULT kNoSuchService = static_cast<HRESULT>(0x80070424);

TEST_F(ServiceAccount, TheDirectoryServerIsAskedFromTheWorkstation) {
    // ADMIN1, where the tests run, has no directory service of its own.
    struct Case {
        const char* server;
        const char* service;
        HRESULT result;
        const char* account;
    } cases[] = {
        {"EXSRV1", "MSExchangeDS", S_OK, kServiceAccount},
        {"\\\\EXSRV1", "MSExchangeDS", S_OK, kServiceAccount},
        {"EXSRV1", "msexchangeds", S_OK, kServiceAccount},
        {"EXSRV1", "NoSuchService", kNoSuchService, nullptr},
        {"EXSRV2", "MSExchangeDS", kNoSuchService, nullptr},
        {"NOSUCH", "MSExchangeDS", static_cast<HRESULT>(0x80070000u | ERROR_BAD_NETPATH), nullptr},
        {nullptr, "MSExchangeDS", kNoSuchService, nullptr},
        {"", "MSExchangeDS", kNoSuchService, nullptr},
        {"\\\\", "MSExchangeDS", MAPI_E_INVALID_PARAMETER, nullptr},
        {"EXSRV1", "", MAPI_E_INVALID_PARAMETER, nullptr},
        {"EXSRV1", nullptr, MAPI_E_INVALID_PARAMETER, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.server ? c.server : "(null)") + " " +
                     (c.service ? c.service : "(null)"));
        // Starts non-null, so the null expected on failure must have been written by the call.
        LPSTR raw = reinterpret_cast<LPSTR>(this);
        EXPECT_EQ(GetServiceLogonAccount(c.server, c.service, &raw), c.result);
        Buffer<char> account(raw);
        if (c.account) {
            EXPECT_STREQ(raw, c.account);
        } else {
            EXPECT_EQ(raw, nullptr);
        }
    }
    EXPECT_EQ(GetServiceLogonAccount("EXSRV1", "MSExchangeDS", nullptr), MAPI_E_INVALID_PARAMETER);
}

TEST_F(ServiceAccount, ThisMachinesServicesWhenNoServerIsNamed) {
    // Moves the test onto EXSRV1, where the null server that found nothing from ADMIN1 now finds
    // the service.
    ActAs("EXSRV1", "ACME\\admin");
    LPSTR raw = nullptr;
    ASSERT_EQ(GetServiceLogonAccount(nullptr, "MSExchangeDS", &raw), S_OK);
    Buffer<char> account(raw);
    EXPECT_STREQ(raw, kServiceAccount);
}

TEST_F(ServiceAccount, FailuresOnTheServerFailTheLookup) {
    // Codes already in HRESULT form come back unchanged, while Win32 codes are wrapped:
    // ERROR_ACCESS_DENIED is 5 and gives 0x80070005, the same result as the first case.
    struct Case {
        OrganizationTest::Fault rule;
        HRESULT result;
    } cases[] = {
        {{.operation = "GetServiceLogonAccount", .code = 0x80070005, .machine = "EXSRV1"},
         static_cast<HRESULT>(0x80070005)},
        {{.operation = "Reach", .code = ERROR_BAD_NETPATH, .machine = "EXSRV1"},
         static_cast<HRESULT>(0x80070000u | ERROR_BAD_NETPATH)},
        {{.operation = "QueryServiceConfig", .code = ERROR_ACCESS_DENIED, .machine = "EXSRV1"},
         static_cast<HRESULT>(0x80070000u | ERROR_ACCESS_DENIED)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule.operation);
        // Leaves only the current rule in force, so each result can be traced to it.
        ClearFaults();
        // The qualification is required: the fixture's two-argument AddFault hides the base
        // overload, which takes a whole rule with its machine.
        OrganizationTest::AddFault(c.rule);
        LPSTR raw = reinterpret_cast<LPSTR>(this);
        EXPECT_EQ(GetServiceLogonAccount("EXSRV1", "MSExchangeDS", &raw), c.result);
        EXPECT_EQ(raw, nullptr);
    }
    // A rule for the workstation does not touch the server's answer.
    ClearFaults();
    OrganizationTest::AddFault(
        {.operation = "GetServiceLogonAccount", .code = 0x80070005, .machine = "ADMIN1"});
    LPSTR raw = nullptr;
    ASSERT_EQ(GetServiceLogonAccount("EXSRV1", "MSExchangeDS", &raw), S_OK);
    Buffer<char> account(raw);
    EXPECT_STREQ(raw, kServiceAccount);
}

}  // namespace
}  // namespace vl::edk::testing
