// The logon account of a service of this machine.
#include "edk_fixture.h"

#include "edk/service_account.h"

namespace vl::edk::testing {
namespace {

using ServiceAccount = EdkTest;

TEST_F(ServiceAccount, TheDirectoryServiceRunsAsTheExchangeAccount) {
    ActAs("EXSRV1", "ACME\\admin");
    LPSTR raw = nullptr;
    ASSERT_EQ(GetServiceLogonAccount("MSExchangeDS", &raw), S_OK);
    Buffer<char> account(raw);
    EXPECT_STREQ(raw, kServiceAccount);
    ASSERT_EQ(GetServiceLogonAccount("msexchangeds", &raw), S_OK) << "names ignore case";
    account.reset(raw);
    EXPECT_STREQ(raw, kServiceAccount);
}

TEST_F(ServiceAccount, OnlyTheLocalMachinesServicesCount) {
    LPSTR raw = reinterpret_cast<LPSTR>(this);
    EXPECT_EQ(GetServiceLogonAccount("MSExchangeDS", &raw), static_cast<HRESULT>(0x80070424))
        << "ADMIN1 runs no directory service";
    EXPECT_EQ(raw, nullptr);
    ActAs("EXSRV2", "ACME\\admin");
    EXPECT_EQ(GetServiceLogonAccount("MSExchangeDS", &raw), static_cast<HRESULT>(0x80070424));
}

TEST_F(ServiceAccount, AFaultRuleFailsTheLookup) {
    ActAs("EXSRV1", "ACME\\admin");
    AddFault("GetServiceLogonAccount", 0x80070005);
    LPSTR raw = nullptr;
    EXPECT_EQ(GetServiceLogonAccount("MSExchangeDS", &raw), static_cast<HRESULT>(0x80070005));
    EXPECT_EQ(raw, nullptr);
}

}  // namespace
}  // namespace vl::edk::testing
