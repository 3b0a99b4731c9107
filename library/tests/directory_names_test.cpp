/*
 * Checks that directory names are put together from organization, site and recipient, and that the
 * site can be read back out of such a name. Both directions work on plain text, with no escaping.
 */
#include "library/directory_names.h"

#include <gtest/gtest.h>

namespace vl::library {
namespace {

TEST(DirectoryNames, AreBuiltFromTheNamesAsGiven) {
    EXPECT_EQ(MakeOrganizationDN("Acme"), "/o=Acme");
    EXPECT_EQ(MakeSiteDN("Acme", "East"), "/o=Acme/ou=East");
    EXPECT_EQ(MakeRecipientPath("KSVELLORA"), "/cn=Recipients/cn=KSVELLORA");
    EXPECT_EQ(MakeRecipientDN("Acme", "East", "KSVELLORA"),
              "/o=Acme/ou=East/cn=Recipients/cn=KSVELLORA");
    // No quoting or escaping, whatever the names hold.
    EXPECT_EQ(MakeRecipientDN("A/c=me", "East Coast", "j doe"),
              "/o=A/c=me/ou=East Coast/cn=Recipients/cn=j doe");
}

// The site starts after the first "/ou=" and ends at the next "/cn=" or at the end of the text. A
// "/cn=" before the site does not count, and without "/ou=" the result is empty.
TEST(SiteNameFromDN, TakesWhatFollowsTheFirstSiteMarkerUpToTheFirstCommonName) {
    struct Case {
        const char* dn;
        const char* site;
    } cases[] = {
        {"/o=Acme/ou=East/cn=Configuration", "East"},
        {"/o=Acme/ou=East", "East"},
        {"/o=Acme/ou=East/cn=Recipients/cn=jdoe", "East"},
        {"/o=Acme", ""},
        {"", ""},
        {"/o=Acme/OU=East", ""},  // the markers are case-sensitive
        {"/o=Acme/ou=East/CN=Servers", "East/CN=Servers"},
        {"/o=Acme/ou=East/ou=Inner/cn=x", "East/ou=Inner"},
        {"/o=Acme/ou=/cn=x", ""},
        {"/o=Acme/cn=x/ou=East", "East"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SiteNameFromDN(c.dn), c.site) << c.dn;
}

// The way back works because "West" contains neither marker.
TEST(SiteNameFromDN, GivesBackTheSiteOfEveryDNItBuilds) {
    EXPECT_EQ(SiteNameFromDN(MakeSiteDN("Acme", "West")), "West");
    EXPECT_EQ(SiteNameFromDN(MakeRecipientDN("Acme", "West", "boss")), "West");
}

}  // namespace
}  // namespace vl::library
