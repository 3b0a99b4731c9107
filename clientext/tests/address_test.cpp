// The site element of a user's address.
#include "user_address.h"

#include <gtest/gtest.h>

namespace vl::clientext {

// Checks the cutting of the site against a table of addresses and against one very long address.
// The cases without a site lack a slash or have nothing left after the four skipped characters;
// "/OU=east" passes because those characters are not compared.
TEST(SiteOfAddress, TakesTheSecondElementAfterItsPrefix) {
    struct Case {
        const char* address;
        std::optional<std::string> site;
    } cases[] = {
        {"/o=Org/ou=Head Office/cn=Recipients/cn=user1", "Head Office"},
        {"/o=Acme/ou=East/cn=Recipients/cn=jdoe", "East"},
        {"/o=Acme/OU=east/cn=x", "east"},
        {"/o=Org", std::nullopt},
        {"/o=Org/ou=Site", std::nullopt},
        {"/o=Org/ou=/cn=Recipients", std::nullopt},
        {"/o=Org/ou/cn=Recipients", std::nullopt},
        {"/o=Org//cn=Recipients", std::nullopt},
        {"/o=Org/o/cn=Recipients/cn=x", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SiteOfAddress(c.address), c.site) << c.address;
}

// The address has 628 characters, so a fixed buffer of a few hundred would cut it.
TEST(SiteOfAddress, ALongAddressIsReadWhole) {
    std::string site(300, 's');
    std::string address = "/o=Org/ou=" + site + "/cn=Recipients/cn=" + std::string(300, 'u');
    EXPECT_EQ(SiteOfAddress(address), site);
}

}  // namespace vl::clientext
